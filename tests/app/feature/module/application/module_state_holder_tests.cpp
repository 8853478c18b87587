/*
 * Tests the three blocs that hold a module's state for the user interface: general data, Rive
 * boards, and comparison with a saved preset. Each test prepares a fake repository, builds a bloc
 * on it, then adds events or feeds the repository's streams, and checks the bloc's state and the
 * calls the fake recorded. Events and streams are handled later by the event loop, so a test must
 * let it run before it looks, while the first state is there as soon as the bloc is built. What is
 * kept in the repository, such as the baseline, outlives a bloc; the rest of the state does not.
 */
#include "fake_module_data_repository.h"
#include "fakes/fake_module_repository.h"

#include "core/log/log_capture.h"
#include "feature/gang/domain/gang_type.h"
#include "core/services/artboard_tab/artboard_tab_service.h"
#include "feature/module/application/module_bloc.h"
#include "feature/module/application/module_compare_bloc.h"
#include "feature/module/application/module_rive_bloc.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using testing_support::spin;
using testing_support::waitUntil;

namespace {
// Lets the event loop run for 20 ms. This suits checks that nothing happened, where there is no
// condition to wait for; waitUntil fits where a change is expected.
void settle()
{
    spin(std::chrono::milliseconds(20));
}

template<typename B>
struct Closer {
    B &b;
    ~Closer() { b.close(); }
};
}  // namespace

// ---- ModuleBloc ----

TEST(ModuleBlocTest, FirstStateFromRepositoryAndStreamsFollow)
{
    // The fake is filled before the bloc is built, because the first state is read during
    // construction and no event loop runs before the first checks.
    auto m = FakeModuleRepository::make(1, 3);
    m->m_state.pathLabel = QStringLiteral("Vox");
    m->m_state.chainedBusNumber = 2;
    m->m_monos = 1;
    m->m_stereo = true;
    ModuleBloc bloc(m);
    EXPECT_EQ(bloc.state().pathLabel, QStringLiteral("Vox"));
    EXPECT_EQ(bloc.state().chainedBusNumber, 2);
    EXPECT_EQ(bloc.state().monosCount, 1);
    EXPECT_TRUE(bloc.state().isStereo);

    auto d = m->m_state;
    d.pathLabel = QStringLiteral("Bass");
    d.isLoadedInCreator = true;
    d.hostIndex = 4;
    // These flags are not part of the state data. They have to be set before updateStateData,
    // because the bloc asks the repository for them when the data arrives.
    m->m_stereo = false;
    m->m_previousStereo = true;
    m->updateStateData(d);
    m->monosCountStream().add(2);
    // The label and the count come on two separate streams, so the wait has to cover both.
    ASSERT_TRUE(waitUntil([&] { return bloc.state().monosCount == 2 && bloc.state().pathLabel == QStringLiteral("Bass"); }));
    EXPECT_TRUE(bloc.state().isLoadedInCreator);
    EXPECT_FALSE(bloc.state().isStereo);  // read again with the data
    EXPECT_TRUE(bloc.state().isUnlinked);
    bloc.close();
}

// Four channel names with left and right pairs look like stereo, but the single-width flag wins.
TEST(ModuleBlocTest, SingleWidthDualChannelIsNotStereo)
{
    auto m = FakeModuleRepository::make(
        1, 3, {QStringLiteral("in left"), QStringLiteral("in right"), QStringLiteral("out left"), QStringLiteral("out right")});
    m->m_singleWidthDual = true;
    ModuleBloc bloc(m);
    EXPECT_FALSE(bloc.state().isStereo);
    bloc.close();
}

TEST(ModuleBlocTest, SideChainPickChangesOnlyTheGivenPair)
{
    struct Case {
        const char *name;
        ModuleChainedBusNumberUpdated event;
        int first, second;
        // Colours need 64 bits: 0xFF00FF00 is 4278255360, above the largest 32-bit signed value.
        qint64 firstColor, secondColor;
    };
    // Each event sets one pair and leaves the other unset, and unset means "keep". After the first
    // event bus 1 has become 5, while the second pair still holds 2 and its blue.
    auto firstPair = [] {
        ModuleChainedBusNumberUpdated e;
        e.chainedBusNumber = 5;
        e.chainedBusColorValue = 0xFF00FF00;
        return e;
    };
    auto secondPair = [] {
        ModuleChainedBusNumberUpdated e;
        e.secondChainedBusNumber = 6;
        e.secondChainedBusColorValue = 0xFFFF0000;
        return e;
    };
    const Case cases[] = {
        {"first", firstPair(), 5, 2, 0xFF00FF00, 0xFF0000FF},
        {"second", secondPair(), 1, 6, 0xFF111111, 0xFFFF0000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto m = FakeModuleRepository::make(1, 3);
        m->m_state.chainedBusNumber = 1;
        m->m_state.chainedBusColorValue = 0xFF111111;
        m->m_state.secondChainedBusNumber = 2;
        m->m_state.secondChainedBusColorValue = 0xFF0000FF;
        ModuleBloc bloc(m);
        bloc.add(c.event);
        settle();
        EXPECT_EQ(bloc.state().chainedBusNumber, c.first);
        EXPECT_EQ(bloc.state().secondChainedBusNumber, c.second);
        EXPECT_EQ(bloc.state().chainedBusColorValue, c.firstColor);
        EXPECT_EQ(bloc.state().secondChainedBusColorValue, c.secondColor);
        EXPECT_EQ(m->stateUpdates, 0);  // the module itself is not touched
        bloc.close();
    }
}

// The one check for zero states covers two updates: equal data, and data that differs only in
// hostIndex. After close, a new label must not arrive, so the state keeps its empty one.
TEST(ModuleBlocTest, EqualStateDataEmitsNothingAndCloseStopsListening)
{
    auto m = FakeModuleRepository::make(1, 3);
    ModuleBloc bloc(m);
    int states = 0;
    auto sub = bloc.listen([&](const ModuleState &) { ++states; });
    m->updateStateData(m->m_state);  // hostIndex only would differ: not carried
    auto d = m->m_state;
    d.hostIndex = 7;
    m->updateStateData(d);
    settle();
    EXPECT_EQ(states, 0);
    bloc.close();
    d.pathLabel = QStringLiteral("late");
    m->updateStateData(d);
    settle();
    EXPECT_EQ(bloc.state().pathLabel, QString());
}

// ---- ModuleRiveBloc ----

class ModuleRiveBlocTest : public ::testing::Test {
protected:
    // Boards 0 and 2 are the left and right half of one pair and share "gain"; board 1 is a left
    // board with no right counterpart. The control tests below depend on exactly this order.
    std::shared_ptr<FakeModuleRepository> stereoModule()
    {
        auto m = FakeModuleRepository::make(7, 3);
        m->m_stereo = true;
        m->setBoards({testBoard(0, MonoPart::left, {testControl("gain", 10), testControl("mute", 1, ControlType::switchControl)}),
                      testBoard(1, MonoPart::left, {testControl("eq", 0)}, QStringLiteral("EQ")),
                      testBoard(2, MonoPart::right, {testControl("gain", 10)})});
        m->m_data = &data;
        return m;
    }
    // The fake module keeps a plain pointer to this object, which works because a test's local
    // modules and blocs are gone before the fixture is.
    FakeModuleDataRepository data;
};

// The UI list is seeded during construction, hence one set before the event loop has run. It has
// equal content but is another object, so a change meant for the UI cannot alter the repository's
// boards.
TEST_F(ModuleRiveBlocTest, FirstStateAndSeededUiCopy)
{
    auto m = stereoModule();
    m->setSelectedRiveDatumIndex(1);
    ModuleRiveBloc bloc(m);
    EXPECT_EQ(bloc.state().selectedRiveDatumIndex, 1);
    EXPECT_FALSE(bloc.state().isSecondSlot);
    EXPECT_EQ(data.uiSets, 1);
    settle();
    EXPECT_EQ(*data.riveDataUi(), *m->riveData());
    EXPECT_NE(data.riveDataUi(), m->riveData());  // a copy
    EXPECT_EQ(bloc.state().boards(), *m->riveData());
    bloc.close();
}

// The shown board is written first, then its counterpart, and the order is compared too: with
// board 2 selected the calls go to 2, then 0. Unlinked halves are on their own, so only the shown
// one moves, and "eq" on board 1 has no partner to move. The calls are not suppressed, since they
// stand for a user's change.
TEST_F(ModuleRiveBlocTest, ControlChangeRoad)
{
    struct Case {
        const char *name;
        bool unlinked;
        int selected;
        QString control;
        QList<int> targets;
    };
    const Case cases[] = {
        {"stereo: both halves", false, 0, "gain", {0, 2}},
        {"unlinked: only the shown half", true, 0, "gain", {0}},
        {"no counterpart", false, 1, "eq", {1}},
        {"right board moves the first left", false, 2, "gain", {2, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto m = stereoModule();
        // Unlinked is not a flag of its own: it is a module that is not stereo now but was before.
        if (c.unlinked) {
            m->m_stereo = false;
            m->m_previousStereo = true;
        }
        m->setSelectedRiveDatumIndex(c.selected);
        ModuleRiveBloc bloc(m);
        bloc.add(ModuleRiveControlValueChanged(c.control, 42));
        settle();
        QList<int> got;
        for (const auto &call : m->controlCalls) {
            EXPECT_FALSE(call.suppress);
            EXPECT_EQ(call.value, 42);
            got << call.riveDatumIndex;
        }
        EXPECT_EQ(got, c.targets);
        bloc.close();
    }
}

// With three boards, 2 is the last valid index. For 3 and -1 a warning is logged, and both the
// repository and the bloc stay at 0.
TEST_F(ModuleRiveBlocTest, SelectedIndexTable)
{
    struct Case {
        int index;
        bool accepted;
    };
    const Case cases[] = {{1, true}, {2, true}, {3, false}, {-1, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        // A new capture per row, so that a warning from one index is not counted for another.
        LogCapture log;
        auto m = stereoModule();
        ModuleRiveBloc bloc(m);
        bloc.add(ModuleRiveSelectedRiveDatumIndexChanged(c.index));
        settle();
        EXPECT_EQ(m->selectedRiveDatumIndex(), c.accepted ? c.index : 0);
        EXPECT_EQ(bloc.state().selectedRiveDatumIndex, c.accepted ? c.index : 0);
        EXPECT_EQ(log.contains(QStringLiteral("Invalid Rive Datum index: %1").arg(c.index), LogLevel::warning), !c.accepted);
        bloc.close();
    }
}

TEST_F(ModuleRiveBlocTest, SavedTabRestoredUnderModuleKey)
{
    // Two boards: a saved 2 is out of range, a saved 1 selects the second.
    struct Case {
        int saved;
        int expected;
        bool warned;
    };
    const Case cases[] = {{2, 0, true}, {1, 1, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.saved);
        LogCapture log;
        auto m = FakeModuleRepository::make(8, 2);
        // Saved tabs are kept by serial number outside the module, so each row uses its own number
        // and does not see the other's tab.
        m->m_serial = QStringLiteral("TAB-%1").arg(c.saved);
        m->setBoards({testBoard(0, MonoPart::left, {}), testBoard(1, MonoPart::left, {})});
        // Saved before the bloc is built, because the bloc restores the tab when it starts.
        ArtboardTabService::setTabIndex(c.saved, m->serialNumber());
        ModuleRiveBloc bloc(m);
        settle();
        EXPECT_EQ(bloc.state().selectedRiveDatumIndex, c.expected);
        EXPECT_EQ(m->selectedRiveDatumIndex(), c.expected);
        EXPECT_EQ(log.contains(QStringLiteral("Invalid Rive Datum index: 2"), LogLevel::warning), c.warned);
        bloc.close();
    }
}

// Slot 4 with original slot 3 does not make a second slot while the module is stereo. It becomes
// one only when the halves are unlinked.
TEST_F(ModuleRiveBlocTest, StereoSignalSetsUnlinkAndSecondSlot)
{
    auto m = stereoModule();
    m->m_slot = 4;
    m->m_originalSlot = 3;
    ModuleRiveBloc bloc(m);
    EXPECT_FALSE(bloc.state().isSecondSlot);
    m->m_stereo = false;
    m->m_previousStereo = true;
    // The signal carries just the new stereo value. That the module was stereo before has to come
    // from the repository, so the flags are set first.
    m->isStereoUpdateStream().add(false);
    ASSERT_TRUE(waitUntil([&] { return bloc.state().isSecondSlot; }));
    EXPECT_TRUE(bloc.state().isUnlinked);
    EXPECT_EQ(ModuleRiveBloc::tabKey(*m), m->serialNumber());
    // This goes to the repository directly and not through an event, so no waiting is needed;
    // nullopt clears the selection.
    bloc.setSelectedOno(12);
    EXPECT_EQ(m->selectedObjectNumber, 12);
    bloc.setSelectedOno(std::nullopt);
    EXPECT_FALSE(m->selectedObjectNumber.has_value());
    bloc.close();
}

TEST_F(ModuleRiveBlocTest, UiBoardListReachesState)
{
    auto m = stereoModule();
    ModuleRiveBloc bloc(m);
    // Lets the seeding of the UI list finish first, so that it cannot overwrite or be mistaken for
    // the change made below.
    settle();
    auto changed = *m->riveData();
    changed[0].riveControls[0].value = 77;
    data.setRiveDataUi(changed);
    ASSERT_TRUE(waitUntil([&] { return bloc.state().boards()[0].riveControls[0].value == 77; }));
    bloc.close();
}

// ---- ModuleCompareBloc ----

class ModuleCompareTest : public ::testing::Test {
protected:
    // These values are the reference for the compare tests: gain 10 and level 20 on board 0, with
    // the keys "0::gain" and "0::level".
    void SetUp() override
    {
        m = FakeModuleRepository::make(9, 1);
        m->setBoards({testBoard(0, MonoPart::left, {testControl("gain", 10), testControl("level", 20)})});
    }
    ModulePreset presetOf(const QList<RiveDatum> &boards)
    {
        ModulePreset p;
        p.fileName = QStringLiteral("Warm");
        p.controlData = boards;
        return p;
    }
    // The false is the suppress flag, which makes this a change the bloc gets to see. Tests that
    // pass true change a value behind its back.
    void userTurns(double value)
    {
        m->riveControlValueChanged(QStringLiteral("gain"), false, 0, GangType::none, value);
        settle();
    }
    std::shared_ptr<FakeModuleRepository> m;
};

// Without a baseline there is nothing to compare with, so neither a changed value nor a toggle may
// leave the disabled status or write to the module.
TEST_F(ModuleCompareTest, NoBaselineStaysDisabled)
{
    ModuleCompareBloc bloc(m);
    EXPECT_EQ(bloc.state().status, ModuleCompareStatus::disabled);
    userTurns(30);
    bloc.add(ModuleCompareToggled());
    settle();
    EXPECT_EQ(bloc.state().status, ModuleCompareStatus::disabled);
    EXPECT_EQ(m->controlCalls.size(), 1);  // only the user's own change
    bloc.close();
}

// Follows gain through a full round. Saving at 10 leaves compare disabled, as nothing differs;
// turning to 30 enables it. The first toggle keeps 30 aside and writes 10, the second writes 30
// back and forgets the kept values.
TEST_F(ModuleCompareTest, SaveTurnToggleToggle)
{
    ModuleCompareBloc bloc(m);
    bloc.add(ModuleComparePresetBaselineUpdated(presetOf(*m->riveData())));
    settle();
    EXPECT_EQ(bloc.state().status, ModuleCompareStatus::disabled);
    EXPECT_EQ(m->compareBaselineControlValues().size(), 1);

    userTurns(30);
    EXPECT_EQ(bloc.state().status, ModuleCompareStatus::enabled);

    bloc.add(ModuleCompareToggled());
    settle();
    EXPECT_EQ(bloc.state().status, ModuleCompareStatus::active);
    EXPECT_EQ(m->controlValue(0, "gain"), 10);
    // The bloc's own writes must be suppressed. Otherwise they would come back as manual changes,
    // and a manual change ends the active status, as the next test shows.
    EXPECT_TRUE(m->controlCalls.last().suppress);
    EXPECT_FALSE(bloc.state().isProcessingToggle);

    bloc.add(ModuleCompareToggled());
    settle();
    EXPECT_EQ(bloc.state().status, ModuleCompareStatus::enabled);
    EXPECT_EQ(m->controlValue(0, "gain"), 30);
    EXPECT_TRUE(bloc.state().previousControlValues.isEmpty());
    bloc.close();
}

// A manual change during the active status makes the shown values the new working ones. Level goes
// to 55 while gain stands at the baseline's 10, so the next toggle keeps 55 and 10; the 30 from
// before the first toggle is gone. It then writes the baseline's level 20.
TEST_F(ModuleCompareTest, ManualChangeWhileActiveEnablesAndNextToggleCapturesAfresh)
{
    ModuleCompareBloc bloc(m);
    bloc.add(ModuleComparePresetBaselineUpdated(presetOf(*m->riveData())));
    settle();
    userTurns(30);
    bloc.add(ModuleCompareToggled());
    settle();
    ASSERT_EQ(bloc.state().status, ModuleCompareStatus::active);
    m->riveControlValueChanged(QStringLiteral("level"), false, 0, GangType::none, 55);
    settle();
    EXPECT_EQ(bloc.state().status, ModuleCompareStatus::enabled);
    bloc.add(ModuleCompareToggled());
    settle();
    EXPECT_EQ(bloc.state().status, ModuleCompareStatus::active);
    EXPECT_EQ(bloc.state().previousControlValues.value("0::level"), 55);
    EXPECT_EQ(bloc.state().previousControlValues.value("0::gain"), 10);
    EXPECT_EQ(m->controlValue(0, "level"), 20);
    bloc.close();
}

// The status is worked out when the bloc is built, here with gain at 11 against 10. The silent
// change back leaves it outdated, so the toggle has to compare again: it finds equal values,
// disables itself and writes nothing.
TEST_F(ModuleCompareTest, ToggleWithEqualValuesDisablesAndSendsNothing)
{
    m->setCompareBaselineControlValues(*m->riveData());
    m->riveControlValueChanged(QStringLiteral("gain"), true, 0, GangType::none, 11);
    ModuleCompareBloc bloc(m);
    EXPECT_EQ(bloc.state().status, ModuleCompareStatus::enabled);  // values differ at start
    m->riveControlValueChanged(QStringLiteral("gain"), true, 0, GangType::none, 10);  // back, unseen
    // Counted after the two prepared changes, so that only calls made by the toggle would show.
    const auto calls = m->controlCalls.size();
    bloc.add(ModuleCompareToggled());
    settle();
    EXPECT_EQ(bloc.state().status, ModuleCompareStatus::disabled);
    EXPECT_EQ(m->controlCalls.size(), calls);
    bloc.close();
}

// The baseline is kept in the repository, so a second bloc starts from it: disabled while gain is
// still 10, enabled once it is 31. Values kept aside by a toggle belong to one bloc, so the new
// one has none.
TEST_F(ModuleCompareTest, NewDialogStartsFromStoredBaseline)
{
    {
        ModuleCompareBloc first(m);
        first.add(ModuleComparePresetBaselineUpdated(presetOf(*m->riveData())));
        settle();
        first.close();
    }
    ModuleCompareBloc equal(m);
    EXPECT_EQ(equal.state().status, ModuleCompareStatus::disabled);
    equal.close();
    userTurns(31);
    ModuleCompareBloc differs(m);
    EXPECT_EQ(differs.state().status, ModuleCompareStatus::enabled);
    EXPECT_TRUE(differs.state().previousControlValues.isEmpty());
    differs.close();
}

// Slot 4 with original slot 3 owns the right boards. Keys count only the own part's boards, so the
// boards at positions 1 and 3 become 0 and 1, which gives "0::g" as 2 and "1::h" as 4.
TEST(ModuleCompareHelperTest, SecondSlotKeepsRightBoardsAndNumbersByOwnPart)
{
    auto m = FakeModuleRepository::make(9, 4);
    m->m_originalSlot = 3;
    // Interleaved: left, right, left, right.
    m->setBoards({testBoard(0, MonoPart::left, {testControl("g", 1)}), testBoard(1, MonoPart::right, {testControl("g", 2)}),
                  testBoard(2, MonoPart::left, {testControl("h", 3)}), testBoard(3, MonoPart::right, {testControl("h", 4)})});
    ModuleCompareControlValuesHelper helper(m);
    EXPECT_EQ(helper.ownPart(), MonoPart::right);
    const auto filtered = helper.filterPresetControlData(*m->riveData());
    ASSERT_EQ(filtered.size(), 2);
    const auto map = ModuleCompareControlValuesHelper::createControlValuesMapFromPresetData(filtered);
    EXPECT_EQ(map, (ControlValuesMap{{"0::g", 2}, {"1::h", 4}}));
    // The old entry shows that capturing replaces the map and does not add to it.
    ControlValuesMap captured{{"stale", 1}};
    helper.captureControlValues(captured);
    EXPECT_EQ(captured, map);
    EXPECT_TRUE(helper.matchesControlValues(map));

    // Applying writes the own part's real positions only.
    helper.applyControlValues(ControlValuesMap{{"0::g", 9}, {"1::h", 8}, {"5::x", 1}});
    // Applying turns the keys back into real positions: "0::g" goes to board 1 and "1::h" to board
    // 3. "5::x" has no board and is passed over.
    ASSERT_EQ(m->controlCalls.size(), 2);
    EXPECT_EQ(m->controlCalls[0], (FakeModuleRepository::ControlCall{"g", true, 1, 9}));
    EXPECT_EQ(m->controlCalls[1], (FakeModuleRepository::ControlCall{"h", true, 3, 8}));
    EXPECT_EQ(m->controlValue(0, "g"), 1);
}

// Presets read back from the store mark every board left: a second-slot
// instance still takes the boards at its own boards' positions as baseline.
TEST(ModuleCompareHelperTest, SecondSlotBaselineFromAStoredPreset)
{
    auto m = FakeModuleRepository::make(9, 4);
    m->m_originalSlot = 3;
    m->setBoards({testBoard(0, MonoPart::left, {testControl("g", 1)}), testBoard(1, MonoPart::right, {testControl("g", 2)}),
                  testBoard(2, MonoPart::left, {testControl("h", 3)}), testBoard(3, MonoPart::right, {testControl("h", 4)})});
    const QList<RiveDatum> marked{testBoard(0, MonoPart::left, {testControl("g", 5)}), testBoard(1, MonoPart::right, {testControl("g", 6)}),
                                  testBoard(2, MonoPart::left, {testControl("h", 7)}), testBoard(3, MonoPart::right, {testControl("h", 8)})};
    QList<RiveDatum> stored = marked;
    for (auto &b : stored)
        b.monoPart = MonoPart::left;
    // Taken from positions 1 and 3 of the preset in both rounds. Choosing by the preset's own part
    // marks would find no right board at all in the stored one.
    const ControlValuesMap expected{{"0::g", 6}, {"1::h", 8}};
    for (const auto &[name, preset] : {std::pair{"marked", marked}, std::pair{"stored", stored}}) {
        SCOPED_TRACE(name);
        // Cleared for each round; otherwise the two boards kept by the first would satisfy the
        // wait below before the event was handled.
        m->setCompareBaselineControlValues({});
        ModuleCompareBloc bloc(m);
        ModulePreset p;
        p.fileName = QStringLiteral("Warm");
        p.controlData = preset;
        bloc.add(ModuleComparePresetBaselineUpdated(p));
        // The kept baseline is written as the event is handled.
        ASSERT_TRUE(waitUntil([&] { return m->compareBaselineControlValues().size() == 2; }, std::chrono::seconds(3)));
        EXPECT_EQ(bloc.state().baselineControlValues, expected);
        // The number of recorded calls is added so that the second round sends a higher value than
        // the first and is a real change again. Either way it is above the baseline's 6.
        m->riveControlValueChanged(QStringLiteral("g"), false, 1, GangType::none, 9 + m->controlCalls.size());
        EXPECT_TRUE(waitUntil([&] { return bloc.state().status == ModuleCompareStatus::enabled; }));
        bloc.close();
        // A dialog opened later starts from what was kept.
        ModuleCompareBloc reopened(m);
        EXPECT_EQ(reopened.state().baselineControlValues, expected);
        reopened.close();
    }
}

// The match goes from the boards to the map: each current control needs an equal value there, and
// keys without a control are ignored. That is why no boards match any map. A control with NaN can
// never match, not even against NaN.
TEST(ModuleCompareHelperTest, MatchTable)
{
    const QList<RiveDatum> boards{testBoard(0, MonoPart::left, {testControl("a", 1), testControl("b", 2)})};
    struct Case {
        const char *name;
        QList<RiveDatum> boards;
        ControlValuesMap map;
        bool match;
    };
    const Case cases[] = {
        {"equal", boards, {{"0::a", 1}, {"0::b", 2}}, true},
        {"extra keys ignored", boards, {{"0::a", 1}, {"0::b", 2}, {"1::z", 5}}, true},
        {"missing key", boards, {{"0::a", 1}}, false},
        {"different value", boards, {{"0::a", 1}, {"0::b", 3}}, false},
        {"NaN never equal", {testBoard(0, MonoPart::left, {testControl("a", std::nan(""))})}, {{"0::a", std::nan("")}}, false},
        {"no boards", {}, {{"0::a", 1}}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ModuleCompareControlValuesHelper::matchesCurrentControlValues(c.boards, c.map), c.match);
    }
}
