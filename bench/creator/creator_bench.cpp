// The creator's merge and drop over 16 in-memory hosts with six modules each,
// every host path shown: one merge of all hosts for each reorder value, and
// one drop between host paths with the merges it causes, and a host joining
// routed and leaving. Each should stay well under one frame (16 ms).
// MORVI_BENCH_HOSTS changes the host count (a routed studio at scale).
#include "bench_main.h"
#include "app/feature/creator/support/memory_host.h"
#include "async/detached.h"
#include "async/dispatcher.h"
#include "feature/creator/application/creator_bloc.h"
#include "feature/creator/application/creator_lookups.h"
#include "feature/creator/application/host_creator_data_synchronizer.h"
#include "support/run_task.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

const int kHosts = qEnvironmentVariableIsSet("MORVI_BENCH_HOSTS") ? qEnvironmentVariableIntValue("MORVI_BENCH_HOSTS") : 16;
constexpr int kModules = 6;

struct Setup {
    MemoryHostFarm farm;
    std::unique_ptr<DeviceManager> manager;
    std::unique_ptr<CreatorBloc> bloc;

    Setup()
    {
        DeviceManagerSettings settings;
        settings.firstHostListDelay = std::chrono::milliseconds(1);
        manager = std::make_unique<DeviceManager>(farm.factory(), settings);
        for (int h = 0; h < kHosts; ++h) {
            const QString address = QStringLiteral("10.%1.%2.1").arg(h / 250 + 1).arg(h % 250 + 1);
            MemoryHostConfig cfg;
            for (int s = 1; s <= kModules; ++s)
                cfg.modules << MemoryModule::make(1000 * (h + 1) + s, s, DeviceUrl(address, 50000));
            farm.configs.insert(address + QStringLiteral(":50000"), cfg);
            manager->addHost(address, 50000);
        }
        testing_support::waitUntil([&] { return manager->hosts().size() == kHosts; }, std::chrono::seconds(10));
        // Every host path shown, a module in the first six of each host.
        int column = 0;
        for (const auto &host : farm.made) {
            HostCreatorData data = host->hostCreatorData();
            for (int p = 0; p < data.paths.size(); ++p) {
                data.paths[p].creatorPathIndex = column++;
                data.paths[p].moduleRepositories = {p < kModules ? host->moduleRepositories()[p] : nullptr, nullptr};
            }
            testing_support::runTask(host->updateCreatorData(data, HostCreatorDataInvoker::others, false));
        }
        bloc = std::make_unique<CreatorBloc>(*manager);
        settle();
    }
    ~Setup()
    {
        bloc->close();
        settle();
    }
    void settle()
    {
        testing_support::waitUntil(
            [&] { return bloc->runningHandlers() == 0 && morvi::pendingPosts() == 0 && CreatorLookups::runningHostCalls() == 0; },
            std::chrono::seconds(10));
    }
};

Setup &setup()
{
    static Setup s;
    return s;
}

void BM_MergeAllHosts(benchmark::State &state)
{
    Setup &s = setup();
    const bool reorder = state.range(0) != 0;
    QList<int> all;
    for (int i = 0; i < kHosts; ++i)
        all << i;
    const StereoSubscriptionMap none;
    for (auto _ : state) {
        HostCreatorDataSynchronizer synchronizer(*s.manager);
        const QList<Path> paths = testing_support::runTask(synchronizer.synchronize(
            s.bloc->state().data.paths, all, HostCreatorDataInvoker::others, false, nullptr, none, reorder, {}, {}));
        benchmark::DoNotOptimize(paths.size());
        state.counters["columns"] = static_cast<double>(paths.size());
    }
}
BENCHMARK(BM_MergeAllHosts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_DropWithItsMerges(benchmark::State &state)
{
    Setup &s = setup();
    for (auto _ : state) {
        // The first host's first module goes down one row and back.
        const QList<Path> paths = s.bloc->state().data.paths;
        const ModuleRepositoryPtr m = paths[0].moduleRepositories.value(0) ? paths[0].moduleRepositories[0]
                                                                           : paths[0].moduleRepositories.value(1);
        const int row = paths[0].moduleRepositories.value(0) ? 0 : 1;
        s.bloc->add(CreatorModuleDragAccepted(m, false, 0, row, 0, 1 - row, false));
        s.settle();
    }
}
BENCHMARK(BM_DropWithItsMerges)->Unit(benchmark::kMillisecond);

// A host joins with its modules routed and leaves again, the others staying:
// the creator's work for one host of a studio that is connecting.
void BM_HostJoinsAndLeaves(benchmark::State &state)
{
    Setup &s = setup();
    const QString address = QStringLiteral("10.255.255.1");
    MemoryHostConfig cfg;
    for (int m = 1; m <= kModules; ++m)
        cfg.modules << MemoryModule::make(900000 + m, m, DeviceUrl(address, 50000));
    s.farm.configs.insert(address + QStringLiteral(":50000"), cfg);
    for (auto _ : state) {
        s.manager->addHost(address, 50000);
        testing_support::waitUntil([&] { return s.manager->hosts().size() == kHosts + 1; }, std::chrono::seconds(10));
        s.settle();
        const auto host = s.farm.made.last();
        HostCreatorData data = host->hostCreatorData();
        for (int p = 0; p < kModules && p < data.paths.size(); ++p)
            data.paths[p].moduleRepositories = {host->moduleRepositories()[p], nullptr};
        testing_support::runTask(host->updateCreatorData(data, HostCreatorDataInvoker::others, true));
        s.settle();
        state.counters["columns"] = static_cast<double>(s.bloc->state().data.paths.size());
        s.manager->removeHost(address, 50000);
        testing_support::waitUntil([&] { return s.manager->hosts().size() == kHosts; }, std::chrono::seconds(10));
        s.settle();
    }
}
BENCHMARK(BM_HostJoinsAndLeaves)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return morvi::bench::runAll(&argc, argv);
}
