// In-memory hosts with six modules each joining the device manager one after
// another, followed by the state holders the window keeps while hosts
// connect: the library (AllHostsBloc and ModuleLibrary, shown) and the
// Dashboard's DashboardBloc. Counters: cpu_ms_per_host, the main thread's CPU
// from the first host added until the library lists every host and nothing
// is left to run, per host; the figure for 200 hosts should be no more than
// for 100 (the work a host costs should not grow with the list).
// ms_per_host is the same in wall time.
#include "bench_main.h"
#include "app/feature/creator/support/memory_host.h"
#include "async/dispatcher.h"
#include "feature/dashboard/application/dashboard_bloc.h"
#include "feature/panel/application/all_hosts_bloc.h"
#include "feature/panel/presentation/module_library.h"
#include "support/run_task.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

constexpr int kModules = 6;

class NoChainOrder : public ChainRepository {
public:
    QCoro::Task<QStringList> getChainOrderData() override { co_return QStringList(); }
    QCoro::Task<void> setChainOrderData(QStringList) override { co_return; }
};

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void BM_HostsJoin(benchmark::State &state)
{
    const int hosts = static_cast<int>(state.range(0));
    double cpuMs = 0;
    double wallMs = 0;
    for (auto _ : state) {
        MemoryHostFarm farm;
        DeviceManagerSettings settings;
        settings.firstHostListDelay = std::chrono::milliseconds(1);
        auto manager = std::make_unique<DeviceManager>(farm.factory(), settings);
        auto allHosts = std::make_unique<AllHostsBloc>(*manager);
        auto dashboard = std::make_unique<DashboardBloc>(*manager, std::make_shared<NoChainOrder>());
        QLineEdit search;
        auto library = std::make_unique<ModuleLibrary>(*allHosts, &search);
        library->resize(400, 900);
        library->show();
        for (int h = 0; h < hosts; ++h) {
            // Out of address order, as a range answers: each arrival moves
            // some of the hosts already listed.
            const int n = (h * 37) % hosts;
            const QString address = QStringLiteral("10.3.%1.%2").arg(n / 200 + 1).arg(n % 200 + 1);
            MemoryHostConfig cfg;
            cfg.serialNumber = QStringLiteral("JOIN-%1").arg(n);
            for (int s = 1; s <= kModules; ++s)
                cfg.modules << MemoryModule::make(1000 * (n + 1) + s, s, DeviceUrl(address, 50000));
            farm.configs.insert(address + QStringLiteral(":50000"), cfg);
        }
        testing_support::waitUntil([&] { return morvi::pendingPosts() == 0; }, std::chrono::seconds(10));
        QElapsedTimer wall;
        wall.start();
        const double cpu0 = threadCpuMs();
        for (int h = 0; h < hosts; ++h) {
            const int n = (h * 37) % hosts;
            manager->addHost(QStringLiteral("10.3.%1.%2").arg(n / 200 + 1).arg(n % 200 + 1), 50000);
        }
        const bool listed = testing_support::waitUntil(
            [&] {
                return library->groups().size() == hosts && morvi::pendingPosts() == 0 && dashboard->runningHandlers() == 0 &&
                    allHosts->runningHandlers() == 0;
            },
            std::chrono::seconds(120));
        cpuMs += threadCpuMs() - cpu0;
        wallMs += double(wall.nsecsElapsed()) / 1e6;
        state.SetIterationTime(double(wall.nsecsElapsed()) / 1e9);
        if (!listed)
            state.SkipWithError("not every host was listed");
        dashboard->close();
        allHosts->close();
        library.reset();
        testing_support::waitUntil([&] { return morvi::pendingPosts() == 0; }, std::chrono::seconds(10));
    }
    const double runs = double(state.iterations());
    state.counters["cpu_ms_per_host"] = cpuMs / runs / hosts;
    state.counters["ms_per_host"] = wallMs / runs / hosts;
}
BENCHMARK(BM_HostsJoin)->Arg(100)->Arg(200)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    return morvi::bench::runAll(&argc, argv);
}
