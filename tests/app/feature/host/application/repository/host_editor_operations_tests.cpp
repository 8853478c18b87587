// The editor's operations on one host against the simulated host: creator
// data stamps, path dialog edits, labels, phantom power, side chains,
// clearing and the stereo / dual-mono switch.
#include "host_sim_fixture.h"

#include "feature/gang/domain/gang_type.h"

namespace {

// Matches on method level and index alone; callers narrow the list to one object and one time span
// first.
int countCommands(const QList<morvi::sim::Command> &commands, int level, int index)
{
    int n = 0;
    for (const auto &c : commands)
        n += (c.method.level == level && c.method.index == index) ? 1 : 0;
    return n;
}

}  // namespace

// Adds a small mono host and a builder for creator data to the simulator fixture. Tests change the
// data through the host's own calls, then compare the host, its modules and the simulated device.
class HostEditorTest : public HostSimTest {
protected:
    // Ten inputs (9 is "C"), mono modules in slots 1 and 2.
    std::shared_ptr<HostRepositoryOnline> startMonoHost()
    {
        startSim([](morvi::sim::HostConfig &cfg) {
            cfg.inputs = 10;
            cfg.restrictedInputs = {};
            cfg.modules.clear();
            cfg.modules.insert(1, module(QStringLiteral("channel"), QStringLiteral("S1")));
            cfg.modules.insert(2, module(QStringLiteral("channel"), QStringLiteral("S2")));
        });
        auto h = initHost();
        // The index is what the paths are expected to carry as hostPathIndex, so the tests below
        // look for 0 there.
        h->setIndex(0);
        return h;
    }

    // Host paths with the given modules shown, path i in column i.
    static HostCreatorData withModules(const HostRepository &h, const QList<QPair<int, ModuleRepositoryPtr>> &placed,
                                       const QStringList &labels = {})
    {
        // Starts from the host's current data, so paths that are not placed keep their label and
        // column and lose just their modules.
        HostCreatorData data = h.hostCreatorData();
        for (int i = 0; i < data.paths.size(); ++i)
            data.paths[i].moduleRepositories = ModuleCells(1, nullptr);
        for (const auto &[path, m] : placed) {
            // The path index doubles as the column. A path without an entry in labels gets an
            // empty label, which replaces the one it had.
            data.paths[path].moduleRepositories = {m};
            data.paths[path].creatorPathIndex = path;
            data.paths[path].label = labels.value(path);
        }
        return data;
    }
};

TEST_F(HostEditorTest, CreatorDataStampsModulesAndUnloadsThoseThatLeft)
{
    auto h = startMonoHost();
    const auto m1 = inSlot(*h, 1);
    const auto m2 = inSlot(*h, 2);
    ASSERT_TRUE(m1 && m2);
    // Counted through the stream, so the check further down covers listeners as well as the stored
    // data.
    int announced = 0;
    auto listener = h->hostCreatorDataStream().listen([&](const HostCreatorData &) { ++announced; });

    struct Step {
        const char *what;
        HostCreatorData data;
        bool m1Loaded;
        QString m1Label;
        bool m2Loaded;
        QString m2Label;
    };
    auto both = withModules(*h, {{0, m1}, {1, m2}}, {"Vox", "Keys"});
    // m2 stands in two paths: the later label wins; m1 leaves every path.
    auto moved = withModules(*h, {{1, m2}, {2, m2}}, {"", "Keys", "Bass"});
    // The steps build on each other. In the second, m1 loses its loaded flag but keeps "Vox":
    // leaving the paths does not wipe the label. For m2, path 2 comes after path 1, so "Bass"
    // replaces "Keys".
    const QList<Step> steps = {
        {"both placed", both, true, "Vox", true, "Keys"},
        {"m1 left, m2 in two paths", moved, false, "Vox", true, "Bass"},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.what);
        testing_support::runTask(h->updateCreatorData(s.data));
        EXPECT_EQ(m1->stateData().isLoadedInCreator, s.m1Loaded);
        EXPECT_EQ(m1->stateData().pathLabel, s.m1Label);
        EXPECT_EQ(m2->stateData().isLoadedInCreator, s.m2Loaded);
        EXPECT_EQ(m2->stateData().pathLabel, s.m2Label);
        // Holds for the empty paths too, not just for those showing a module.
        for (const auto &p : h->hostCreatorData().paths)
            EXPECT_EQ(p.hostPathIndex, 0);
    }
    // Announcements may arrive after the update task has finished, hence the wait. Two updates
    // must add up to two.
    EXPECT_TRUE(testing_support::waitUntil([&] { return announced == 2; }, std::chrono::seconds(2)));
    // Routing edits stay local: the editor now differs from the device.
    EXPECT_TRUE(h->canPushHostUpdate());
}

TEST_F(HostEditorTest, PathTitleWritesTheNameOfTheInputPortItNames)
{
    auto h = startMonoHost();
    const auto m1 = inSlot(*h, 1);
    testing_support::runTask(h->updateCreatorData(withModules(*h, {{0, m1}})));
    // The input is the name shown to the user and port is the device's number for it: "B" is 8 and
    // "C" is 9, while "3" is plain 3.
    struct Case {
        QString input;
        int port;
        QString label;
    };
    // The title is given for path 0 each time, although the input names another port. The device
    // name must follow the input, while the path label and the module's label follow the path.
    for (const auto &c : QList<Case>{{"B", 8, "Bee"}, {"C", 9, "Sea"}, {"3", 3, "Three"}}) {
        SCOPED_TRACE(c.input.toStdString());
        testing_support::runTask(h->updatePathTitle(c.input, c.label, 0));
        EXPECT_EQ(sim->inputName(c.port), c.label);
        EXPECT_EQ(h->hostCreatorData().paths[0].label, c.label);
        EXPECT_EQ(m1->stateData().pathLabel, c.label);
    }

    // A label that cannot be written changes nothing and is logged as a warning.
    LogCapture log;
    // No port is called "Z". The label must stay "Three", left by the last case above, so a path
    // label changed ahead of the failed device write would show here.
    testing_support::runTask(h->updatePathTitle(QStringLiteral("Z"), QStringLiteral("Zed"), 0));
    EXPECT_EQ(h->hostCreatorData().paths[0].label, QStringLiteral("Three"));
    EXPECT_TRUE(log.contains(QStringLiteral("HostRepositoryCommonMixin.updatePathTitle: "), LogLevel::warning));
}

TEST_F(HostEditorTest, PathDialogInputOfAShownPathExchangesTheColumns)
{
    auto h = startMonoHost();
    const auto m1 = inSlot(*h, 1);
    const auto m2 = inSlot(*h, 2);
    testing_support::runTask(h->updateCreatorData(withModules(*h, {{0, m1}})));
    // Copied after the update, so it carries m1 and column 0, as the editor would show it.
    const Path hostPath0 = h->hostCreatorData().paths[0];

    // Column 0 shows host path 0 with m1; column 1 is free and holds m2.
    Path free;
    free.hostPathIndex = 0;
    free.creatorPathIndex = 1;
    free.moduleRepositories = {m2};
    // The list is in column order: the shown host path first, the free column second.
    const QList<Path> editor{hostPath0, free};
    // Input port 0 belongs to host path 0, which is already on screen in column 0. Choosing it for
    // column 1 therefore cannot simply add a second view of the path.
    const Port input = h->hostCreatorData().inputPorts[0];
    testing_support::runTask(h->updatePathDetails(1, editor, std::nullopt, input, false, QString(), std::nullopt, std::nullopt, -1));

    const auto paths = h->hostCreatorData().paths;
    // Host path 0 moves to column 1 and keeps m1. The free column's m2 lands in host path 1, now
    // shown in column 0, so neither module is lost or unloaded.
    EXPECT_EQ(paths[0].creatorPathIndex, 1);
    EXPECT_EQ(ModuleRepositoryWithNullListExtension::noNullsToList(paths[0].moduleRepositories), QList<ModuleRepositoryPtr>{m1});
    EXPECT_EQ(paths[1].creatorPathIndex, 0);
    EXPECT_EQ(ModuleRepositoryWithNullListExtension::noNullsToList(paths[1].moduleRepositories), QList<ModuleRepositoryPtr>{m2});
    EXPECT_TRUE(m1->stateData().isLoadedInCreator);
    EXPECT_TRUE(m2->stateData().isLoadedInCreator);
}

TEST_F(HostEditorTest, PathDialogForAFreeColumnWithEveryPathShownDoesNothing)
{
    auto h = startMonoHost();
    HostCreatorData data = h->hostCreatorData();
    // Gives each path a column, which leaves no unused host path for the free column to take over.
    for (int i = 0; i < data.paths.size(); ++i)
        data.paths[i].creatorPathIndex = i;
    testing_support::runTask(h->updateCreatorData(data));
    // Taken after the update, so the comparison below covers the whole of the creator data and not
    // just the labels.
    const HostCreatorData before = h->hostCreatorData();
    Path free;
    free.hostPathIndex = 0;
    const Port input = before.inputPorts[0];
    testing_support::runTask(
        h->updatePathDetails(0, QList<Path>{free}, std::nullopt, input, false, QStringLiteral("New"), std::nullopt, std::nullopt, -1));
    EXPECT_EQ(h->hostCreatorData(), before);
    // The dialog passed the label "New", so an empty name on port 1 shows that nothing was written
    // to the device either.
    EXPECT_EQ(sim->inputName(1), QString());
}

TEST_F(HostEditorTest, ClearingTheFeedOfASideChainBusResetsTheModule)
{
    auto h = startMonoHost();
    const auto m1 = inSlot(*h, 1);
    testing_support::runTask(h->updateCreatorData(withModules(*h, {{0, m1}})));
    const Bus bus = h->hostCreatorData().busses[1];
    // Puts m1 on the bus by hand. copyWith replaces the two chained bus fields and leaves the rest
    // of the state alone.
    m1->updateStateData(m1->stateData().copyWith({.chainedBusNumber = bus.number, .chainedBusColorValue = bus.colorValue}));

    // A chained bus number and colour of 0 stand for no side chain.
    struct Step {
        const char *what;
        std::optional<int> busFeeder;
        int chainedBusNumber;
        qint64 chainedBusColorValue;
    };
    // Choosing the bus path 0 already feeds takes it away again.
    for (const auto &s : QList<Step>{{"path 0 feeds the bus", 0, bus.number, bus.colorValue}, {"the feed cleared", std::nullopt, 0, 0}}) {
        SCOPED_TRACE(s.what);
        // Both steps make the identical call with the same bus copy, so the different outcome has
        // to come from the feeder the host stored in the first step. Running the steps in another
        // order would break the test.
        h->updateBus(bus, false, 0);
        EXPECT_EQ(h->hostCreatorData().busses[1].pathIndex, s.busFeeder);
        EXPECT_EQ(m1->stateData().chainedBusNumber, s.chainedBusNumber);
        EXPECT_EQ(m1->stateData().chainedBusColorValue, s.chainedBusColorValue);
    }
}

TEST_F(HostEditorTest, PhantomPowerSwitchesOnlyWhenTheDeviceDiffers)
{
    auto h = startMonoHost();
    // Object number of the switch for input 1. Reads and writes are counted on this object, also
    // in the cases that ask for input 99.
    const quint32 phantom1 = morvi::sim::phantomONo(1);
    struct Case {
        const char *what;
        QString input;
        bool isOn;  // the path's state as the editor shows it
        bool deviceOnBefore;  // the hardware switch
        bool deviceOnAfter;
        int gets;
        int sets;
        QString prompt;  // "" for none
    };
    // isOn is the state being left, so false asks for on. In the second case the editor shows off
    // while the device is already on: one read finds that out and the write is skipped. Input 99
    // does not exist, so nothing is sent and the prompt names the state that was wanted.
    const QList<Case> cases = {
        {"turn on", "1", false, false, true, 1, 1, ""},
        {"already on: read, not written", "1", false, true, true, 1, 0, ""},
        {"turn off", "1", true, true, false, 1, 1, ""},
        {"no such input, was off", "99", false, false, false, 0, 0, "Unable to turn 48V Phantom - ON."},
        {"no such input, was on", "99", true, false, false, 0, 0, "Unable to turn 48V Phantom - OFF."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the command history is measured, so that preparing the switch cannot count
        // towards the case.
        sim->setPhantom(1, c.deviceOnBefore);
        // The simulator's history grows across cases. Remembering its length lets mid() below pick
        // out the commands of this case.
        const auto before = sim->commands(phantom1);
        prompts.prompts.clear();
        QList<bool> loading;
        auto listener = h->loadingStream().listen([&](bool b) { loading << b; });
        testing_support::runTask(h->update48vPhantom(c.input, c.isOn));
        const auto sent = sim->commands(phantom1).mid(before.size());
        EXPECT_EQ(countCommands(sent, 4, 1), c.gets);  // GetState
        EXPECT_EQ(countCommands(sent, 4, 2), c.sets);  // SetState
        EXPECT_EQ(sim->phantom(1), c.deviceOnAfter);
        if (c.prompt.isEmpty())
            EXPECT_TRUE(prompts.prompts.isEmpty());
        else
            EXPECT_EQ(prompts.prompts, QList<Prompt>{(Prompt{c.prompt, PromptType::error})});
        // Loading must end with false in the failing cases too; otherwise the editor would stay in
        // its busy state after a wrong input.
        EXPECT_TRUE(testing_support::waitUntil([&] { return !loading.isEmpty() && !loading.last(); }, std::chrono::seconds(2)));
    }
}

TEST_F(HostEditorTest, ChoosingTheSameSideChainBusAgainRemovesIt)
{
    auto h = startMonoHost();
    const auto m1 = inSlot(*h, 1);
    // The module is addressed by its device URL and not by pointer, so the host has to look it up
    // in its own list.
    const DeviceUrl url = m1->deviceUrl();
    struct Step {
        const char *what;
        // A 64-bit type is needed because a colour with full alpha, such as 0xFF0000FF, is larger
        // than a signed 32-bit int can hold.
        std::optional<qint64> color;
        std::optional<int> bus;
        std::optional<qint64> secondColor;
        std::optional<int> secondBus;
        int chained;
        qint64 chainedColor;
        int second;
        qint64 secondColorAfter;
    };
    // State carries over from row to row. Row 3 repeats bus 2 and so clears the first slot to 0,
    // while the second keeps bus 3; row 5 does the reverse and leaves bus 4 in place. An empty
    // pair means that slot is not being edited.
    const QList<Step> steps = {
        {"first bus set", 0xFF0000FF, 2, std::nullopt, std::nullopt, 2, 0xFF0000FF, 0, 0},
        {"second bus set", std::nullopt, std::nullopt, 0xFF00FF00, 3, 2, 0xFF0000FF, 3, 0xFF00FF00},
        {"first bus again", 0xFF0000FF, 2, std::nullopt, std::nullopt, 0, 0, 3, 0xFF00FF00},
        {"another first bus", 0xFF112233, 4, std::nullopt, std::nullopt, 4, 0xFF112233, 3, 0xFF00FF00},
        {"second bus again", std::nullopt, std::nullopt, 0xFF00FF00, 3, 4, 0xFF112233, 0, 0},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.what);
        h->updateModuleSideChain(s.color, s.bus, url, s.secondColor, s.secondBus);
        // Read afresh after each call, so all four fields are compared at one moment and a change
        // to the wrong slot shows up.
        const auto state = m1->stateData();
        EXPECT_EQ(state.chainedBusNumber, s.chained);
        EXPECT_EQ(state.chainedBusColorValue, s.chainedColor);
        EXPECT_EQ(state.secondChainedBusNumber, s.second);
        EXPECT_EQ(state.secondChainedBusColorValue, s.secondColorAfter);
    }
}

TEST_F(HostEditorTest, ClearGridWithLabelsClearsEveryInputNameOnce)
{
    auto h = startMonoHost();
    const auto m1 = inSlot(*h, 1);
    const auto m2 = inSlot(*h, 2);
    for (int i = 1; i <= 10; ++i)
        sim->setInputName(i, QStringLiteral("in%1").arg(i));
    // Two of the ten paths have modules and labels. The other inputs have names on the device
    // alone, and those must be cleared as well.
    testing_support::runTask(h->updateCreatorData(withModules(*h, {{0, m1}, {3, m2}}, {"a", "", "", "d"})));
    // Object 100 receives the port name writes. The count starts after the setup, so earlier
    // commands to it are left out.
    const auto before = sim->commands(100);

    LogCapture log;
    testing_support::runTask(h->clearGrid(true));
    EXPECT_TRUE(log.contains(QStringLiteral("clearGrid called with withLabel: true"), LogLevel::debug));
    const auto sent = sim->commands(100).mid(before.size());
    // Ten writes for ten ports: a port reached twice, or one skipped for having no module, would
    // change the number.
    EXPECT_EQ(countCommands(sent, 2, 7), 10);  // SetPortName, once per input port
    for (int i = 1; i <= 10; ++i)
        EXPECT_EQ(sim->inputName(i), QString()) << i;
    // The host's own data must be emptied along with the device names, or the editor would go on
    // showing the old labels.
    for (const auto &p : h->hostCreatorData().paths) {
        EXPECT_EQ(p.label, QString());
        EXPECT_TRUE(ModuleRepositoryWithNullListExtension::noNullsToList(p.moduleRepositories).isEmpty());
    }
    EXPECT_FALSE(m1->stateData().isLoadedInCreator);
    EXPECT_FALSE(m2->stateData().isLoadedInCreator);

    // Without labels the names stay.
    sim->setInputName(1, QStringLiteral("kept"));
    LogCapture log2;
    // The grid is already empty here; what is checked is that the name just given to port 1
    // survives.
    testing_support::runTask(h->clearGrid(false));
    EXPECT_TRUE(log2.contains(QStringLiteral("clearGrid called with withLabel: false"), LogLevel::debug));
    EXPECT_EQ(sim->inputName(1), QStringLiteral("kept"));
}

TEST_F(HostEditorTest, DualMonoInstanceJoinsTheModuleListInSlotOrderAndLeavesOnRelink)
{
    struct Case {
        const char *what;
        QList<int> monoSlots;  // besides the stereo module in slots 2-3
        QList<int> before;
        QList<int> unlinked;
    };
    // The new instance belongs in slot 3, which is index 2 in the first case but index 1 in the
    // second, where slot 1 is empty. Placing it by slot number alone would put it behind slot 4 in
    // the second case.
    const QList<Case> cases = {
        {"slots 1, 2 and 4", {1, 4}, {1, 2, 4}, {1, 2, 3, 4}},
        {"slots 2 and 4", {4}, {2, 4}, {2, 3, 4}},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets an address of its own, built from 200 and then 201, before its simulator
        // starts.
        address = addressFor(200 + n++);
        startSim([&](morvi::sim::HostConfig &cfg) {
            cfg.modules.clear();
            for (int s : c.monoSlots)
                cfg.modules.insert(s, module(QStringLiteral("channel"), QStringLiteral("M%1").arg(s)));
            cfg.modules.insert(2, module(QStringLiteral("stereo"), QStringLiteral("SERIAL")));
        });
        auto h = initHost();
        ASSERT_EQ(slotsOf(*h), c.before);
        const auto stereo = std::dynamic_pointer_cast<ModuleRepositoryOnline>(inSlot(*h, 2));
        ASSERT_TRUE(stereo && stereo->isStereo());
        auto *device = sim->module(2);
        ASSERT_TRUE(device);
        // Waits for the module's first connection, so that the later count of 2 can be put down to
        // the second instance.
        ASSERT_TRUE(testing_support::waitUntil([&] { return device->connections().size() == 1; }, std::chrono::seconds(2)));
        int listsAnnounced = 0;
        auto listener = h->moduleRepositoriesStream().listen([&](const QList<ModuleRepositoryPtr> &) { ++listsAnnounced; });

        // Twice at once: one second-slot instance.
        auto first = std::make_shared<testing_support::TaskOutcome<void>>();
        // Starts the first switch without waiting for it, so the second request can arrive while
        // the first is still under way. Both must finish before the list is checked.
        testing_support::awaitInto(stereo->setIsStereo(false), first);
        testing_support::runTask(stereo->setIsStereo(false), std::chrono::seconds(20));
        ASSERT_TRUE(testing_support::waitUntil([&] { return first->done; }, std::chrono::seconds(20)));
        EXPECT_EQ(slotsOf(*h), c.unlinked);
        // Taken from the host's list, so this is the instance the editor would see in slot 3.
        const auto second = std::dynamic_pointer_cast<ModuleRepositoryOnline>(inSlot(*h, 3));
        ASSERT_TRUE(second);
        // Both instances share the id of the one physical module. The serial number tells them
        // apart: the second adds its slot, giving "SERIAL-3".
        EXPECT_EQ(second->id(), stereo->id());
        EXPECT_EQ(second->serialNumber(), QStringLiteral("SERIAL-3"));
        EXPECT_EQ(stereo->serialNumber(), QStringLiteral("SERIAL"));
        // Two monos while split; the count goes back to 0 once the module is stereo again.
        EXPECT_EQ(stereo->monosCount(), 2);
        // The second connection on the same port.
        EXPECT_TRUE(testing_support::waitUntil([&] { return device->connections().size() == 2; }, std::chrono::seconds(2)));
        // Asked again, the host hands out the instance it has.
        EXPECT_EQ(testing_support::runTask(h->moduleStereoDualMonosSwitch(stereo)), inSlot(*h, 3));
        EXPECT_EQ(slotsOf(*h), c.unlinked);
        // The module's own switch does not announce the list (the editor does).
        testing_support::spin(std::chrono::milliseconds(30));
        // A missing announcement cannot be waited for, so the short spin above gives a stray one
        // time to arrive.
        EXPECT_EQ(listsAnnounced, 0);

        // Each follows its own controls.
        const int left = stereo->getSelectedRiveDatumIndexForStereo(true);
        const int right = second->selectedRiveDatumIndex();
        // Opposite values make a mix-up visible: 6 has to reach object 1002 and -6 object 1102. If
        // both instances drove the same control, one value would overwrite the other.
        stereo->riveControlValueChanged(QStringLiteral("gain"), true, left, GangType::none, 6);
        second->riveControlValueChanged(QStringLiteral("gain"), true, right, GangType::none, -6);
        EXPECT_TRUE(testing_support::waitUntil([&] { return device->value(1002).number == 6 && device->value(1102).number == -6; },
                                               std::chrono::seconds(3)));

        // Back to stereo: dropped from the list, its connection closed.
        testing_support::runTask(stereo->setIsStereo(true), std::chrono::seconds(20));
        EXPECT_EQ(slotsOf(*h), c.before);
        // The test still holds a pointer to the dropped instance, which is what allows checking
        // that it was closed and not merely removed from the list.
        EXPECT_TRUE(second->isClosed());
        EXPECT_TRUE(testing_support::waitUntil([&] { return device->connections().size() == 1; }, std::chrono::seconds(3)));
        EXPECT_EQ(stereo->monosCount(), 0);

        // With notifyUpdate the host announces its list.
        testing_support::runTask(h->moduleStereoDualMonosSwitch(stereo, true));
        EXPECT_TRUE(testing_support::waitUntil([&] { return listsAnnounced == 1; }, std::chrono::seconds(2)));

        // Hosts are closed while the simulator is still there to answer them; after that both are
        // dropped so the next case starts afresh.
        for (const auto &x : hosts)
            testing_support::runTask(x->close(), std::chrono::seconds(10));
        hosts.clear();
        sim.reset();
    }
}

// A module (or a copy of it) can outlive its host: a later switch must not
// reach into the host that is gone.
TEST_F(HostEditorTest, AStereoSwitchAfterTheHostIsGoneLeavesTheHostAlone)
{
    startSim([&](morvi::sim::HostConfig &cfg) {
        cfg.modules.clear();
        cfg.modules.insert(2, module(QStringLiteral("stereo"), QStringLiteral("SERIAL")));
    });
    auto h = initHost();
    const auto stereo = std::dynamic_pointer_cast<ModuleRepositoryOnline>(inSlot(*h, 2));
    ASSERT_TRUE(stereo && stereo->isStereo());
    // Copied while the host is still alive, so the copy starts out attached to it, as a copy held
    // elsewhere in the program would be.
    const auto copy = std::dynamic_pointer_cast<ModuleRepositoryOnline>(stereo->copy());
    ASSERT_TRUE(copy);
    for (const auto &x : hosts)
        testing_support::runTask(x->close(), std::chrono::seconds(10));
    hosts.clear();
    // This strong pointer has to go as well as the list: while either one remained, the host would
    // live on and the branch under test would not run.
    h.reset();

    LogCapture log;
    testing_support::runTask(copy->setIsStereo(false), std::chrono::seconds(10));
    EXPECT_TRUE(log.contains(QStringLiteral("the module's host is gone"), LogLevel::warning));
    // The copy itself still becomes mono; what is skipped is the work in the host's list.
    EXPECT_FALSE(copy->isStereo());
}

TEST_F(HostEditorTest, PlacementRemovalAndClearingAPath)
{
    auto h = startMonoHost();
    const auto m1 = inSlot(*h, 1);
    // Empties each path first, so the module seen later can only come from the placement.
    testing_support::runTask(h->updateCreatorData(withModules(*h, {})));
    QList<bool> loading;
    auto listener = h->loadingStream().listen([&](bool b) { loading << b; });
    // Reads the host's data on each call, since a copy taken once would miss the edits that
    // follow. Empty cells are dropped, so an empty list means no module.
    auto modulesOf = [&](int path) {
        return ModuleRepositoryWithNullListExtension::noNullsToList(h->hostCreatorData().paths[path].moduleRepositories);
    };

    // The arguments are module, cell, then path: cell 0 of path 2. removeModule takes the same two
    // numbers in the same order.
    testing_support::runTask(h->updateModulePlacement(m1, 0, 2));
    EXPECT_EQ(modulesOf(2), QList<ModuleRepositoryPtr>{m1});
    EXPECT_TRUE(m1->stateData().isLoadedInCreator);

    testing_support::runTask(h->removeModule(0, 2));
    EXPECT_TRUE(modulesOf(2).isEmpty());
    EXPECT_FALSE(m1->stateData().isLoadedInCreator);

    testing_support::runTask(h->updateModulePlacement(m1, 0, 2));
    HostCreatorData shown = h->hostCreatorData();
    // Puts the path in column 0, so that its return to -1, meaning no column, can be seen after
    // clearPath.
    shown.paths[2].creatorPathIndex = 0;
    testing_support::runTask(h->updateCreatorData(shown));
    testing_support::runTask(h->clearPath(2));
    EXPECT_TRUE(modulesOf(2).isEmpty());
    EXPECT_EQ(h->hostCreatorData().paths[2].creatorPathIndex, -1);
    EXPECT_FALSE(m1->stateData().isLoadedInCreator);
    ASSERT_TRUE(testing_support::waitUntil([&] { return !loading.isEmpty() && !loading.last(); }, std::chrono::seconds(2)));
    // Together with the wait above this pins both ends: loading opens with true and closes with
    // false.
    EXPECT_TRUE(loading.first());

    // Fresh editor data for the snapshot loader: labels from the host, nothing loaded.
    testing_support::runTask(h->updateModulePlacement(m1, 0, 2));
    // Port numbers start at 1 and paths at 0, so the name of port 3 is expected in path 2 and that
    // of port 10 in path 9.
    sim->setInputName(3, QStringLiteral("Drums"));
    sim->setInputName(10, QStringLiteral("Bass"));
    // Drops earlier traffic, so the name reads collected below belong to the next call alone.
    sim->clearRecords();
    const HostCreatorData fresh = testing_support::runTask(h->emptyInitialHostCreatorData());
    EXPECT_FALSE(m1->stateData().isLoadedInCreator);
    ASSERT_EQ(fresh.paths.size(), 10);
    EXPECT_EQ(fresh.paths[2].label, QStringLiteral("Drums"));
    EXPECT_EQ(fresh.paths[9].label, QStringLiteral("Bass"));
    EXPECT_EQ(fresh.paths[0].label, QString());
    // The ten input names are read in one message, in input order.
    QList<QList<quint16>> nameReads;
    // One inner list per message that reads names. Ten separate messages would give ten lists of
    // one number and fail the comparison, even with the right ports in the right order.
    for (const auto &r : sim->records()) {
        QList<quint16> read;
        // The port number is in parameter bytes 1 and 2, high byte first: 0x00 and 0x0A give 10. A
        // shorter block counts as 0, which matches no expected port, and avoids reading past its
        // end.
        for (const auto &c : r.decoded.pdu.commands)
            if (c.method.level == 2 && c.method.index == 6)
                read << quint16(c.params.size() >= 3 ? (quint8(c.params[1]) << 8 | quint8(c.params[2])) : 0);
        if (!read.isEmpty())
            nameReads << read;
    }
    EXPECT_EQ(nameReads, (QList<QList<quint16>>{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}));
}

// The editor holds hosts only as HostRepositoryPtr: the edits must reach the
// host through the interface.
TEST_F(HostEditorTest, EditsThroughTheHostInterfaceReachTheHost)
{
    auto online = startMonoHost();
    // The same host through its base type. The calls below go through this pointer, so one that
    // the interface does not pass on to the online host would fail here.
    const HostRepositoryPtr h = online;
    const auto m1 = inSlot(*h, 1);
    ASSERT_TRUE(m1);
    int announced = 0;
    auto listener = h->hostCreatorDataStream().listen([&](const HostCreatorData &) { ++announced; });

    testing_support::runTask(h->updateCreatorData(withModules(*h, {})));
    EXPECT_TRUE(testing_support::waitUntil([&] { return announced == 1; }, std::chrono::seconds(2)));
    testing_support::runTask(h->updateModulePlacement(m1, 0, 1));
    // value(0) returns a null pointer when the cell does not exist, so a path without cells fails
    // the check instead of crashing the test.
    EXPECT_EQ(h->hostCreatorData().paths[1].moduleRepositories.value(0), m1);
    testing_support::runTask(h->removeModule(0, 1));
    EXPECT_EQ(h->hostCreatorData().paths[1].moduleRepositories.value(0), nullptr);
    EXPECT_FALSE(m1->stateData().isLoadedInCreator);

    // Input "2" is port 2 and belongs to path 1, so the host's label and the device's name are
    // checked under different numbers.
    testing_support::runTask(h->updatePathTitle(QStringLiteral("2"), QStringLiteral("Gtr"), 1));
    EXPECT_EQ(h->hostCreatorData().paths[1].label, QStringLiteral("Gtr"));
    ASSERT_TRUE(testing_support::waitUntil([&] { return sim->inputName(2) == QStringLiteral("Gtr"); }, std::chrono::seconds(2)));

    int lists = 0;
    auto moduleListener = h->moduleRepositoriesStream().listen([&](const QList<ModuleRepositoryPtr> &) { ++lists; });
    // Nothing in the list has changed; the trigger alone must make the host announce it.
    h->moduleRepositoriesStreamUpdateTriggered();
    EXPECT_TRUE(testing_support::waitUntil([&] { return lists == 1; }, std::chrono::seconds(2)));
}

// A stereo module stands in two columns, its right half in the later one: its
// path label stays the left column's after a push writes the labels and after
// editor data is stored (as an undo's rebuild stores it), whichever host path
// each column is, and also when the left half sits in a free column the host
// knows nothing of (the creator gave the module that column's label).
TEST_F(HostEditorTest, AStereoModuleKeepsItsLeftColumnsLabelAfterAPushAndAStore)
{
    startSim();
    auto h = initHost();
    h->setIndex(0);
    const auto d3 = inSlot(*h, 3);
    ASSERT_TRUE(d3 && d3->isStereo());
    // A path number picks the host path, while the column is fixed: left is column 0 and right is
    // column 1. That separates host order from screen order.
    struct Case {
        const char *name;
        int leftPath;  // -1: a free column
        int rightPath;
        bool push;
    };
    const Case cases[] = {
        {"columns in host order, stored", 1, 2, false},
        {"columns in host order, pushed", 1, 2, true},
        {"columns against host order, stored", 2, 1, false},
        {"columns against host order, pushed", 2, 1, true},
        {"left half in a free column, pushed", -1, 2, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The host is reused, so the loop below wipes the modules, columns and labels that the
        // previous case left behind.
        HostCreatorData data = h->hostCreatorData();
        for (auto &p : data.paths) {
            p.moduleRepositories = ModuleCells(1, nullptr);
            p.creatorPathIndex = -1;
            p.label = QString();
        }
        const QString left = QStringLiteral("Left %1").arg(c.leftPath);
        const QString right = QStringLiteral("Right %1").arg(c.rightPath);
        if (c.leftPath >= 0) {
            // The right half gets the same module pointer further down. Just the column tells the
            // halves apart, so in the third case path 2 is the left one and "Left 2" must win over
            // path 1, which comes earlier in host order.
            data.paths[c.leftPath].moduleRepositories = {d3};
            data.paths[c.leftPath].creatorPathIndex = 0;
            data.paths[c.leftPath].label = left;
        }
        data.paths[c.rightPath].moduleRepositories = {d3};
        data.paths[c.rightPath].creatorPathIndex = 1;
        data.paths[c.rightPath].label = right;
        testing_support::runTask(h->updateCreatorData(data));
        // Has to follow the store: the host was shown the right column alone, so the module's
        // label is set to the left one here. The push must then write "Right 2" to the device
        // without putting it on the module.
        if (c.leftPath < 0)
            d3->updateStateData(d3->stateData().copyWith({.pathLabel = left}));
        if (c.push) {
            // Cleared so that the last prompt checked below comes from this push and not from an
            // earlier case.
            prompts.prompts.clear();
            testing_support::runTask(h->pushCurrentStateIntoHost(), std::chrono::seconds(20));
            ASSERT_FALSE(prompts.prompts.isEmpty());
            ASSERT_TRUE(prompts.prompts.last().message.endsWith(QStringLiteral("update is successful!")))
                << prompts.prompts.last().message.toStdString();
            // The right column's label still goes to its own port, path number plus one: path 2
            // writes input 3. Keeping the left label on the module must not cost the right port
            // its name.
            EXPECT_EQ(sim->inputName(c.rightPath + 1), right);
        }
        EXPECT_EQ(d3->stateData().pathLabel, left);
    }
}
