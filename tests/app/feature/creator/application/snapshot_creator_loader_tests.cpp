// Writing a snapshot into in-memory hosts: module binding, stereo handling,
// paths, labels and phantom power, and the failure road.
#include "core/log/log_capture.h"
#include "../support/creator_fixture.h"
#include "feature/creator/application/default_snapshot_creator_loader.h"

namespace {

// The two models differ only in the last GUID component. Records are matched to modules by model,
// so a test gives modules different models when they must not compete for the same record.
GUID modelA()
{
    return GUID({0}, {1}, {7});
}
GUID modelB()
{
    return GUID({0}, {1}, {8});
}

std::shared_ptr<MemoryModule> module(int id, int slot, GUID guid = modelA(), bool stereo = false)
{
    auto m = MemoryModule::make(id, slot, DeviceUrl(QStringLiteral("10.0.0.1"), 50000), stereo);
    m->m_guid = std::move(guid);
    return m;
}

// A saved module as a snapshot holds it. `part` is "left" or "right" for one half of an unlinked
// stereo module and empty for a whole module. `slot` is the slot at save time and need not match
// where the module sits now.
PresetModule record(int id, int slot, GUID guid = modelA(), bool stereo = false, QString part = {})
{
    PresetModule r;
    r.id = id;
    r.guid = std::move(guid);
    r.slotNumber = slot;
    r.isStereo = stereo;
    r.stereoPart = std::move(part);
    r.name = QStringLiteral("R%1").arg(id);
    return r;
}

// Records a host's phantom and label writes on top of the real ones.
class RecordingHost : public MemoryHost {
public:
    using MemoryHost::MemoryHost;
    QStringList phantom;  // input ":" isOn as given
    QStringList titles;  // position ":" label
    QCoro::Task<void> update48vPhantom(QString input, bool isOn) override
    {
        // Notes the argument before the real call runs, so the entry shows what the loader asked
        // for and not the state the input ends in. The two can differ, as the phantom test below
        // shows.
        phantom << input + QStringLiteral(":") + (isOn ? QStringLiteral("1") : QStringLiteral("0"));
        // Both strings are taken by value, so they live in the coroutine frame while the base call
        // is suspended.
        co_await MemoryHost::update48vPhantom(input, isOn);
    }
    QCoro::Task<void> updatePathTitle(QString input, QString label, int position, bool shouldUpdate) override
    {
        titles << QStringLiteral("%1:%2").arg(position).arg(label);
        co_await MemoryHost::updatePathTitle(input, label, position, shouldUpdate);
    }
};

}  // namespace

// Runs the real loader against one in-memory host. A test builds the host with hostWith, describes
// the wanted state with snapshotHostOf and snapshotOf, applies it with load, then compares
// hostGrid and the recorded calls.
class SnapshotLoaderTest : public CreatorTest {
protected:
    void SetUp() override
    {
        CreatorTest::SetUp();
        // The manager's factory makes recording hosts from the farm's configs.
        manager = std::make_unique<DeviceManager>(
            [this](const HostRepositoryArgs &args) -> HostRepositoryPtr {
                // The config is looked up when a host is made, not when the manager is, so a test
                // can still register one after SetUp. An unknown key yields a default config.
                const QString key = args.address + QLatin1Char(':') + QString::number(args.port);
                MemoryHostConfig cfg = farm.configs.value(key);
                // Snapshots name their host by serial number, so a host without one gets a serial
                // derived from its endpoint, which keeps hosts distinguishable.
                if (cfg.serialNumber.isEmpty())
                    cfg.serialNumber = QStringLiteral("MEM-") + key;
                auto host = std::make_shared<RecordingHost>(args.address, args.port, cfg);
                farm.made << host;
                return host;
            },
            settingsForTests());
    }
    // Delays of a few milliseconds keep reconnects and retries well inside the five seconds that
    // load waits.
    static DeviceManagerSettings settingsForTests()
    {
        DeviceManagerSettings settings;
        settings.reconnectInterval = 20ms;
        settings.firstHostListDelay = 1ms;
        settings.retryDelayFirst = 20ms;
        settings.retryDelayMax = 40ms;
        return settings;
    }

    std::shared_ptr<RecordingHost> hostWith(QList<std::shared_ptr<MemoryModule>> modules)
    {
        MemoryHostConfig cfg;
        cfg.serialNumber = QStringLiteral("HOST-1");
        cfg.modules = std::move(modules);
        // The cast is valid only because the manager's factory set in SetUp makes nothing but
        // RecordingHost objects. With another factory it would be undefined behaviour.
        return std::static_pointer_cast<RecordingHost>(addHost(1, cfg));
    }

    // The host's own paths, `rows` rows each, records placed at (path, row).
    static SnapshotHost snapshotHostOf(const HostRepositoryPtr &host, int rows, QList<std::tuple<int, int, PresetModule>> cells)
    {
        SnapshotHost sh;
        sh.hostName = host->serialNumber();
        sh.paths = host->hostCreatorData().paths;
        // As saved from the creator: every path shown in a column.
        for (int i = 0; i < sh.paths.size(); ++i) {
            // Replaces whatever cells the copied path had with `rows` empty ones. The placement
            // below indexes without a check of its own, so each path must be below the path count
            // and each row below `rows`.
            sh.paths[i].presetModules = PresetCells(rows, std::nullopt);
            sh.paths[i].creatorPathIndex = i;
        }
        for (const auto &[p, r, rec] : cells)
            sh.paths[p].presetModules[r] = rec;
        sh.busses = host->hostCreatorData().busses;
        return sh;
    }

    // Applies a snapshot and returns the loader's own verdict. Events still queued afterwards are
    // processed before it returns, so the checks that follow see the final state.
    bool load(const Snapshot &snapshot)
    {
        subscribed.clear();
        SnapshotCreatorLoaderArgs args;
        args.deviceManager = manager.get();
        // Notes module ids in the order the loader asks for subscriptions. The list is emptied at
        // each load, so it covers the latest one only.
        args.subscribeToModuleIsStereoStream = [this](ModuleRepositoryPtr m) { subscribed << m->id(); };
        DefaultSnapshotCreatorLoader loader(args);
        const bool result = testing_support::runTask(loader.loadSnapshot(snapshot), 5s);
        settle();
        return result;
    }
    static Snapshot snapshotOf(QList<SnapshotHost> hosts)
    {
        Snapshot s;
        s.id = QStringLiteral("A");
        s.hosts = std::move(hosts);
        return s;
    }
    // Per path, the id.slot of each cell ("-" for empty).
    QString hostGrid(const HostRepositoryPtr &host) const
    {
        QList<Path> paths = host->hostCreatorData().paths;
        // Drops empty paths from the end only, so expected strings don't depend on how many paths
        // a host has. An empty path before a used one stays visible.
        while (!paths.isEmpty() &&
               !std::any_of(paths.last().moduleRepositories.begin(), paths.last().moduleRepositories.end(),
                            [](const auto &m) { return m != nullptr; }))
            paths.removeLast();
        return grid(paths);
    }

    QList<int> subscribed;
};

TEST_F(SnapshotLoaderTest, UnknownSerialIsLoggedOnceAndSkipped)
{
    auto host = hostWith({module(1, 1)});
    SnapshotHost other = snapshotHostOf(host, 1, {{0, 0, record(1, 1)}});
    other.hostName = QStringLiteral("NOT-HERE");
    LogCapture log;
    // Two snapshot hosts match no serial here. Each costs one error line, in snapshot order, and
    // the load still counts as a success.
    EXPECT_TRUE(load(snapshotOf({other, SnapshotHost::empty()})));
    const QStringList lines = log.messages(LogLevel::error);
    EXPECT_EQ(lines,
              (QStringList{"SnapshotLoader: Host not found for snapshot creator -> NOT-HERE",
                           "SnapshotLoader: Host not found for snapshot creator -> "}));
    EXPECT_EQ(host->pushes, 0);
    EXPECT_TRUE(host->titles.isEmpty());
}

TEST_F(SnapshotLoaderTest, BindsSlotFirstAndLeavesSurplusRecordsEmpty)
{
    auto m2 = module(1, 2);
    auto m4 = module(2, 4);
    auto host = hostWith({m2, m4});
    // Slot 4's record first: it still gets the module in slot 4. The third
    // record of the model finds no module left.
    const Snapshot s = snapshotOf({snapshotHostOf(host, 1, {{0, 0, record(50, 4)}, {1, 0, record(51, 2)}, {2, 0, record(52, 6)}})});
    EXPECT_TRUE(load(s));
    // The record ids 50 to 52 match no module id, so only model and slot decide. Path 0 asks for
    // slot 4 and gets module 2, path 1 asks for slot 2 and gets module 1. Path 2 stays empty and
    // is trimmed from the grid.
    EXPECT_EQ(hostGrid(host), QStringLiteral("2.4 | 1.2"));
    // The whole host is written in one push, not one per path or module.
    EXPECT_EQ(host->pushes, 1);
    EXPECT_EQ(subscribed, (QList<int>{2, 1}));
    // The snapshot handed in is not changed.
    EXPECT_EQ(s.hosts[0].paths[0].presetModules[0]->id, 50);
}

TEST_F(SnapshotLoaderTest, StereoRecordInsertsItsSecondColumn)
{
    auto st = module(3, 1, modelA(), true);
    auto mono = module(4, 3, modelB());
    auto host = hostWith({st, mono});
    // Stereo at row 3 of paths 0 and 1; path 1 holds a mono module at row 4,
    // which moves down one row.
    const Snapshot s = snapshotOf({snapshotHostOf(
        host, 5, {{0, 3, record(30, 1, modelA(), true)}, {1, 3, record(30, 1, modelA(), true)}, {1, 4, record(40, 3, modelB())}})});
    EXPECT_TRUE(load(s));
    // The second column is inserted at row 3 of path 1. The record that stood there leaves an
    // empty cell at row 4, and the mono module goes from row 4 to row 5. Path 0 is padded to the
    // same six rows.
    EXPECT_EQ(hostGrid(host), QStringLiteral("- - - 3.1 - - | - - - 3.1 - 4.3"));
    // The module is already linked, as the record wants, so its stereo state must not be touched.
    EXPECT_EQ(st->setIsStereoCalls, 0);
}

TEST_F(SnapshotLoaderTest, LeftAndRightRecordsUnlinkOnce)
{
    auto st = module(5, 3, modelA(), true);
    auto host = hostWith({st});
    const Snapshot s = snapshotOf(
        {snapshotHostOf(host, 1, {{0, 0, record(5, 3, modelA(), false, "left")}, {1, 0, record(5, 4, modelA(), false, "right")}})});
    EXPECT_TRUE(load(s));
    // The unlink for one record creates the module in slot 4. The other record must bind to that
    // half instead of unlinking a second time.
    EXPECT_EQ(st->setIsStereoCalls, 1);
    EXPECT_FALSE(st->isStereo());
    EXPECT_EQ(hostGrid(host), QStringLiteral("5.3 | 5.4"));
}

TEST_F(SnapshotLoaderTest, EachHalfOfAnUnlinkedPairWritesOnlyItsOwnChannel)
{
    auto st = module(5, 3, modelA(), true);
    RiveDatum left;
    left.riveControls = {RiveControl{}};
    left.riveControls[0].name = QStringLiteral("gain");
    // Copied after the control is set, so both channels have a control of the same name and only
    // the channel index tells them apart.
    RiveDatum right = left;
    right.monoPart = MonoPart::right;
    right.index = 1;
    st->setBoards({left, right});
    auto host = hostWith({st});
    // Each half saved its copy of the other channel too; the right half's
    // copy of the left channel lags behind the device.
    PresetModule l = record(5, 3, modelA(), false, "left");
    l.presetRives = {PresetRive{QStringLiteral("gain"), -7.25, 0}, PresetRive{QStringLiteral("gain"), 1, 1}};
    PresetModule r = record(5, 4, modelA(), false, "right");
    r.presetRives = {PresetRive{QStringLiteral("gain"), 0, 0}, PresetRive{QStringLiteral("gain"), 3, 1}};
    EXPECT_TRUE(load(snapshotOf({snapshotHostOf(host, 1, {{0, 0, l}, {1, 0, r}})})));
    // The right half exists as a module of its own only once the load has unlinked the pair, so it
    // can't be looked up earlier.
    ModuleRepositoryPtr second;
    for (const auto &m : host->moduleRepositories())
        if (m->slotNumber() == 4)
            second = m;
    ASSERT_NE(second, nullptr);
    using Call = FakeModuleRepository::ControlCall;
    // Four values were saved but two are written. The left half takes -7.25 for channel 0 and
    // skips its copy for channel 1. The right half takes 3 for channel 1 and skips the outdated 0
    // for channel 0.
    EXPECT_EQ(st->controlCalls, (QList<Call>{{"gain", true, 0, -7.25}}));
    EXPECT_EQ(std::static_pointer_cast<MemoryModule>(second)->controlCalls, (QList<Call>{{"gain", true, 1, 3}}));
}

TEST_F(SnapshotLoaderTest, EmptyPartRelinksAnUnlinkedModule)
{
    auto st = module(6, 1, modelA(), true);
    auto host = hostWith({st});
    testing_support::runTask(st->setIsStereo(false, true, false), 5s);
    settle();
    // Proves the starting state. Without it the checks after the load would also pass for a module
    // that had never been unlinked.
    ASSERT_TRUE(ModuleRepositoryExtension::isUnlinked(*st));
    ASSERT_EQ(host->moduleRepositories().size(), 2);
    const Snapshot s = snapshotOf({snapshotHostOf(host, 1, {{0, 0, record(6, 1, modelA(), true)}, {1, 0, record(6, 1, modelA(), true)}})});
    EXPECT_TRUE(load(s));
    EXPECT_TRUE(st->isStereo());
    EXPECT_EQ(host->moduleRepositories().size(), 1);
    // The second column is inserted at the row, the path padded.
    EXPECT_EQ(hostGrid(host), QStringLiteral("6.1 - | 6.1 -"));
}

TEST_F(SnapshotLoaderTest, ControlValuesAndSideChainBusses)
{
    auto m = module(1, 1);
    auto host = hostWith({m});
    // Both busses start with values other than those in the record, so a replaced bus and a kept
    // one can be told apart.
    m->updateStateData(m->stateData().copyWith(
        {.chainedBusNumber = 2, .chainedBusColorValue = 22, .secondChainedBusNumber = 3, .secondChainedBusColorValue = 33}));
    PresetModule r = record(1, 1);
    r.presetRives = {PresetRive{QStringLiteral("gain"), 0.5, 0}, PresetRive{QStringLiteral("mix"), 0.25, 1}};
    r.chainedBusNumber = 4;
    r.chainedBusColorValue = 44;
    r.secondChainedBusNumber = 0;  // keeps the present one
    EXPECT_TRUE(load(snapshotOf({snapshotHostOf(host, 1, {{0, 0, r}})})));
    using Call = FakeModuleRepository::ControlCall;
    EXPECT_EQ(m->controlCalls, (QList<Call>{{"gain", true, 0, 0.5}, {"mix", true, 1, 0.25}}));
    EXPECT_EQ(m->stateData().chainedBusNumber, 4);
    EXPECT_EQ(m->stateData().chainedBusColorValue, 44);
    // The 0 in the record leaves bus 3 in place, and its colour stays with it.
    EXPECT_EQ(m->stateData().secondChainedBusNumber, 3);
    EXPECT_EQ(m->stateData().secondChainedBusColorValue, 33);
}

TEST_F(SnapshotLoaderTest, LabelsEveryPathAndPhantomOnlyWhereModulesAre)
{
    auto m = module(1, 1);
    auto host = hostWith({m});
    SnapshotHost sh = snapshotHostOf(host, 1, {{1, 0, record(1, 1)}});
    for (auto &p : sh.paths) {
        p.is48VEnabled = true;
        p.is48VOn = true;
        // The index comes from the element's distance to the start of the list's contiguous
        // storage, so the third path is labelled "L2". This needs the loop variable to be a
        // reference; a copy would have an unrelated address.
        p.label = QStringLiteral("L") + QString::number(&p - sh.paths.data());
    }
    EXPECT_TRUE(load(snapshotOf({sh})));
    // Asked to switch away from off: the input ends on.
    EXPECT_EQ(host->phantom, QStringList{sh.paths[1].input + QStringLiteral(":0")});
    // Titles are written for paths without modules too, one per path, while phantom above was
    // written for path 1 alone.
    ASSERT_EQ(host->titles.size(), sh.paths.size());
    EXPECT_EQ(host->titles.first(), QStringLiteral("0:L0"));
    EXPECT_EQ(host->hostCreatorData().paths[1].label, QStringLiteral("L1"));
}

TEST_F(SnapshotLoaderTest, StereoInTheLastPathFailsAndTheCreatorClearsTheSystem)
{
    auto st = module(3, 1, modelA(), true);
    auto host = hostWith({st});
    // A stereo module needs the path to its right for its second column, and the last path has
    // none.
    const int last = static_cast<int>(host->hostCreatorData().paths.size()) - 1;
    const Snapshot s = snapshotOf({snapshotHostOf(host, 1, {{last, 0, record(3, 1, modelA(), true)}})});
    LogCapture log;
    EXPECT_FALSE(load(s));
    EXPECT_TRUE(log.contains(QStringLiteral("SnapshotLoader.loadSnapshot Error: "), LogLevel::error));
    // The failure comes before anything is pushed, so the host isn't left with half a snapshot.
    EXPECT_EQ(host->pushes, 0);

    // Through the creator: load started, clear with labels, loaded, then the
    // clear of the system after the failure.
    bloc = std::make_unique<CreatorBloc>(*manager, DefaultSnapshotCreatorLoader::factory());
    settle();
    std::vector<Prompt> prompts;
    auto sub = manager->promptRepository().promptStream().listen([&](const Prompt &p) { prompts.push_back(p); });
    // Cleared after the new creator has settled, so its start-up events don't count as steps. Both
    // lists are emptied together because the loop below pairs them by index.
    recorder->events.clear();
    recorder->texts.clear();
    manager->snapshotNotifier().addSnapshot(s);
    settle();
    QStringList steps;
    for (int i = 0; i < recorder->events.size(); ++i)
        if (recorder->events[i].contains(QStringLiteral("Snapshot")) || recorder->events[i].contains(QStringLiteral("Cleared")))
            steps << recorder->texts[i];
    ASSERT_EQ(steps.size(), 4) << steps.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(steps[1].contains(QStringLiteral("systemLabel")));
    // "system" is also found inside "systemLabel", so the second test is needed to tell the two
    // kinds of clear apart.
    EXPECT_TRUE(steps[3].contains(QStringLiteral("system")) && !steps[3].contains(QStringLiteral("systemLabel")));
    // The loading flag must drop after a failure too, not only after a successful load.
    EXPECT_FALSE(data().isSnapshotLoading);
    ASSERT_FALSE(prompts.empty());
    EXPECT_EQ(prompts.front().message, QStringLiteral("Error when loading the snapshot"));
}
