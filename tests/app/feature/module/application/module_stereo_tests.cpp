// Stereo rules, the switch to dual mono and back with its second-slot
// instance, one switch at a time, and the module dialog's helpers.
#include "module_sim_fixture.h"

#include "fakes/fake_module_repository.h"

#include "async/completer.h"
#include "feature/gang/domain/gang_type.h"
#include "feature/module/application/dialog_helper/adaptive_rive_size_calculator.h"
#include "feature/module/application/dialog_helper/default_stereo_resolver.h"
#include "feature/module/application/dialog_helper/side_chain_helper.h"
#include "feature/module/application/module_repository_absent.h"

#include <cmath>

namespace {

// Gives -1 when no board has the wanted part, so callers must check the result before they use it
// as an index.
int firstBoard(const RiveDataList &boards, MonoPart part)
{
    for (int i = 0; i < boards->size(); ++i)
        if ((*boards)[i].monoPart == part)
            return i;
    return -1;
}

// A missing control gives NaN, which compares unequal to every number. A polling condition then
// keeps waiting and an expectation fails, instead of matching by accident. The board index is not
// checked here, so it must be in range.
double controlValue(const RiveDataList &boards, int board, const QString &name)
{
    for (const auto &c : (*boards)[board].riveControls)
        if (c.name == name)
            return c.value;
    return std::nan("");
}

}  // namespace

// Runs a module against the simulator with the fixture in the host's role. The base fixture holds
// the first instance as module, while other holds the second-slot instance that hostSwitch creates
// and drops.
class ModuleStereoTest : public ModuleSimTest {
protected:
    // The second-slot instance is closed and released before the base teardown runs, since the
    // base class knows nothing of it. A test that ends while unlinked relies on this.
    void TearDown() override
    {
        if (other)
            testing_support::runTask(other->close(), std::chrono::seconds(5));
        other.reset();
        ModuleSimTest::TearDown();
    }

    // What the host does on a switch: creates the second-slot instance when
    // the module went dual mono, closes and drops it when it went stereo.
    QCoro::Task<void> hostSwitch(ModuleRepository &m, bool notifyUpdate)
    {
        // Counted before the branch, so a call that finds nothing to create or drop still shows up
        // in switchCalls.
        ++switchCalls;
        notifyUpdates << notifyUpdate;
        // Relies on the module already reporting its new state when it calls the host. With the
        // old state here, an unlink would take the closing branch and no second instance would
        // appear.
        if (!m.isStereo()) {
            auto created = co_await module->createOtherModuleInstance();
            // The cast is unchecked: it holds only as long as createOtherModuleInstance hands back
            // a ModuleRepositoryOnline.
            other = std::static_pointer_cast<ModuleRepositoryOnline>(created);
        } else if (other) {
            // The member is emptied before the wait, so code that runs during the close already
            // sees no second instance. The local pointer keeps the object alive until its close
            // has finished.
            auto dropped = other;
            other.reset();
            co_await dropped->close();
        }
    }

    // Builds a module whose switch callback is hostSwitch. The callback captures the fixture, so
    // the module must not switch after the fixture is gone.
    std::shared_ptr<ModuleRepositoryOnline> makeStereoModule(int slot)
    {
        // The device url gets portFor() - slot while the module's own port stays portFor(). For
        // slot 2 the two differ by 2, so a mix-up between port() and deviceUrl() would show.
        auto m = std::make_shared<ModuleRepositoryOnline>(
            m_address, DeviceUrl(m_address, portFor() - slot), [this](ModuleRepository &r, bool notify) { return hostSwitch(r, notify); },
            portFor(), nullptr, &riveManager, slot, QStringLiteral("sub"));
        return m;
    }

    std::shared_ptr<ModuleRepositoryOnline> other;
    int switchCalls = 0;
    // One entry per host call, in call order, holding the flag the module passed along.
    QList<bool> notifyUpdates;
};

// One row of port names with the answers expected before and after an unlink.
struct PortsCase {
    const char *what;
    QStringList ports;
    bool stereo;
    // Can stay true: with two left and two right names the module still reports stereo after
    // setIsStereo(false), though its monosCount becomes 2.
    bool stereoAfterUnlink;  // after setIsStereo(false)
    int monosCount;  // after setIsStereo(false)
    bool canSplit;
    bool canDualSideChain;
};

// Each row gets its own simulator and module, and goes from the answer given by the ports alone,
// through an unlink, to a forced link.
TEST_F(ModuleStereoTest, StereoRulesByPortNames)
{
    const QString u = QStringLiteral("unused");
    // The rows come in near pairs that differ in what decides the answer. Four left/right names
    // count whatever their case, but one right name is too few. Three "auxiliary" ports allow the
    // dual side chain and two do not. "insert" allows a split, while the row with "Insert" does
    // not.
    const QList<PortsCase> cases = {
        {"six, first four used", {"in", "out", "in2", "out2", u, u}, false, false, 0, false, false},
        {"six, positions 0 and 4 used", {"in", u, u, u, "out", u}, true, false, 2, false, false},
        {"six, first used at 4", {u, u, u, u, "in", "out"}, false, false, 0, false, false},
        {"four, two left two right, mixed case", {"Input LEFT", "output Left", "INPUT right", "Output RIGHT"}, true, true, 2, false, false},
        {"four, one right only", {"in left", "out left", "in right", "out"}, false, false, 0, false, false},
        {"insert", {"input", "output", "insert", u}, false, false, 0, true, false},
        {"three auxiliary", {"auxiliary", "auxiliary", "auxiliary", "output"}, false, false, 0, false, true},
        {"two auxiliary, Insert", {"auxiliary", "auxiliary", "Insert", "output"}, false, false, 0, false, false},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the simulator and module are created, so that no row shares an address with
        // another: the first row runs at addressFor(100), the second at addressFor(101).
        m_address = addressFor(100 + n++);
        auto config = channelConfig();
        config.portNames = c.ports;
        startSim(config);
        initModule();
        // Stops the test if the names did not arrive, as the checks below would then judge some
        // other set of ports.
        ASSERT_EQ(module->portNames(), c.ports);
        EXPECT_EQ(module->isStereo(), c.stereo);
        EXPECT_EQ(module->previousIsStereo(), c.stereo);  // nothing stored yet
        EXPECT_EQ(module->canSplit(), c.canSplit);
        EXPECT_EQ(module->canDualSideChain(), c.canDualSideChain);
        // True only where stereo survives the unlink. The left/right row gives true && true; the
        // row using positions 0 and 4 gives true && false, hence false.
        EXPECT_EQ(module->isSingleWidthDualChannel(), c.stereo && c.stereoAfterUnlink);

        testing_support::runTask(module->setIsStereo(false, false, false));
        EXPECT_EQ(module->isStereo(), c.stereoAfterUnlink);
        // Holds the state from before the call: the row using positions 0 and 4 has just gone from
        // true to false and reports true here.
        EXPECT_EQ(module->previousIsStereo(), c.stereo);
        EXPECT_EQ(module->monosCount(), c.monosCount);
        EXPECT_FALSE(module->isStereoSwitchInProgress());
        // The override wins over the ports rule.
        testing_support::runTask(module->setIsStereo(true, false, false));
        // Expected in every row, including those whose ports alone say mono, and a linked module
        // has no monos to count.
        EXPECT_TRUE(module->isStereo());
        EXPECT_EQ(module->monosCount(), 0);

        // The module is closed while its simulator is still there. Both are then dropped, so the
        // next row starts with neither.
        testing_support::runTask(module->close(), std::chrono::seconds(5));
        module.reset();
        sim.reset();
    }
}

// Takes one module through unlink, relink and a second unlink. Object 1002 carries the left gain
// and 1102 the right, so the commands and values seen on these two show which instance drives
// which channel.
TEST_F(ModuleStereoTest, DualMonoCreatesTheSecondSlotInstanceAndRelinkDropsIt)
{
    auto config = *morvi::sim::modulePreset(QStringLiteral("stereo"));
    config.serialNumber = QStringLiteral("SERIAL");
    startSim(config, {}, 2);
    // Made here and not by initModule(), because the module needs hostSwitch as its callback and a
    // slot of 2 for the slot checks below.
    module = makeStereoModule(2);
    testing_support::runTask(module->init(), std::chrono::seconds(15));
    ASSERT_TRUE(module->isStereo());
    // Taken before any switch and used only to find the two positions. Both instances keep the
    // same board order, so left and right stay valid indexes for module and other alike.
    const auto boards = module->riveData();
    const int left = firstBoard(boards, MonoPart::left);
    const int right = firstBoard(boards, MonoPart::right);
    ASSERT_GE(left, 0);
    ASSERT_GE(right, 0);
    // Starts on the right board so that the unlink has to move the selection: module must end on
    // left, and other must take over right.
    module->setSelectedRiveDatumIndex(right);
    ASSERT_EQ(sim->connections().size(), 1);

    QList<int> counts;
    // Listening starts before the first switch so its events are not missed. The list is declared
    // ahead of the listener that refers to it, and so outlives it.
    auto countListener = module->monosCountStream().listen([&](int c) { counts << c; });
    int stereoUpdates = 0;
    auto stereoListener = module->isStereoUpdateStream().listen([&](bool) { ++stereoUpdates; });

    // To dual mono.
    testing_support::runTask(module->setIsStereo(false), std::chrono::seconds(15));
    ASSERT_TRUE(other);
    EXPECT_EQ(switchCalls, 1);
    // A plain setIsStereo(false), with its other arguments left to their defaults, reaches the
    // host with the flag false.
    EXPECT_EQ(notifyUpdates, QList<bool>{false});
    EXPECT_EQ(module->monosCount(), 2);
    EXPECT_TRUE(ModuleRepositoryExtension::isUnlinked(*module));
    EXPECT_FALSE(ModuleRepositoryExtension::isSecondSlot(*module));
    EXPECT_EQ(module->serialNumber(), QStringLiteral("SERIAL"));
    EXPECT_EQ(module->selectedRiveDatumIndex(), left);
    EXPECT_EQ(other->id(), module->id());
    // The second half sits one slot after the first, 2 + 1 = 3, and still remembers slot 2 as its
    // origin.
    EXPECT_EQ(other->slotNumber(), 3);
    EXPECT_EQ(other->originalSlotNumber(), std::optional<int>(2));
    EXPECT_EQ(other->port(), module->port());
    EXPECT_EQ(other->deviceUrl(), module->deviceUrl());
    EXPECT_FALSE(other->isStereo());
    EXPECT_TRUE(ModuleRepositoryExtension::isUnlinked(*other));
    EXPECT_TRUE(ModuleRepositoryExtension::isSecondSlot(*other));
    // Both halves share one id, so the slot is added to the serial number to tell them apart.
    EXPECT_EQ(other->serialNumber(), QStringLiteral("SERIAL-3"));
    EXPECT_EQ(other->selectedRiveDatumIndex(), right);
    // Its own connection on the module's port.
    EXPECT_TRUE(testing_support::waitUntil([&] { return sim->connections().size() == 2; }, std::chrono::seconds(2)));
    // Polled, since the events may arrive after the switch task has finished. Exactly one count
    // and one stereo update are expected.
    EXPECT_TRUE(testing_support::waitUntil([&] { return counts == QList<int>{2} && stereoUpdates == 1; }, std::chrono::seconds(2)));

    // The records of the two halves.
    other->updateStateData(other->stateData().copyWith(
        {.chainedBusNumber = 3, .chainedBusColorValue = 0xFF112233, .secondChainedBusNumber = 4, .secondChainedBusColorValue = 7}));
    // The right half's record keeps only the second bus pair: 4 and 7 stay, while 3 and its colour
    // become 0. It is still marked as stereo, although other->isStereo() is false, because it
    // describes half of a stereo module.
    const auto rightRecord = other->presetModule();
    EXPECT_EQ(rightRecord.stereoPart, QStringLiteral("right"));
    EXPECT_TRUE(rightRecord.isStereo);
    EXPECT_EQ(rightRecord.slotNumber, 3);
    EXPECT_EQ(rightRecord.serialNumber, QStringLiteral("SERIAL-3"));
    EXPECT_EQ(rightRecord.chainedBusNumber, 0);
    EXPECT_EQ(rightRecord.chainedBusColorValue, 0);
    EXPECT_EQ(rightRecord.secondChainedBusNumber, 4);
    EXPECT_EQ(rightRecord.secondChainedBusColorValue, 7);
    EXPECT_EQ(module->presetModule().stereoPart, QStringLiteral("left"));

    // Each instance drives and follows its own channel.
    module->riveControlValueChanged(QStringLiteral("gain"), true, left, GangType::none, 5);
    other->riveControlValueChanged(QStringLiteral("gain"), true, right, GangType::none, -4);
    // Both commands must have arrived before last() is called below, since last() on an empty list
    // is undefined. The two values differ in size and sign, so a swapped channel cannot pass.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !commandsTo(1002, 5, 2).isEmpty() && !commandsTo(1102, 5, 2).isEmpty(); },
                                           std::chrono::seconds(3)));
    EXPECT_DOUBLE_EQ(float32Param(commandsTo(1002, 5, 2).last()), 5);
    EXPECT_DOUBLE_EQ(float32Param(commandsTo(1102, 5, 2).last()), -4);
    // The value -7 was sent by neither instance, so it can reach the right board only from the
    // device.
    sim->setValue(1102, morvi::sim::Value::ofNumber(-7));
    EXPECT_TRUE(testing_support::waitUntil([&] { return controlValue(other->riveData(), right, QStringLiteral("gain")) == -7; },
                                           std::chrono::seconds(3)));
    // The left board must still show its own 5 after the right channel has changed.
    EXPECT_TRUE(testing_support::waitUntil([&] { return controlValue(module->riveData(), left, QStringLiteral("gain")) == 5; },
                                           std::chrono::seconds(3)));

    // Back to stereo: the second connection goes, the shown values reach the right channel.
    const auto rightSetsBefore = commandsTo(1102, 5, 2).size();
    testing_support::runTask(module->setIsStereo(true), std::chrono::seconds(15));
    EXPECT_EQ(switchCalls, 2);
    EXPECT_FALSE(other);
    EXPECT_EQ(module->monosCount(), 0);
    // The module was dual mono just before this switch, so the previous state is now false.
    EXPECT_FALSE(module->previousIsStereo());
    EXPECT_FALSE(ModuleRepositoryExtension::isUnlinked(*module));
    EXPECT_TRUE(module->isStereo());
    EXPECT_EQ(module->selectedRiveDatumIndex(), left);
    EXPECT_TRUE(testing_support::waitUntil([&] { return sim->connections().size() == 1; }, std::chrono::seconds(3)));
    // Compared with the count taken before the relink, so the earlier command with -4 cannot
    // satisfy the wait.
    ASSERT_TRUE(testing_support::waitUntil([&] { return commandsTo(1102, 5, 2).size() > rightSetsBefore; }, std::chrono::seconds(3)));
    // The left board's shown 5 replaces the right channel's -7: on a relink the first instance's
    // values win.
    EXPECT_DOUBLE_EQ(float32Param(commandsTo(1102, 5, 2).last()), 5);
    // The whole history of counts: 2 from the unlink, then 0 from the relink, with no repeats
    // between.
    EXPECT_TRUE(testing_support::waitUntil([&] { return counts == QList<int>({2, 0}); }, std::chrono::seconds(2)));

    // Relinked, both boards follow the device again.
    sim->setValue(1102, morvi::sim::Value::ofNumber(-9));
    // The relink left 5 on both channels. Using -9 and 3 shows that each board follows its own
    // object and not a value copied from the other.
    sim->setValue(1002, morvi::sim::Value::ofNumber(3));
    EXPECT_TRUE(testing_support::waitUntil([&] { return controlValue(module->riveData(), right, QStringLiteral("gain")) == -9; },
                                           std::chrono::seconds(3)))
        << controlValue(module->riveData(), right, QStringLiteral("gain"));
    EXPECT_TRUE(testing_support::waitUntil([&] { return controlValue(module->riveData(), left, QStringLiteral("gain")) == 3; },
                                           std::chrono::seconds(3)))
        << controlValue(module->riveData(), left, QStringLiteral("gain"));
    // So does the list the boards on show draw.
    EXPECT_TRUE(testing_support::waitUntil(
        [&] { return controlValue(module->dataRepository()->riveDataUi(), right, QStringLiteral("gain")) == -9; }, std::chrono::seconds(3)))
        << controlValue(module->dataRepository()->riveDataUi(), right, QStringLiteral("gain")) << " unconfirmed "
        << module->getUnconfirmedControlValuesCount(1102);
    // Read without polling, so it depends on the waits above having seen both device values
    // arrive.
    EXPECT_EQ(controlValue(module->dataRepository()->riveDataUi(), left, QStringLiteral("gain")), 3);

    // Unlinked once more: the new second-slot instance follows its channel.
    testing_support::runTask(module->setIsStereo(false), std::chrono::seconds(15));
    ASSERT_TRUE(other);
    // Its subscriptions go out in the background: a change before them is not seen.
    auto subscribedTo1102 = [&](int connection) {
        for (const auto &sub : sim->subscriptions(connection))
            if (sub.emitter == 1102)
                return true;
        return false;
    };
    // Both connections must have subscribed before the value changes. The size is tested first,
    // which keeps the two index accesses in range.
    ASSERT_TRUE(testing_support::waitUntil(
        [&] {
            const auto connections = sim->connections();
            return connections.size() == 2 && subscribedTo1102(connections[0]) && subscribedTo1102(connections[1]);
        },
        std::chrono::seconds(3)));
    sim->setValue(1102, morvi::sim::Value::ofNumber(-11));
    EXPECT_TRUE(testing_support::waitUntil(
        [&] { return controlValue(other->dataRepository()->riveDataUi(), right, QStringLiteral("gain")) == -11; }, std::chrono::seconds(3)))
        << controlValue(other->dataRepository()->riveDataUi(), right, QStringLiteral("gain"));
}

// Without a connection: boards given, the host's part held open by the test.
class ModuleStereoSwitchOrderTest : public ::testing::Test {
protected:
    // Counts the call and then waits at its gate. The module parameter stays unnamed and unused
    // because one test destroys the module while this call is suspended, after which the reference
    // would dangle.
    QCoro::Task<void> hostSwitch(ModuleRepository &, bool)
    {
        ++calls;
        ++inFlight;
        // A peak above 1 would mean that two switches were inside the host at the same time.
        maxInFlight = std::max(maxInFlight, inFlight);
        // The first call takes gate 0, the second gate 1. The local copy shares its state with the
        // listed completer, so the wait survives a replacement of the list.
        auto gate = gates.value(calls - 1);
        co_await gate;
        --inFlight;
    }

    // Gives an uninitialised module one left and one right board, at positions 0 and 1, which is
    // enough for the selection to move between them.
    std::shared_ptr<ModuleRepositoryOnline> make()
    {
        RiveDatum l;
        l.monoPart = MonoPart::left;
        RiveDatum r;
        r.monoPart = MonoPart::right;
        r.index = 1;
        auto boards = std::make_shared<const QList<RiveDatum>>(QList<RiveDatum>{l, r});
        return std::make_shared<ModuleRepositoryOnline>(
            QStringLiteral("127.0.0.1"), DeviceUrl(QStringLiteral("127.0.0.1"), 1),
            [this](ModuleRepository &m, bool n) { return hostSwitch(m, n); }, 2, nullptr, nullptr, 1, QStringLiteral("sub"),
            ModuleRepositoryOnline::Options{.riveData = boards});
    }

    // Starts a task and returns at once, so a test can look at the module while the switch is
    // still held. The outcome is shared, and is filled in when the task ends.
    template<typename T = void>
    static std::shared_ptr<testing_support::TaskOutcome<T>> start(QCoro::Task<T> task)
    {
        auto out = std::make_shared<testing_support::TaskOutcome<T>>();
        testing_support::awaitInto(std::move(task), out);
        return out;
    }

    QList<morvi::Completer<void>> gates{morvi::Completer<void>(), morvi::Completer<void>(), morvi::Completer<void>()};
    int calls = 0;
    int inFlight = 0;
    int maxInFlight = 0;
};

// Starts two switches back to back with the host held in the first. The second must wait, and
// calls the host only if it asks for a different state.
TEST_F(ModuleStereoSwitchOrderTest, ASecondSwitchWaitsAndARepeatIsFoldedIn)
{
    struct Case {
        const char *what;
        bool first;
        bool second;
        int hostCalls;
        bool stereoAfter;
    };
    // A repeat costs no second host call, so false then false gives 1, while false then true gives
    // 2. In the last row the first relink still calls the host, although it unlinks nothing.
    const QList<Case> cases = {
        {"the same value twice", false, false, 1, false},
        {"unlink then relink", false, true, 2, true},
        {"relink twice", true, true, 1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        calls = 0;
        maxInFlight = 0;
        // Gates completed in the previous row would let this row's host calls pass straight
        // through, and nothing would be held.
        gates = {morvi::Completer<void>(), morvi::Completer<void>(), morvi::Completer<void>()};
        auto m = make();
        auto a = start(m->setIsStereo(c.first));
        EXPECT_TRUE(m->isStereoSwitchInProgress());
        auto b = start(m->setIsStereo(c.second));
        // Gives the second switch time to break in if it were going to; checking at once would
        // prove little.
        testing_support::spin(std::chrono::milliseconds(20));
        EXPECT_EQ(calls, 1);  // the second waits
        EXPECT_FALSE(b->done);
        gates[0].complete();
        // Opened ahead of time so that a second host call does not block. In the rows where the
        // repeat is folded in, nobody waits on it.
        gates[1].complete();
        ASSERT_TRUE(testing_support::waitUntil([&] { return a->done && b->done; }, std::chrono::seconds(2)));
        EXPECT_FALSE(a->error);
        EXPECT_FALSE(b->error);
        EXPECT_EQ(calls, c.hostCalls);
        EXPECT_EQ(maxInFlight, 1);
        EXPECT_EQ(m->isStereo(), c.stereoAfter);
        EXPECT_FALSE(m->isStereoSwitchInProgress());
    }
}

TEST_F(ModuleStereoSwitchOrderTest, AClosedOrDestroyedModuleIsNotTouchedWhenTheSwitchResumes)
{
    struct Case {
        const char *what;
        bool close;
        int selectedAfter;  // the shown board; the switch to stereo would show board 0
    };
    // Board 1 is selected before the switch. An open module ends on board 0 when the switch
    // completes, while a closed one must stay on 1.
    for (const auto &c : QList<Case>{{"open", false, 0}, {"closed", true, 1}}) {
        SCOPED_TRACE(c.what);
        calls = 0;
        gates = {morvi::Completer<void>(), morvi::Completer<void>(), morvi::Completer<void>()};
        auto m = make();
        m->setSelectedRiveDatumIndex(1);
        auto a = start(m->setIsStereo(true));
        // Closes the module while the host call is still suspended, so the switch resumes into a
        // closed module.
        if (c.close)
            testing_support::runTask(m->close());
        gates[0].complete();
        ASSERT_TRUE(testing_support::waitUntil([&] { return a->done; }, std::chrono::seconds(2)));
        EXPECT_FALSE(a->error);
        EXPECT_EQ(m->selectedRiveDatumIndex(), c.selectedAfter);
        EXPECT_FALSE(m->isStereoSwitchInProgress());
    }

    // Gone altogether: the switch unwinds without resuming into it, and so
    // does a call that was waiting for it.
    calls = 0;
    gates = {morvi::Completer<void>(), morvi::Completer<void>(), morvi::Completer<void>()};
    auto m = make();
    auto a = start(m->setIsStereo(true));
    auto b = start(m->setIsStereo(false));
    // Drops the test's only pointer while one switch is in the host and the other is queued.
    // Neither task may keep the module alive or touch it afterwards.
    m.reset();
    gates[0].complete();
    ASSERT_TRUE(testing_support::waitUntil([&] { return a->done && b->done; }, std::chrono::seconds(2)));
    // The queued unlink never reached the host.
    EXPECT_EQ(calls, 1);
    // Must hold before the rethrow, because rethrowing a null exception pointer is undefined.
    ASSERT_TRUE(a->error);
    EXPECT_THROW(std::rethrow_exception(a->error), morvi::OwnerClosed);
    ASSERT_TRUE(b->error);
    EXPECT_THROW(std::rethrow_exception(b->error), morvi::OwnerClosed);
}

TEST(AdaptiveRiveSizeCalculatorTest, BoardSizeByScreenWidth)
{
    struct Case {
        double screen, width, height;
    };
    const PlatformAdaptiveRiveSizeCalculator calculator;
    // The height follows the width at 526/843, so a width of 800 gives 800 * 526 / 843 = 499.17.
    // The rows sit on both sides of each change of rule: 1512 still gives 843 but 1513 gives
    // 843.558, and 900 and 899 both give 720. At 600 the board, 612 wide, is wider than the
    // screen.
    for (const auto &c : QList<Case>{{1600, 892.064, 556.615},
                                     {1513, 843.558, 526.355},
                                     {1512, 843, 526.0},
                                     {1200, 843, 526.0},
                                     {1100, 843, 526.0},
                                     {1099, 843, 526.0},
                                     {1000, 800, 499.17},
                                     {900, 720, 449.25},
                                     {899, 720, 449.25},
                                     {700, 630, 393.1},
                                     {600, 612, 381.87}}) {
        SCOPED_TRACE(c.screen);
        const auto size = calculator.calculate(c.screen);
        EXPECT_NEAR(size.width(), c.width, 0.001);
        EXPECT_NEAR(size.height(), c.height, 0.01);
    }
}

namespace {
// Records the control changes a preset makes; boards as given.
class RecordingModule : public FakeModuleRepository {
public:
    using FakeModuleRepository::FakeModuleRepository;
    // The defaulted comparison lets whole lists of changes be checked at once, order included.
    struct Change {
        QString name;
        bool suppress;
        int board;
        double value;
        bool operator==(const Change &) const = default;
    };
    RiveDataList boards = std::make_shared<const QList<RiveDatum>>();
    QList<Change> changes;
    RiveDataList riveData() const override { return boards; }
    // Only records the call and leaves the boards as they were, so one change cannot affect the
    // next. The gang type is not kept.
    void riveControlValueChanged(const QString &name, bool suppress, int board, GangType, double value) override
    {
        changes << Change{name, suppress, board, value};
    }
};

// Builds a board with a single control, so a recorded change can be traced to one board by its
// index.
RiveDatum presetBoard(MonoPart part, const QString &name, double value)
{
    RiveDatum d;
    d.monoPart = part;
    RiveControl c;
    c.name = name;
    c.value = value;
    d.riveControls = {c};
    return d;
}
}  // namespace

// A preset reaches the same-named controls of this instance's own boards:
// the second-slot instance of an unlinked module takes its right boards'
// values from the stored boards at the same positions.
TEST(PresetOnAnInstance, ValuesReachTheSameNamedControlsOfItsOwnBoards)
{
    using Change = RecordingModule::Change;
    // Left gain is at position 0, right gain at 1 and left mode at 2. The second-slot instance
    // therefore owns position 1 alone.
    const QList<RiveDatum> moduleBoards{presetBoard(MonoPart::left, "gain", 0), presetBoard(MonoPart::right, "gain", 0),
                                        presetBoard(MonoPart::left, "mode", 0)};
    // Every board is marked left, even the one at position 1, so only its position can tell that
    // 0.4 belongs to the right gain.
    const QList<RiveDatum> fromFile{presetBoard(MonoPart::left, "gain", 0.7), presetBoard(MonoPart::left, "gain", 0.4),
                                    presetBoard(MonoPart::left, "mode", 0.2)};
    QList<RiveDatum> interleaved = fromFile;
    interleaved[1].monoPart = MonoPart::right;
    const struct {
        const char *name;
        int slot;
        QList<RiveDatum> preset;
        QList<Change> expected;
    } cases[] = {
        {"own slot, preset from a file", 2, fromFile, {{"gain", true, 0, 0.7}, {"gain", true, 1, 0.4}, {"mode", true, 2, 0.2}}},
        {"second slot, preset from a file", 3, fromFile, {{"gain", true, 1, 0.4}}},
        {"second slot, interleaved preset", 3, interleaved, {{"gain", true, 1, 0.4}}},
    };
    for (const auto &c : cases) {
        RecordingModule m(1, c.slot);
        // Slot 3 with an original slot of 2 makes the second-slot instance; slot 2 with the same
        // origin is the module in its own slot, which takes all three values.
        m.m_originalSlot = 2;
        m.boards = std::make_shared<const QList<RiveDatum>>(moduleBoards);
        ModuleRepositoryExtension::externalRiveDataApplied(m, c.preset);
        EXPECT_EQ(m.changes, c.expected) << c.name;
    }
}

// A stand-in asked to link or unlink keeps its module's shape and fails no
// caller: the module is not there to switch.
TEST(StandInStereoTest, ALinkOrAnUnlinkChangesNothingAndThrowsNot)
{
    struct Case {
        const char *name;
        bool stereo;
        bool previousStereo;
        bool asked;
    };
    const Case cases[] = {
        {"linked, asked to unlink", true, true, false},
        {"unlinked, asked to link", false, true, true},
        {"mono, asked to link", false, false, true},
        {"linked, asked to link", true, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto live = FakeModuleRepository::make(7, 3);
        live->m_stereo = c.stereo;
        live->m_previousStereo = c.previousStereo;
        const auto standIn = ModuleRepositoryAbsent::of(*live);
        int published = 0;
        auto sub = standIn->isStereoUpdateStream().listen([&](bool) { ++published; });
        EXPECT_NO_THROW(testing_support::runTask(standIn->setIsStereo(c.asked), std::chrono::seconds(5)));
        // Asked again with explicit arguments, so both the default and the explicit form of the
        // call must leave the state alone.
        EXPECT_NO_THROW(testing_support::runTask(standIn->setIsStereo(c.asked, false, false), std::chrono::seconds(5)));
        EXPECT_EQ(standIn->isStereo(), c.stereo);
        EXPECT_EQ(standIn->previousIsStereo(), c.previousStereo);
        EXPECT_EQ(standIn->monosCount(), live->monosCount());
        // Not even an update that repeats the old state may be published.
        EXPECT_EQ(published, 0);
    }
}
