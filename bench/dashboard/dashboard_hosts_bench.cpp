// The Dashboard's state holder over 100 in-memory hosts with six modules
// each, every module in a labelled path of its own: the time from one host
// listing another module instance (a module swapped in one slot) to the
// Dashboard's next state: one reading of every host, all but that one served
// by their caches.
#include "bench_main.h"
#include "app/feature/creator/support/memory_host.h"
#include "async/dispatcher.h"
#include "feature/dashboard/application/dashboard_bloc.h"
#include "support/run_task.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

constexpr int kHosts = 100;
constexpr int kModules = 6;

// Answers with an empty order and drops writes, so no stored order plays a part in the states that
// are measured.
class NoChainOrder : public ChainRepository {
public:
    QCoro::Task<QStringList> getChainOrderData() override { co_return QStringList(); }
    QCoro::Task<void> setChainOrderData(QStringList) override { co_return; }
};

// A host whose module list can be changed from outside.
class SwappingHost : public MemoryHost {
public:
    using MemoryHost::MemoryHost;
    // The host must have at least one module, because first() has no element to give on an empty
    // list. The copy is a new object, so listeners that compare pointers see another instance in
    // slot 0 while the other five stay the same.
    void swapFirstModule()
    {
        auto other = std::static_pointer_cast<MemoryModule>(m_moduleRepositories.first()->copy());
        m_moduleRepositories.first() = other;
        m_moduleRepositoriesStream.add(m_moduleRepositories);
    }
};

struct Setup {
    QList<std::shared_ptr<SwappingHost>> made;
    // bloc is built on *manager, so it is declared after it and destroyed before it.
    std::unique_ptr<DeviceManager> manager;
    std::unique_ptr<DashboardBloc> bloc;

    Setup()
    {
        DeviceManagerSettings settings;
        settings.firstHostListDelay = std::chrono::milliseconds(1);
        QHash<QString, MemoryHostConfig> configs;
        manager = std::make_unique<DeviceManager>(
            [this, &configs](const HostRepositoryArgs &args) -> HostRepositoryPtr {
                auto host = std::make_shared<SwappingHost>(args.address, args.port, configs.value(args.address + QStringLiteral(":50000")));
                made << host;
                return host;
            },
            settings);
        for (int h = 0; h < kHosts; ++h) {
            const QString address = QStringLiteral("10.2.%1.%2").arg(h / 200 + 1).arg(h % 200 + 1);
            MemoryHostConfig cfg;
            cfg.serialNumber = QStringLiteral("DASH-%1").arg(h);
            // The first argument differs for each module as long as there are fewer than 1000 per
            // host: host 0 gives 1001 to 1006, host 99 gives 100001 to 100006.
            for (int s = 1; s <= kModules; ++s)
                cfg.modules << MemoryModule::make(1000 * (h + 1) + s, s, DeviceUrl(address, 50000));
            // The config has to be in the hash before addHost, because the factory looks it up by
            // address and port; a missing key would give a default config without these modules.
            configs.insert(address + QStringLiteral(":50000"), cfg);
            manager->addHost(address, 50000);
        }
        if (!testing_support::waitUntil([&] { return manager->hosts().size() == kHosts; }, std::chrono::seconds(60)))
            qFatal("only %d of %d hosts joined", int(manager->hosts().size()), kHosts);
        // The factory filled this list in order of creation. It is refilled in the manager's
        // order, so first() and last() mean positions in the manager's host list.
        made.clear();
        for (const auto &h : manager->hosts())
            made << std::static_pointer_cast<SwappingHost>(h);
        for (const auto &host : made) {
            HostCreatorData data = host->hostCreatorData();
            // Labels join serial number and index, such as "DASH-0/0", so no two hosts share one.
            // Paths from index 6 on get a label but no module.
            for (int p = 0; p < data.paths.size(); ++p) {
                data.paths[p].label = QStringLiteral("%1/%2").arg(host->serialNumber()).arg(p);
                data.paths[p].moduleRepositories = {p < kModules ? host->moduleRepositories()[p] : nullptr, nullptr};
            }
            testing_support::runTask(host->updateCreatorData(data, HostCreatorDataInvoker::others, false));
        }
        bloc = std::make_unique<DashboardBloc>(*manager, std::make_shared<NoChainOrder>());
        settle();
        // A first reading fills every host's cache.
        made.first()->swapFirstModule();
        settle();
    }
    // The bloc is closed while the manager it was built on still exists.
    ~Setup() { bloc->close(); }
    void settle()
    {
        testing_support::waitUntil([&] { return morvi::pendingPosts() == 0 && bloc->runningHandlers() == 0; }, std::chrono::seconds(20));
    }
    // Runs the change, then waits for the state it brings.
    void untilNextState(const std::function<void()> &change)
    {
        // Read before the change, so a state that comes out while change() is still running counts
        // as well.
        const auto before = bloc->state().sequence;
        change();
        // Waiting for idle too keeps work left over from one swap out of the next iteration's
        // time.
        testing_support::waitUntil(
            [&] { return bloc->state().sequence > before && morvi::pendingPosts() == 0 && bloc->runningHandlers() == 0; },
            std::chrono::seconds(20));
    }
};

Setup &setup()
{
    // Built on the first call and kept, since the benchmark library may call the function several
    // times while it looks for an iteration count.
    static Setup s;
    return s;
}

void BM_DashboardOneHostSwapsAModule(benchmark::State &state)
{
    // Fetched ahead of the loop, so building the hosts is not timed.
    Setup &s = setup();
    for (auto _ : state)
        s.untilNextState([&] { s.made.last()->swapFirstModule(); });
    state.counters["columns"] = static_cast<double>(s.bloc->state().orderedPaths.size());
}
BENCHMARK(BM_DashboardOneHostSwapsAModule)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return morvi::bench::runAll(&argc, argv);
}
