// Snapshots of simulated hosts connected through the device manager, and the
// device manager's snapshot notifier.
#include "device_manager_fixture.h"
#include "support/sim_timings.h"

#include "feature/snapshot/domain/snapshot.h"
#include "libmorvi/infrastructure/websocket/connection_settings.h"
#include "sim/sim_host.h"

#include <gtest/gtest.h>

#include <unistd.h>

using testing_support::waitUntil;

namespace {

// Each test starts its simulators, sets their values, creates the manager and then adds the hosts.
// The platform services and the host list of the device manager are shared by the whole process,
// so they are emptied around each test.
class SnapshotSimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Hosts or services left by an earlier test in the same process would otherwise be seen by
        // this one.
        DeviceManager::_hostInitList().clear();
        PlatformServices::instance().clear();
        // Registered before any test creates its manager. The fixture keeps its own pointer to the
        // same object.
        PlatformServices::instance().add<DnsSdService>(QStringLiteral("FakeDnsSd"), dnsSd);
        m_timings.emplace();
    }
    void TearDown() override
    {
        // A test that fails early may never have created the manager. The loop runs over a copy of
        // the list, so a change to the manager's own list during a close cannot disturb it.
        if (manager)
            for (const auto &h : QList(manager->hosts()))
                testing_support::runTask(h->close(), 10s);
        // The order matters: the hosts are closed while their simulators still run, then the
        // manager goes, and only then the simulators that its hosts were connected to.
        manager.reset();
        sims.clear();
        testing_support::spin(30ms);
        m_timings.reset();
        PlatformServices::instance().clear();
    }

    // Host n on its own loopback address.
    morvi::sim::SimHost &startSim(int n, QMap<int, morvi::sim::ModuleConfig> modules)
    {
        morvi::sim::HostConfig cfg;
        cfg.address = QHostAddress(QStringLiteral("127.%1.9.%2").arg(150 + ::getpid() % 50).arg(n + 2));
        cfg.port = quint16(31000 + (::getpid() % 1000) * 30);
        cfg.staticIpPort = -1;
        cfg.serialNumber = QStringLiteral("SIM-SNAP-%1").arg(n);
        cfg.modules = std::move(modules);
        sims.push_back(std::make_unique<morvi::sim::SimHost>(cfg));
        // A fatal assertion cannot be used here, as it returns without a value and this method
        // returns a reference.
        EXPECT_TRUE(sims.back()->start()) << sims.back()->errorString().toStdString();
        // The vector holds pointers, so this reference stays valid when later simulators make the
        // vector grow.
        return *sims.back();
    }

    // Null when no module has that slot number. A stereo module is found by its first slot: the
    // one across slots 3 and 4 is asked for as 3.
    static ModuleRepositoryPtr inSlot(const HostRepository &h, int slot)
    {
        for (const auto &m : h.moduleRepositories())
            if (m->slotNumber() == slot)
                return m;
        return nullptr;
    }

    // The test for an empty list is needed because all_of is true for no elements, and a host
    // whose modules have not arrived yet would pass as ready.
    static bool hasValues(const HostRepository &h)
    {
        const auto modules = h.moduleRepositories();
        return !modules.isEmpty() && std::all_of(modules.begin(), modules.end(), [](const ModuleRepositoryPtr &m) {
            return !m->presetModule().presetRives.isEmpty();
        });
    }

    // The host's paths with the given (path, module) cells in row 0, each
    // such path shown in the editor.
    static HostCreatorData placed(const HostRepository &h, const QList<QPair<int, ModuleRepositoryPtr>> &cells)
    {
        HostCreatorData data = h.hostCreatorData();
        // Each path is cut down to one empty row, so nothing placed earlier is left over.
        for (auto &p : data.paths)
            p.moduleRepositories = ModuleCells(1, nullptr);
        int column = 0;
        // The editor columns are given out in list order from 0. A stereo module is listed once
        // for each of its two paths and so takes two columns. The path numbers must exist in the
        // host's data, as they index it directly.
        for (const auto &[path, m] : cells) {
            data.paths[path].moduleRepositories = {m};
            data.paths[path].creatorPathIndex = column++;
        }
        return data;
    }

    // A file does not hold the live modules of the rows.
    static QList<SnapshotHost> withoutLiveModules(QList<SnapshotHost> hosts)
    {
        for (auto &h : hosts)
            for (auto &p : h.paths)
                p.moduleRepositories.clear();
        return hosts;
    }

    std::shared_ptr<FakeDnsSd> dnsSd = std::make_shared<FakeDnsSd>();
    // Held by pointer because tests keep references to single simulators while more are added.
    std::vector<std::unique_ptr<morvi::sim::SimHost>> sims;
    std::unique_ptr<DeviceManager> manager;
    LogCapture log;

private:
    std::optional<testing_support::SimTimings> m_timings;
};

// The path under test runs from simulator values through the connected hosts to a snapshot, from
// there to text and back. The records read back are then compared with the simulators themselves,
// not only with the live snapshot.
TEST_F(SnapshotSimTest, SnapshotOfTwoHostsReadsBackWithTheirControlValues)
{
    auto &defaultHost = startSim(0, morvi::sim::defaultModules());  // channel 1, stereo 3-4, channel 5
    QMap<int, morvi::sim::ModuleConfig> one;
    one.insert(2, *morvi::sim::modulePreset(QStringLiteral("channel")));
    auto &otherHost = startSim(1, one);
    // Values a fresh module would not have, so that a value read back was read.
    const QList<std::pair<morvi::sim::SimHost *, std::pair<int, double>>> gains{
        {&defaultHost, {1, 3.5}}, {&defaultHost, {3, -7.25}}, {&defaultHost, {5, 12.0}}, {&otherHost, {2, -0.5}}};
    // Set before the manager exists, so these values can only reach the records by being read from
    // the simulator. They are looked up under the name "gain" further down.
    for (const auto &[sim, slotGain] : gains)
        sim->module(slotGain.first)->setValue(1002, morvi::sim::Value::ofNumber(slotGain.second));

    manager = std::make_unique<DeviceManager>(HostRepositoryFactory{}, fastSettings());
    runInit(*manager);
    for (const auto &sim : sims)
        manager->addHost(sim->config().address.toString(), sim->config().port);
    ASSERT_TRUE(waitUntil([&] { return manager->hosts().size() == 2; }, 20s)) << log.messages().join("\n").toStdString();
    const auto hosts = manager->hosts();
    // A host is listed before its modules have delivered their values, so this needs a wait of its
    // own. A snapshot taken too early would hold records without control values.
    ASSERT_TRUE(waitUntil([&] { return hasValues(*hosts[0]) && hasValues(*hosts[1]); }, 20s));
    // Which host connects first is not fixed, so the two are told apart by serial number and not
    // by position.
    const HostRepositoryPtr a = hosts[0]->serialNumber() == QStringLiteral("SIM-SNAP-0") ? hosts[0] : hosts[1];
    const HostRepositoryPtr b = a == hosts[0] ? hosts[1] : hosts[0];
    // Three modules fill four slots, since the stereo module counts once here.
    ASSERT_EQ(a->moduleRepositories().size(), 3);

    // Channel in path 0, the stereo module across paths 1 and 2, channel in path 3.
    const auto stereo = inSlot(*a, 3);
    testing_support::runTask(a->updateCreatorData(placed(*a, {{0, inSlot(*a, 1)}, {1, stereo}, {2, stereo}, {3, inSlot(*a, 5)}})));
    testing_support::runTask(b->updateCreatorData(placed(*b, {{0, inSlot(*b, 2)}})));

    Snapshot live;
    // Taken only after both placements are done, so the paths in the snapshot hold the modules put
    // there above.
    live.hosts = HostRepositoryExtension::snapshotHosts(manager->hosts());
    const QString written = JsonUtil::dump(live.toJson());
    const Snapshot read = Snapshot::fromJson(JsonUtil::parse(written));
    EXPECT_EQ(read.hosts, withoutLiveModules(live.hosts));
    // Writing the read snapshot again must give the same text. This also covers what the
    // comparison of hosts leaves out.
    EXPECT_EQ(JsonUtil::dump(read.toJson()), written);

    for (const auto &h : read.hosts) {
        SCOPED_TRACE(h.hostName.toStdString());
        const bool isDefault = h.hostName == QStringLiteral("SIM-SNAP-0");
        // Slots are counted here, not modules: 1 + 2 + 1 = 4 for the default host with its stereo
        // module, against three records below.
        EXPECT_EQ(h.slotCount, isDefault ? 4 : 1);
        morvi::sim::SimHost &sim = isDefault ? defaultHost : otherHost;
        ASSERT_EQ(h.presetModules.size(), isDefault ? 3 : 1);
        for (const auto &record : h.presetModules) {
            SCOPED_TRACE(record.slotNumber);
            const morvi::sim::SimModule *module = sim.module(record.slotNumber);
            ASSERT_NE(module, nullptr);
            EXPECT_EQ(record.serialNumber, module->serialNumber());
            int compared = 0;
            for (const auto &control : module->controls()) {
                // Meters are passed over, so a record need not hold a value for them. Every other
                // control of the module must be found by name.
                if (control.type == QLatin1String("meter"))
                    continue;
                const auto rive = std::find_if(record.presetRives.begin(), record.presetRives.end(),
                                               [&](const PresetRive &r) { return r.name == control.name; });
                ASSERT_NE(rive, record.presetRives.end()) << control.name.toStdString();
                EXPECT_EQ(rive->value, module->value(control.objectNumber).number) << control.name.toStdString();
                ++compared;
            }
            // Without this, a module with no controls, or with nothing but meters, would pass with
            // no value compared.
            EXPECT_GT(compared, 0);
        }
        // The gains set on the simulator before connecting were read.
        for (const auto &[gainSim, slotGain] : gains) {
            // The list covers both simulators, so only the entries of the host being checked are
            // used.
            if (gainSim != &sim)
                continue;
            const int slot = slotGain.first;
            const auto record = std::find_if(h.presetModules.begin(), h.presetModules.end(),
                                             [slot](const PresetModule &m) { return m.slotNumber == slot; });
            ASSERT_NE(record, h.presetModules.end());
            const auto gain = std::find_if(record->presetRives.begin(), record->presetRives.end(),
                                           [](const PresetRive &r) { return r.name == QStringLiteral("gain"); });
            ASSERT_NE(gain, record->presetRives.end());
            // The chosen gains, such as 3.5 and -7.25, have exact binary forms, so they can be
            // compared without a tolerance even after the trip through text.
            EXPECT_EQ(gain->value, slotGain.second);
        }
        // The rows name the records of the modules placed in them.
        const auto &paths = h.paths;
        if (isDefault) {
            ASSERT_GE(paths.size(), 4);
            EXPECT_EQ(paths[0].presetModules.value(0)->slotNumber, 1);
            EXPECT_EQ(paths[1].presetModules.value(0)->slotNumber, 3);
            // Paths 1 and 2 both name the one stereo record, which carries its first slot, so slot
            // 4 never appears.
            EXPECT_EQ(paths[2].presetModules.value(0)->slotNumber, 3);
            EXPECT_EQ(paths[3].presetModules.value(0)->slotNumber, 5);
        } else {
            ASSERT_GE(paths.size(), 1);
            EXPECT_EQ(paths[0].presetModules.value(0)->slotNumber, 2);
        }
    }
}

// Delivery is deferred: addSnapshot returns before any listener has run, and the listeners are
// called later from the event loop.
TEST_F(SnapshotSimTest, NotifierDeliversEachSnapshotToEveryListenerOnceInCallOrder)
{
    manager = std::make_unique<DeviceManager>(HostRepositoryFactory{}, fastSettings());
    SnapshotNotifier &notifier = manager->snapshotNotifier();
    // The manager hands out one notifier, so a listener and a sender that each ask for it
    // separately meet on the same stream.
    EXPECT_EQ(&notifier, &manager->snapshotNotifier());
    std::vector<QString> first;
    std::vector<QString> second;
    auto l1 = notifier.snapshotStream().listen([&](const Snapshot &s) { first.push_back(s.id); });
    auto l2 = notifier.snapshotStream().listen([&](const Snapshot &s) { second.push_back(s.id); });

    Snapshot morning;
    morning.id = QStringLiteral("Morning");
    Snapshot evening;
    evening.id = QStringLiteral("Evening");
    notifier.addSnapshot(morning);
    notifier.addSnapshot(evening);
    // Nothing is delivered inside addSnapshot.
    EXPECT_TRUE(first.empty() && second.empty());
    ASSERT_TRUE(waitUntil([&] { return first.size() == 2 && second.size() == 2; }, 2s));
    // The wait above ends as soon as two snapshots are in. This extra time would let a repeated
    // delivery arrive and show up in the comparison.
    testing_support::spin(20ms);
    const std::vector<QString> expected{QStringLiteral("Morning"), QStringLiteral("Evening")};
    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, expected);

    // A listener that subscribes later misses what was sent before.
    std::vector<QString> late;
    auto l3 = notifier.snapshotStream().listen([&](const Snapshot &s) { late.push_back(s.id); });
    testing_support::spin(20ms);
    EXPECT_TRUE(late.empty());
}

}  // namespace
