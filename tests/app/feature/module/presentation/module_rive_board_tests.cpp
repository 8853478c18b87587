/*
 * Drives a board widget and its tab row with synthetic pointer and key events and checks what
 * comes out at the other end. A press or move goes into the board, through the bloc, and ends up
 * as an entry in the fake module's controlCalls, while meter values travel the other way, from the
 * module's stream into the board's scene. Much of this happens on later ticks or frames, so the
 * tests wait for a condition or for idleness before they count calls or paints. The paint tests
 * also compare screen contents with a freshly built scene, and the last tests check sizes and tab
 * layout by plain arithmetic.
 */
#include "board_fixture.h"

#include "async/dispatcher.h"
#include "core/log/log_capture.h"
#include "feature/module/application/dialog_helper/adaptive_rive_size_calculator.h"
#include "feature/module/presentation/rive/art_board_selection.h"
#include "feature/module/presentation/rive/module_dialog_board.h"
#include "feature/module/presentation/rive/module_rive_board.h"

#include "core/services/artboard_tab/artboard_tab_service.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTest>

#include "support/paint_counter.h"
#include "support/wait_frames.h"

using testing_support::PaintCounter;
using testing_support::waitFrames;
using testing_support::waitUntil;

namespace {
// Board coordinates: a 400 x 200 widget shows the artboard 1:1.
const QPointF kKnob(80, 100);
// In a 400 x 200 board this is the exact middle. The tests find control index 1 here and the knob,
// index 0, at kKnob.
const QPointF kSwitch(200, 100);
const QPointF kEmpty(380, 10);
}  // namespace

class ModuleRiveBoardTest : public BoardTestBase {
protected:
    // Builds a bloc over the current fake module and a shown board on top of it. Changes to the
    // module's boards must be made before this call if the first board is to have them. The board
    // is handed to the caller, but the bloc stays in the fixture.
    std::unique_ptr<ModuleRiveBoard> makeBoard(ModuleRiveBoardOptions options = {}, QSize size = QSize(400, 200))
    {
        bloc = std::make_unique<ModuleRiveBloc>(module);
        // selectedBoard() is dereferenced on the next line without a check, so the bloc gets its
        // turn first.
        settle();
        auto board = std::make_unique<ModuleRiveBoard>(*bloc, *bloc->state().selectedBoard(), std::move(options));
        board->resize(size);
        board->show();
        return board;
    }
    void TearDown() override
    {
        // Null when a test never made a bloc. Tests that loop over cases close their last bloc
        // themselves, so close() is then called a second time here.
        if (bloc)
            bloc->close();
    }
    // Control changes that reached the module.
    QList<FakeModuleRepository::ControlCall> calls() const { return module->controlCalls; }
    std::unique_ptr<ModuleRiveBloc> bloc;
};

// The second move goes from 4 above the knob to 14 above it, so its own delta is 10 up and the
// gain rises by 5, from 50 to 55. Adding both moves up would give 14 up and 57, which is how the
// test tells replacing from summing.
TEST_F(ModuleRiveBoardTest, KnobRisesByHalfTheUpwardMoveAtTheNextTick)
{
    QList<int> touched;
    ModuleRiveBoardOptions o;
    o.onControlTouched = [&](int ono) { touched << ono; };
    auto board = makeBoard(o);
    ASSERT_FALSE(board->hasFailed());
    press(board.get(), kKnob);
    move(board.get(), kKnob + QPointF(0, -4));
    move(board.get(), kKnob + QPointF(0, -14));  // replaces the first within the tick
    EXPECT_TRUE(calls().isEmpty());  // nothing before the tick
    ASSERT_TRUE(waitUntil([&] { return !calls().isEmpty(); }, std::chrono::seconds(2)));
    // Waiting ended at the first call. This extra turn lets a second, unwanted change arrive
    // before the count is checked.
    settle();
    ASSERT_EQ(calls().size(), 1);  // one change per pointer per tick
    EXPECT_EQ(calls()[0].name, QStringLiteral("gain"));
    EXPECT_DOUBLE_EQ(calls()[0].value, 55.0);  // the latest move's own delta: 10 up
    // One press and two moves report the control once, by its number and not by its index in the
    // list.
    EXPECT_EQ(touched, QList<int>{1002});
    EXPECT_EQ(board->scene()->number("gain"), 55.0);

    // Far beyond the range: held at maxValue.
    move(board.get(), kKnob + QPointF(0, -400));
    ASSERT_TRUE(waitUntil([&] { return calls().size() == 2; }, std::chrono::seconds(2)));
    EXPECT_DOUBLE_EQ(calls()[1].value, 100.0);
    release(board.get(), kKnob);
}

// A knob answers to vertical movement only, so a delta of (30, 0) must leave it alone. Outside a
// control, a drag matters only in the dashboard, where it is handed on as a scroll.
TEST_F(ModuleRiveBoardTest, HorizontalDragsAndPressesOutsideChangeNothing)
{
    QList<std::pair<QPointF, QString>> scrolls;
    struct Case {
        const char *name;
        QPointF start;
        QPointF delta;
        bool dashboard;
        int scrollsExpected;
    };
    // The third row uses a delta with both parts set, (-7, 20), so the check proves that the
    // scroll callback gets the whole vector and not only its vertical part.
    const Case cases[] = {
        {"horizontal on knob", kKnob, QPointF(30, 0), false, 0},
        {"outside, editor", kEmpty, QPointF(0, 20), false, 0},
        {"outside, dashboard scrolls", kEmpty, QPointF(-7, 20), true, 1},
        {"on knob in dashboard: no scroll", kKnob, QPointF(10, 0), true, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The fake module is shared by the cases, so what an earlier case recorded is thrown away
        // here.
        module->controlCalls.clear();
        scrolls.clear();
        ModuleRiveBoardOptions o;
        o.isInDashboard = c.dashboard;
        o.dashboardPathLabel = QStringLiteral("A");
        o.onDashboardScroll = [&](QPointF d, const QString &label) { scrolls.append({d, label}); };
        auto board = makeBoard(o);
        press(board.get(), c.start);
        move(board.get(), c.start + c.delta);
        // The pause lies between move and release so that the tick after the move can run while
        // the pointer is still down. A change wrongly queued by the move would then be in
        // controlCalls by the time of the check.
        settle(60);
        release(board.get(), c.start + c.delta);
        settle();
        EXPECT_TRUE(calls().isEmpty());
        // Fatal on purpose, as scrolls[0] is read below when a scroll is expected.
        ASSERT_EQ(scrolls.size(), c.scrollsExpected);
        if (c.scrollsExpected) {
            EXPECT_EQ(scrolls[0].first, c.delta);
            EXPECT_EQ(scrolls[0].second, QStringLiteral("A"));
        }
        // The board was built on this bloc, so it goes first. The next makeBoard() call then
        // replaces the bloc.
        board.reset();
        bloc->close();
    }
}

// A press and release on one spot, with no move between, for each control type. The switch types
// go from 2 to 1 and from 0 to 2. The cycle button adds one, as in 1 to 2, but at its maximum of 3
// it goes back to 0, and from -1 it lands on 0.
TEST_F(ModuleRiveBoardTest, ReleaseTable)
{
    struct Case {
        const char *name;
        ControlType type;
        double value;
        int minValue, maxValue;
        // Empty when the click must send no control change at all.
        std::optional<double> sent;
    };
    const Case cases[] = {
        {"switch on 2 sends 1", ControlType::switchControl, 2.0, 0, 2, 1.0},
        {"switch on 0 sends 2", ControlType::switchControl, 0.0, 0, 2, 2.0},
        {"fixed value button", ControlType::fixedValueButton, 1.0, 0, 2, 2.0},
        {"timed disable", ControlType::timedDisable, 2.0, 0, 2, 1.0},
        {"cycle at max wraps", ControlType::cycleButton, 3.0, 0, 3, 0.0},
        {"cycle steps", ControlType::cycleButton, 1.0, 0, 3, 2.0},
        {"cycle below min", ControlType::cycleButton, -1.0, 0, 3, 0.0},
        {"knob click sends nothing", ControlType::knob, 50.0, 0, 100, std::nullopt},
        {"panel switch: stereo flips, no change", ControlType::panelSwitch, 0.0, 0, 1, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Run by hand to start each case on a new fake module. The checks below expect exactly one
        // call, and without this the second case would find the first one's call too.
        SetUp();
        auto boards = testBoards();
        // Puts the type under test in place of control index 1, the one kSwitch hits. This has to
        // come before makeBoard(), which builds the board from the module's list.
        boards[0].riveControls[1] = boxControl("mute", c.type, c.value, QRectF(40, 30, 20, 40), 1001, c.minValue, c.maxValue);
        module->setBoards(boards);
        int released = 0;
        ModuleRiveBoardOptions o;
        o.onPointerReleased = [&] { ++released; };
        auto board = makeBoard(o);
        press(board.get(), kSwitch);
        release(board.get(), kSwitch);
        settle();
        EXPECT_EQ(released, 1);
        if (c.sent) {
            ASSERT_EQ(calls().size(), 1);
            EXPECT_EQ(calls()[0].value, *c.sent);
        } else {
            EXPECT_TRUE(calls().isEmpty());
        }
        // The panel switch leaves controlCalls empty because its click takes another route, a
        // single setIsStereo call with true.
        EXPECT_EQ(module->setIsStereoCalls, c.type == ControlType::panelSwitch ? 1 : 0);
        if (c.type == ControlType::panelSwitch)
            EXPECT_EQ(module->setIsStereoValues, QList<bool>{true});
        board.reset();
        bloc->close();
    }
}

// With Alt down, a click on a control ends with its minimum value being sent. The knob, which
// sends nothing on a plain click, then sends one call, and the switch sends two, its normal toggle
// followed by the minimum, which makes three.
TEST_F(ModuleRiveBoardTest, AltModeSendsMinValueUntilAltIsReleased)
{
    auto board = makeBoard();
    QWidget *focus = board.get();
    // sendEvent() delivers before it returns, so the mode can be checked on the very next line.
    // The target is the first board each time, even where a second board is expected to react.
    auto key = [&](QEvent::Type t, int k) {
        QKeyEvent e(t, k, Qt::NoModifier);
        QApplication::sendEvent(focus, &e);
    };
    key(QEvent::KeyPress, Qt::Key_Alt);
    EXPECT_TRUE(board->isAltMode());
    press(board.get(), kKnob);
    release(board.get(), kKnob);
    press(board.get(), kSwitch);
    release(board.get(), kSwitch);
    settle();
    ASSERT_EQ(calls().size(), 3);
    EXPECT_EQ(calls()[0], (FakeModuleRepository::ControlCall{"gain", false, 0, 0.0}));  // knob: minValue
    EXPECT_EQ(calls()[1].value, 2.0);  // switch toggles first
    EXPECT_EQ(calls()[2].value, 0.0);  // then minValue
    key(QEvent::KeyRelease, Qt::Key_Alt);
    EXPECT_FALSE(board->isAltMode());
    // Emptied so that the same knob click, now without Alt, can be shown to send nothing.
    module->controlCalls.clear();
    press(board.get(), kKnob);
    release(board.get(), kKnob);
    settle();
    EXPECT_TRUE(calls().isEmpty());
    // Another key clears the mode too.
    key(QEvent::KeyPress, Qt::Key_Alt);
    key(QEvent::KeyPress, Qt::Key_A);
    EXPECT_FALSE(board->isAltMode());
    // Every board sees the Alt key, not only the one made last.
    auto second = std::make_unique<ModuleRiveBoard>(*bloc, *bloc->state().selectedBoard(), ModuleRiveBoardOptions{});
    key(QEvent::KeyPress, Qt::Key_Alt);
    EXPECT_TRUE(board->isAltMode());
    EXPECT_TRUE(second->isAltMode());
    // Destroying one board must not stop the other from hearing keys, which the next key press
    // proves.
    second.reset();
    key(QEvent::KeyPress, Qt::Key_A);
    EXPECT_FALSE(board->isAltMode());
}

TEST_F(ModuleRiveBoardTest, SetUpFailureAndMissingArtboardAreLogged)
{
    {
        // Created before the board, because the error is logged while the board is being set up.
        LogCapture log;
        // Without a board file no scene can be made, which puts the board into its failed state.
        module->m_boardFile = nullptr;
        auto board = makeBoard();
        EXPECT_TRUE(board->hasFailed());
        EXPECT_TRUE(log.contains(QStringLiteral("ModuleRiveBoard.initState Error: "), LogLevel::error));
        const QImage img = board->grab().toImage();
        // (80, 100) is where the knob would be drawn, so finding the plain window colour there
        // shows that nothing was painted.
        EXPECT_EQ(QColor(img.pixel(80, 100)), board->palette().color(QPalette::Window));  // an empty box
        press(board.get(), kKnob);  // still safe to use
        release(board.get(), kKnob);
        bloc->close();
    }
    {
        LogCapture log;
        // The first block took the board file away, so a new module is set up before the second
        // failure is tried.
        SetUp();
        auto boards = testBoards();
        boards[1].riveArtboard = QStringLiteral("Gone");
        module->setBoards(boards);
        auto board = makeBoard();
        // The first board is built normally and only the switch to index 1 fails. The switch is
        // handled later, hence the wait for the log line.
        bloc->add(ModuleRiveSelectedRiveDatumIndexChanged(1));
        ASSERT_TRUE(
            waitUntil([&] { return log.contains(QStringLiteral("ModuleRiveBoard._processListenerUpdate Error: Artboard not found")); },
                      std::chrono::seconds(2)));
        EXPECT_EQ(board->scene()->artboardName(), QStringLiteral("Main"));  // the previous board stays
    }
}

TEST_F(ModuleRiveBoardTest, LetterboxPressesHitNothing)
{
    // 800 x 200: the artboard is drawn 400 wide in the middle.
    auto board = makeBoard({}, QSize(800, 200));
    // The scale is the smaller of 800 / 400 and 200 / 200, which is 1. The 400 wide artboard then
    // leaves 400 over, 200 on each side.
    EXPECT_EQ(board->artboardRect(), QRectF(200, 0, 400, 200));
    struct Case {
        QPointF point;
        std::optional<int> hit;
    };
    // Points have the left margin of 200 taken off before the controls are tried: 280 becomes 80,
    // the knob, and 400 becomes 200, the switch. 80 lies in the left margin and 700 beyond the
    // right edge at 600, so both hit nothing.
    const Case cases[] = {
        {QPointF(80, 100), std::nullopt}, {QPointF(280, 100), 0}, {QPointF(400, 100), 1}, {QPointF(700, 100), std::nullopt}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.point.x());
        EXPECT_EQ(board->hitTest(c.point), c.hit);
    }
    // The whole-box hit of a 400 x 200 board reaches its edge controls.
    auto small = makeBoard({}, QSize(400, 200));
    EXPECT_EQ(small->hitTest(QPointF(21, 41)), 0);
}

// A new meter value wakes an idle board for as long as it takes to paint it, after which the board
// goes idle again. A value that is not a number must leave the scene as it was.
TEST_F(ModuleRiveBoardTest, MetersFollowAndIdleBoardStopsItsTimer)
{
    auto board = makeBoard();
    ASSERT_TRUE(waitUntil([&] { return !board->isAnimating(); }, std::chrono::seconds(10)));
    // The last frame's paint may still be queued: it is not the meter's.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    // Taken only after the queued update requests were flushed, or a leftover paint would be
    // counted as the meter's.
    const int paints = board->paintCount();
    module->meteringIndicatorStream().add(MeterValues{{1003, 0.75}});
    ASSERT_TRUE(waitUntil([&] { return board->scene()->number("level") == 0.75; }, std::chrono::seconds(10)));
    module->meteringIndicatorStream().add(MeterValues{{1003, std::nan("")}});  // dropped
    // A dropped value leaves nothing to wait for, so the test waits until no posts are pending.
    // The NaN has been handled by then.
    ASSERT_TRUE(waitUntil([] { return morvi::pendingPosts() == 0; }, std::chrono::seconds(10)));
    EXPECT_EQ(board->scene()->number("level"), 0.75);
    // Painted once the frame ran, then idle again.
    EXPECT_TRUE(waitUntil([&] { return !board->isAnimating() && board->paintCount() > paints; }, std::chrono::seconds(10)));
    EXPECT_FALSE(board->isMoveTimerActive());
}

TEST_F(ModuleRiveBoardTest, PaintsAFrameOnlyWhenWhatItShowsChangedAndNothingWhileHidden)
{
    auto board = makeBoard();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(board.get()));
    // Idle alone is not enough, since a paint may still be on its way. Two more frames let it be
    // counted.
    const auto settled = [&] { return waitUntil([&] { return !board->isAnimating(); }) && waitFrames(2); };
    ASSERT_TRUE(settled());
    struct Case {
        const char *name;
        QList<double> levels;  // in one turn
        bool hidden;
        bool paints;
    };
    // The cases run on one board and build on each other. The first ends at 0.5, which is what
    // makes 0.5 in the second a repeat.
    const Case cases[] = {
        {"five levels at once", {0.1, 0.2, 0.3, 0.4, 0.5}, false, true},
        {"the same level again", {0.5}, false, false},
        {"a new level while hidden", {0.25}, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Done before the counts are taken, so that a paint caused by hiding is not blamed on the
        // level.
        board->setVisible(!c.hidden);
        const int paints = board->paintCount();
        const long frames = morvi::FrameClock::instance().ticks();
        for (double v : c.levels)
            module->meteringIndicatorStream().add(MeterValues{{1003, v}});
        // Holds for the hidden case as well: its single value still reaches the scene, and only
        // the painting is left out.
        ASSERT_TRUE(waitUntil([&] { return board->scene()->number("level") == c.levels.last(); }));
        if (c.hidden)
            EXPECT_FALSE(board->isAnimating());
        ASSERT_TRUE(settled());
        EXPECT_EQ(board->paintCount() > paints, c.paints);
        // At most one paint per frame. Five levels sent in one turn may not give five paints
        // within a single tick.
        EXPECT_LE(board->paintCount() - paints, morvi::FrameClock::instance().ticks() - frames);
    }
    const int paints = board->paintCount();
    board->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(board.get()));
    ASSERT_TRUE(settled());
    // The level that arrived while hidden becomes visible through this paint.
    EXPECT_GT(board->paintCount(), paints);
}

TEST_F(ModuleRiveBoardTest, AMeterFramePaintsOnlyWhereTheMeterChangedAndShowsTheNewLevel)
{
    auto board = makeBoard();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(board.get()));
    ASSERT_TRUE(waitUntil([&] { return !board->isAnimating(); }) && waitFrames(2));
    // Records which areas of the board were painted, so the test can tell a meter repaint from one
    // of the whole board.
    PaintCounter parts(board.get());
    struct Case {
        const char *name;
        double level;
        bool paints;
    };
    const Case cases[] = {{"the meter rises", 0.75, true}, {"the same level", 0.75, false}, {"the meter falls", 0.2, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        parts.clear();
        module->meteringIndicatorStream().add(MeterValues{{1003, c.level}});
        // True at once when the level repeats. In that case it is the idle wait and the two frames
        // below that give an unwanted paint the time to show up.
        ASSERT_TRUE(waitUntil([&] { return board->scene()->number("level") == c.level; }));
        ASSERT_TRUE(waitUntil([&] { return !board->isAnimating(); }) && waitFrames(2));
        EXPECT_EQ(!parts.painted().isEmpty(), c.paints);
        if (!c.paints)
            continue;
        // The meter's column (300..340) only: the knob and the switch stay.
        EXPECT_TRUE(parts.painted().contains(QPoint(320, 100)));
        EXPECT_FALSE(parts.painted().contains(QPoint(80, 100)));
        EXPECT_FALSE(parts.painted().contains(QPoint(200, 100)));
        // What the widget shows is the whole board at the new level.
        const QImage shown = board->grab().toImage();
        QImage whole(board->size(), QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::transparent);
        {
            // An independent scene with the same level serves as the reference. Advancing it by 0
            // lets no animation time pass, so it differs from the board's scene in nothing the
            // test did not set.
            auto fresh = morvi::riv::createScene(module->m_boardFile, QStringLiteral("Main"));
            fresh->setNumber(QStringLiteral("level"), c.level);
            fresh->advance(0);
            // Lives in its own block so that painting has ended before the image is read.
            QPainter p(&whole);
            p.setRenderHint(QPainter::Antialiasing);
            fresh->draw(p, QRectF(whole.rect()), morvi::riv::Fit::Contain);
        }
        // Three heights in the meter's column catch a level drawn only in part. The point on the
        // knob checks that what was not repainted is still right.
        for (const QPoint at : {QPoint(320, 30), QPoint(320, 100), QPoint(320, 170), QPoint(80, 100)})
            EXPECT_EQ(shown.pixel(at), whole.pixel(at)) << at.x() << "," << at.y();
    }
}

TEST_F(ModuleRiveBoardTest, ABoardScrolledOutOfViewSkipsItsFramesUntilItIsSeenAgain)
{
    bloc = std::make_unique<ModuleRiveBloc>(module);
    settle();
    QScrollArea area;
    area.resize(420, 220);
    auto *content = new QWidget;
    content->resize(400, 1200);
    // Owned by content, which the scroll area takes over in setWidget(), so nothing here is
    // deleted by hand.
    auto *board = new ModuleRiveBoard(*bloc, *bloc->state().selectedBoard(), {}, content);
    // The area is 220 high and starts at the top, so a board at 900 is well out of view although
    // it counts as shown.
    board->setGeometry(0, 900, 400, 200);
    area.setWidget(content);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    ASSERT_TRUE(waitFrames(2));
    const int paints = board->paintCount();
    for (double v : {0.3, 0.45, 0.6})
        module->meteringIndicatorStream().add(MeterValues{{1003, v}});
    ASSERT_TRUE(waitUntil([] { return morvi::pendingPosts() == 0; }));
    EXPECT_FALSE(board->isAnimating());
    // Three values are sent and only the last is ruled out, so the scene may have taken an earlier
    // one.
    EXPECT_NE(board->scene()->number("level"), 0.6) << "out of sight, the scene is not even written";
    ASSERT_TRUE(waitFrames(2));
    EXPECT_EQ(board->paintCount(), paints);
    // Scrolled to: painted, and the frame it missed comes next with the
    // latest level.
    area.ensureWidgetVisible(board);
    ASSERT_TRUE(waitUntil([&] { return board->paintCount() > paints; }));
    ASSERT_TRUE(waitUntil([&] { return !board->isAnimating(); }) && waitFrames(2));
    // At least two paints: one because the board came into view, and one for the frame it had
    // skipped.
    EXPECT_GE(board->paintCount(), paints + 2);
    EXPECT_EQ(board->scene()->number("level"), 0.6);
    auto fresh = morvi::riv::createScene(module->m_boardFile, QStringLiteral("Main"));
    fresh->setNumber(QStringLiteral("level"), 0.6);
    fresh->advance(0);
    QImage whole(board->size(), QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::transparent);
    QPainter p(&whole);
    p.setRenderHint(QPainter::Antialiasing);
    fresh->draw(p, QRectF(whole.rect()), morvi::riv::Fit::Contain);
    // Ended by hand, as the painter shares its scope with the image that is read below.
    p.end();
    const QImage shown = board->grab().toImage();
    for (const QPoint at : {QPoint(320, 40), QPoint(320, 100), QPoint(320, 170)})
        EXPECT_EQ(shown.pixel(at), whole.pixel(at)) << at.y();
}

// While a change of the knob is waiting to be confirmed, a list pushed from outside may update
// other controls but not this one. The drag of 20 up puts the gain at 50 + 10 = 60, and the list
// still says otherwise.
TEST_F(ModuleRiveBoardTest, KnobUnderTheHandIsNotThrownBackByTheShownList)
{
    auto board = makeBoard();
    press(board.get(), kKnob);
    move(board.get(), kKnob + QPointF(0, -20));
    ASSERT_TRUE(waitUntil([&] { return !calls().isEmpty(); }, std::chrono::seconds(2)));
    EXPECT_EQ(board->scene()->number("gain"), 60.0);
    // The shown list still holds the pre-drag value while the echo is due:
    // the knob stays where the hand put it.
    module->m_unconfirmedCounts[1002] = 1;
    auto boards = testBoards();
    boards[0].riveControls[1].value = 1;  // a real change elsewhere
    data.setRiveDataUi(boards);
    settle();
    EXPECT_EQ(board->scene()->number("gain"), 60.0);
    EXPECT_EQ(board->scene()->boolean("mute"), true);
    // Confirmed: the list (now with the echo) wins again.
    module->m_unconfirmedCounts.clear();
    // 58 differs from the dragged 60, so the check can only pass if the list's value was taken.
    boards[0].riveControls[0].value = 58;
    data.setRiveDataUi(boards);
    settle();
    EXPECT_EQ(board->scene()->number("gain"), 58.0);
    release(board.get(), kKnob);
}

TEST(ModuleBoardSizeTest, WindowWidthsGiveBoardSizes)
{
    struct Case {
        double window;
        double width;
    };
    // The width is no fixed share of the window: 720 is 0.9 of 800, 800 is 0.8 of 1000, and 843 is
    // about 0.585 of 1440. The height follows from the width, as in 843 / 1.60266, about 526.
    const Case cases[] = {{1440, 843}, {800, 720}, {1000, 800}};
    AdaptiveRiveSizeCalculator calc;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.window);
        const QSizeF s = calc.calculate(c.window);
        EXPECT_NEAR(s.width(), c.width, 0.5);
        EXPECT_NEAR(s.height(), c.width / 1.60266, 0.5);
    }
}

class ModuleDialogBoardTest : public BoardTestBase {};

TEST_F(ModuleDialogBoardTest, TabsSelectAndSaveAndValuesKeepTheBoard)
{
    BoardArea area(module);
    // The size the calculator gives for a window 1440 wide.
    area.resize(843, 526);
    area.show();
    settle();
    auto *dialogBoard = area.dialogBoard();
    ASSERT_NE(dialogBoard, nullptr);
    EXPECT_EQ(dialogBoard->boardsBuilt(), 1);
    auto *tag = area.findChild<QLabel *>("module_dialog_board_tag_text");
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->text(), QStringLiteral("H0S1"));  // hostIndex -1

    // A value change keeps the board and its tab row.
    const QPointer<ArtBoardSelection> tabs = dialogBoard->tabs();
    ASSERT_FALSE(tabs.isNull());
    auto boards = testBoards();
    boards[0].riveControls[0].value = 70;
    data.setRiveDataUi(boards);
    settle();
    EXPECT_EQ(dialogBoard->boardsBuilt(), 1);
    EXPECT_FALSE(tabs.isNull());
    EXPECT_EQ(dialogBoard->tabs(), tabs.data());
    EXPECT_EQ(dialogBoard->board()->scene()->number("gain"), 70.0);

    // Pressing the tab on show sends nothing; the other one switches.
    auto *tab0 = area.findChild<QWidget *>("art_board_tab_0");
    ASSERT_NE(tab0, nullptr);
    QTest::mouseClick(tab0, Qt::LeftButton);
    settle();
    EXPECT_EQ(area.bloc().state().selectedRiveDatumIndex, 0);
    QTest::mouseClick(area.findChild<QWidget *>("art_board_tab_1"), Qt::LeftButton);
    // A switch of tabs builds a second board, while the value change above left the count at 1.
    ASSERT_TRUE(waitUntil([&] { return area.dialogBoard()->boardsBuilt() == 2; }, std::chrono::seconds(2)));
    EXPECT_EQ(module->selectedRiveDatumIndex(), 1);
    // The choice is also stored under the module's serial number, apart from the module's own
    // index.
    EXPECT_EQ(ArtboardTabService::getIndex(module->serialNumber()), 1);
    EXPECT_EQ(area.dialogBoard()->board()->scene()->artboardName(), QStringLiteral("EQ"));
    area.grab().save(pngPath("module_dialog_board_eq"));
}

TEST(ArtBoardSelectionTest, OneBoardShowsNothingAndWidthsFollow)
{
    QList<RiveDatum> one{testBoard(0, MonoPart::left, {})};
    ArtBoardSelection none(one, 0, false, nullptr, {});
    EXPECT_TRUE(none.shownBoards().isEmpty());
    EXPECT_EQ(none.sizeHint(), QSize(0, 0));

    QList<RiveDatum> many;
    for (int i = 0; i < 6; ++i)
        many << testBoard(i, i % 2 ? MonoPart::right : MonoPart::left, {}, QStringLiteral("Board %1").arg(i));
    QList<int> picked;
    ArtBoardSelection::Options narrow;
    narrow.width = 200;
    narrow.onBoardSelected = [&](int i) { picked << i; };
    ArtBoardSelection right(many, 1, true, nullptr, narrow);
    ASSERT_EQ(right.shownBoards().size(), 3);  // the right-part boards
    EXPECT_DOUBLE_EQ(right.spacing(), 4);
    // Three tabs of 80 with a gap of 4 each need 252, more than the 200 there are, so they shrink
    // to (200 - 12 - 10) / 3, about 59.3.
    EXPECT_DOUBLE_EQ(right.tabWidth(), (200 - 4 * 3 - 10) / 3.0);  // (80 + 4) * 3 > 200
    right.resize(200, 20);
    QTest::mouseClick(right.findChild<QWidget *>("art_board_tab_1"), Qt::LeftButton);  // the shown one, reported anyway
    QTest::mouseClick(right.findChild<QWidget *>("art_board_tab_5"), Qt::LeftButton);
    // The numbers are places in the full list of six. Among the three boards shown, these two are
    // the first and the last.
    EXPECT_EQ(picked, (QList<int>{1, 5}));

    ArtBoardSelection wide(many, 0, false, nullptr, {});
    EXPECT_DOUBLE_EQ(wide.spacing(), 5);
    EXPECT_DOUBLE_EQ(wide.tabWidth(), 80);
    // Two tabs and a gap take 80 + 5 + 80 = 165 of the 170, and a third does not fit. It goes to
    // the second row at y = 20 + 4 = 24, centred at x = 45.
    const auto rows = wide.tabRects(170);  // two fit a row: wraps, rows 4 apart, centred
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[2], QRectF((170 - 80) / 2.0, 24, 80, 20));
}
