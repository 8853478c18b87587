/*
 * Checks how a preset's boards are shown on a preview controller and how they are pasted to
 * several modules at once. Both blocs take events through add() and their state is polled until it
 * fits, while a short spin is used where no change is expected. Broadcast streams play the part of
 * live values and of a changing module list, and the fake modules come from one helper that sets
 * their GUID, slot and port. Tests close their bloc, and two of them publish once more afterwards
 * to show that it no longer follows.
 */
#include "../../module/presentation/board_fixture.h"
#include "core/log/log_capture.h"
#include "feature/preset/application/preset_module_preview_bloc.h"
#include "feature/preset/application/preset_multi_paste_bloc.h"

#include <gtest/gtest.h>

using testing_support::waitUntil;

namespace {

// Boards of a module with separate channels: left, right, left, right.
QList<RiveDatum> stereoBoards()
{
    return {
        testBoard(0, MonoPart::left, {testControl("gain", 10)}, QStringLiteral("Main")),
        testBoard(1, MonoPart::right, {testControl("gain", 20)}, QStringLiteral("Main")),
        testBoard(2, MonoPart::left, {testControl("eq", 30)}, QStringLiteral("EQ")),
        testBoard(3, MonoPart::right, {testControl("eq", 40)}, QStringLiteral("EQ")),
    };
}

class Preview : public ::testing::Test {
protected:
    // Queues the initialize event, so callers wait for a non-null controller before they use it. A
    // null stream means the preview gets no live values.
    std::unique_ptr<PresetModulePreviewBloc> make(QList<RiveDatum> boards, int index, morvi::Broadcast<RiveDataList> *stream = nullptr)
    {
        auto bloc = std::make_unique<PresetModulePreviewBloc>(stream, index, std::move(boards), file);
        bloc->add(PresetModulePreviewInitialize());
        return bloc;
    }
    // Polls for at most five seconds. Callers wrap it in ASSERT_TRUE where the next lines read
    // what it waited for, such as the controller pointer.
    static bool wait(PresetModulePreviewBloc &b, const std::function<bool(const PresetModulePreviewState &)> &pred)
    {
        return waitUntil([&] { return pred(b.state()); }, std::chrono::seconds(5));
    }
    // For steps that should change nothing: there is no state to wait for, so a wrong change gets
    // 20 ms to show up.
    static void settle() { testing_support::spin(std::chrono::milliseconds(20)); }
    std::shared_ptr<const morvi::riv::File> file = testFaceplateFile();
};

TEST(PresetPreviewBoards, ChoosesTheSameBoardOfTheRequestedPart)
{
    const auto stereo = stereoBoards();
    QList<RiveDatum> fromFile = stereo;  // every board read from a file is left
    for (auto &b : fromFile)
        b.monoPart = MonoPart::left;
    // The index is a place in the list: index 1 finds the board built with number 2, and index 2
    // finds nothing although that board is in the list.
    QList<RiveDatum> leftOnly = {stereo[0], stereo[2]};
    // The rows hold references to the lists above, so those must be named variables that live as
    // long as the table.
    const struct {
        const char *what;
        const QList<RiveDatum> &boards;
        int index;
        int part;
        std::optional<int> position;
    } cases[] = {
        {"left board 2, left part", stereo, 2, 0, 2},       {"left board 2, right part", stereo, 2, 1, 3},
        {"right board 3, left part", stereo, 3, 0, 2},      {"right board 1, right part", stereo, 1, 1, 1},
        {"no board 7", stereo, 7, 0, std::nullopt},         {"negative", stereo, -1, 0, std::nullopt},
        {"from a file: the position", fromFile, 3, 1, 3},   {"from a file: past the end", fromFile, 4, 0, std::nullopt},
        {"left-only list, right asked", leftOnly, 1, 1, 1}, {"left-only list, index past it", leftOnly, 2, 0, std::nullopt},
    };
    // In the stereo list, position 2 with part 1 gives 3 and position 3 with part 0 gives 2. Where
    // all boards are left, asking for part 1 has no match and the position itself comes back.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PresetPreviewBoards::positionFor(c.boards, c.index, c.part), c.position);
    }
}

TEST_F(Preview, SwitchInputIsOnAtExactlyOne)
{
    // 0.9 would pass a rounding test and 2.0 a non-zero test; only 1.0 may turn the switch on.
    for (const double value : {1.0, 0.9, 2.0, 0.0}) {
        SCOPED_TRACE(value);
        auto boards = testBoards();
        boards[0].riveControls[1].value = value;  // "mute", a switch
        boards[0].riveControls[0].value = 77;  // "gain", a number
        boards[0].riveControls[2].value = 0.5;  // "level", a meter: skipped
        auto bloc = make(boards, 0);
        ASSERT_TRUE(wait(*bloc, [](const auto &s) { return s.controller != nullptr; }));
        EXPECT_EQ(bloc->state().controller->boolean(QStringLiteral("mute")), value == 1.0);
        EXPECT_EQ(bloc->state().controller->number(QStringLiteral("gain")), 77.0);
        bloc->close();
    }
}

TEST_F(Preview, ArtboardAndPartChangesMakeANewControllerOnlyWhenTheyDiffer)
{
    auto boards = testBoards();
    auto bloc = make(boards, 0);
    ASSERT_TRUE(wait(*bloc, [](const auto &s) { return s.controller != nullptr; }));
    // Kept to compare identity: an equal pointer later means the controller was not rebuilt.
    const auto first = bloc->state().controller;
    EXPECT_EQ(first->artboardName(), QStringLiteral("Main"));

    bloc->add(PresetModulePreviewUpdateArtboard(0));
    settle();
    EXPECT_EQ(bloc->state().controller, first) << "the same index changes nothing";

    bloc->add(PresetModulePreviewUpdateArtboard(1));
    // Waits on the index and not on the controller, which is already non-null from the first
    // artboard.
    ASSERT_TRUE(wait(*bloc, [](const auto &s) { return s.artboardIndex == 1; }));
    EXPECT_EQ(bloc->state().controller->artboardName(), QStringLiteral("EQ"));
    EXPECT_EQ(bloc->state().controller->number(QStringLiteral("eq")), 10.0);

    // Left boards only: the right part still shows them, marked right.
    bloc->add(PresetModulePreviewSelectIndex(1));
    ASSERT_TRUE(wait(*bloc, [](const auto &s) { return s.monoPartIndex == 1; }));
    EXPECT_EQ(bloc->state().controller->artboardName(), QStringLiteral("EQ"));

    // An index that names no board leaves everything as it was.
    const auto before = bloc->state();
    bloc->add(PresetModulePreviewUpdateArtboard(9));
    settle();
    // Compares the whole state, so a change of index, part or controller would each show.
    EXPECT_EQ(bloc->state(), before);
    bloc->close();
}

TEST_F(Preview, MissingArtboardIsLoggedAndLeavesNoController)
{
    // Capturing starts before the bloc exists, so an error logged while it initializes is not
    // lost.
    LogCapture log;
    auto boards = testBoards();
    boards[0].riveArtboard = QStringLiteral("Nowhere");
    auto bloc = make(boards, 0);
    EXPECT_TRUE(
        waitUntil([&] { return log.contains(QStringLiteral("PresetModulePreviewBloc: Artboard not found at index 0"), LogLevel::error); }));
    EXPECT_EQ(bloc->state().controller, nullptr);
    bloc->close();
}

TEST_F(Preview, LiveValuesComeFromTheSameBoardOfTheModule)
{
    // Declared before the bloc so that it is destroyed after it.
    morvi::Broadcast<RiveDataList> stream;
    auto bloc = make(testBoards(), 1, &stream);
    ASSERT_TRUE(wait(*bloc, [](const auto &s) { return s.controller != nullptr; }));
    auto live = testBoards();
    live[0].riveControls[0].value = 5;  // another board's knob
    // The preview shows board 1, so its "eq" must become 64; the 5 on board 0 belongs to a board
    // that is not shown.
    live[1].riveControls[0].value = 64;
    const auto controller = bloc->state().controller;
    stream.add(std::make_shared<const QList<RiveDatum>>(live));
    EXPECT_TRUE(waitUntil([&] { return controller->number(QStringLiteral("eq")) == 64.0; }));
    EXPECT_EQ(bloc->state().controller, controller) << "values go onto the running controller";

    bloc->close();
    // A new value, 3, is needed here: sending 64 again would look the same whether or not the bloc
    // still listened.
    live[1].riveControls[0].value = 3;
    stream.add(std::make_shared<const QList<RiveDatum>>(live));
    settle();
    EXPECT_EQ(controller->number(QStringLiteral("eq")), 64.0) << "nothing is followed after close";
}

// Makes fake module repositories and keeps them in the order they were added, which is the order
// the paste tests expect in the bloc's state.
class FakeModules {
public:
    std::shared_ptr<FakeModuleRepository> add(int id, int slot, const GUID &guid, int hostPort = 50000)
    {
        // The default port puts modules on one device address; another port gives a module that
        // can share a slot number with one of them.
        auto m = FakeModuleRepository::make(id, slot, {QStringLiteral("in"), QStringLiteral("out")},
                                            DeviceUrl(QStringLiteral("127.0.0.1"), hostPort));
        m->m_guid = guid;
        all << m;
        return m;
    }
    QList<ModuleRepositoryPtr> all;
};

// Sets up four modules, three of one model and one foreign, and records each paste in applied. The
// callback also checks that the boards handed to it are the preset, so every test that pastes
// covers that too.
class MultiPaste : public ::testing::Test {
protected:
    void SetUp() override
    {
        source = modules.add(1, 1, channel);
        other = modules.add(2, 2, channel);
        foreign = modules.add(3, 3, GUID({0}, {9}, {9}));
        // Same slot and model as the source but on port 51000, so a match by slot alone would
        // confuse the two.
        remote = modules.add(4, 1, channel, 51000);
    }
    std::unique_ptr<PresetMultiPasteBloc> make()
    {
        // The callback captures this, so the bloc must not outlive the fixture; the tests hold it
        // in a local variable.
        return std::make_unique<PresetMultiPasteBloc>(modules.all, channel, listStream, preset, source->deviceUrl(),
                                                      [this](ModuleRepository &m, const QList<RiveDatum> &b) {
                                                          applied << &m;
                                                          EXPECT_EQ(b, preset);
                                                      });
    }
    static bool wait(PresetMultiPasteBloc &b, const std::function<bool(const PresetMultiPasteState &)> &pred)
    {
        return waitUntil([&] { return pred(b.state()); }, std::chrono::seconds(5));
    }
    GUID channel{{0}, {1}, {2}};
    FakeModules modules;
    std::shared_ptr<FakeModuleRepository> source, other, foreign, remote;
    morvi::Broadcast<QList<ModuleRepositoryPtr>> listStream;
    QList<RiveDatum> preset = testBoards();
    QList<ModuleRepository *> applied;
};

TEST_F(MultiPaste, StartsWithTheModelsModulesAndOnlyTheSourceMarked)
{
    auto bloc = make();
    const auto &s = bloc->state().modules;
    // Four modules go in and three come out: the foreign one has another GUID and is left out.
    ASSERT_EQ(s.size(), 3);
    EXPECT_EQ(s[0], (PresetMultiPasteState::Entry{source, true}));
    EXPECT_EQ(s[1], (PresetMultiPasteState::Entry{other, false}));
    EXPECT_EQ(s[2], (PresetMultiPasteState::Entry{remote, false}));
    EXPECT_TRUE(bloc->listsSourceModule());
    bloc->close();
}

TEST_F(MultiPaste, SelectAllMarksEveryModuleThenClearsThem)
{
    auto bloc = make();
    bloc->add(PresetMultiPasteSelectAll());
    // One of three is marked at the start, so the first event marks the rest and the second, sent
    // once all are marked, clears them.
    ASSERT_TRUE(
        wait(*bloc, [](const auto &s) { return std::all_of(s.modules.begin(), s.modules.end(), [](auto &e) { return e.second; }); }));
    bloc->add(PresetMultiPasteSelectAll());
    EXPECT_TRUE(
        wait(*bloc, [](const auto &s) { return std::none_of(s.modules.begin(), s.modules.end(), [](auto &e) { return e.second; }); }));
    bloc->close();
}

TEST_F(MultiPaste, ExecutePastesToMarkedModulesOfTheModelInOrder)
{
    auto bloc = make();
    bloc->add(PresetMultiPasteToggleModule(remote));
    bloc->add(PresetMultiPasteToggleModule(foreign));  // not listed: added marked, but of another model
    // Foreign is toggled last, so its mark is the one to wait for before executing.
    ASSERT_TRUE(wait(*bloc, [&](const auto &s) { return s.isSelected(foreign) == true; }));
    bloc->add(PresetMultiPasteExecute());
    ASSERT_TRUE(waitUntil([&] { return applied.size() == 2; }));
    // Both expected pastes are already in; the extra time lets a wrong third one, to the foreign
    // module, show up before the comparison.
    testing_support::spin(std::chrono::milliseconds(10));
    // The source was marked from the start and comes first in the module list, so it comes first
    // here too.
    EXPECT_EQ(applied, (QList<ModuleRepository *>{source.get(), remote.get()}));
    bloc->close();
}

TEST_F(MultiPaste, FollowsTheModuleListKeepingMarks)
{
    auto bloc = make();
    bloc->add(PresetMultiPasteToggleModule(other));
    ASSERT_TRUE(wait(*bloc, [&](const auto &s) { return s.isSelected(other) == true; }));
    auto arriving = modules.add(5, 4, channel);
    // The source goes away, a new module of the model arrives, order changes.
    listStream.add({remote, arriving, foreign, other});
    // The source was first before the update, so seeing remote there proves the new list has
    // arrived. The empty check guards the index.
    ASSERT_TRUE(wait(*bloc, [&](const auto &s) { return !s.modules.isEmpty() && s.modules[0].first == remote; }));
    const auto &s = bloc->state().modules;
    EXPECT_EQ(s[0], (PresetMultiPasteState::Entry{remote, false}));
    EXPECT_EQ(s[1], (PresetMultiPasteState::Entry{arriving, false}));
    // The mark stays with the module and not with its place: other was second and is now third.
    EXPECT_EQ(s[2], (PresetMultiPasteState::Entry{other, true}));
    EXPECT_FALSE(bloc->listsSourceModule());
    bloc->add(PresetMultiPasteExecute());
    ASSERT_TRUE(waitUntil([&] { return applied.size() == 1; }));
    EXPECT_EQ(applied.first(), other.get()) << "a module that went away is not pasted to";

    bloc->close();
    // An empty list would clear the entries if the bloc still followed the stream, so three
    // remaining entries show that it doesn't.
    listStream.add({});
    testing_support::spin(std::chrono::milliseconds(10));
    EXPECT_EQ(bloc->state().modules.size(), 3) << "not followed after close";
}

}  // namespace
