/*
 * Exercises the dashboard from its size arithmetic up to the whole shown view: level meter, module
 * control, columns, reorderable list, zoom, scrolling, panning and dragging. The screen tests take
 * a shared path: make the state holder, publish a path list or connect hosts, show the view or
 * tab, then poll with waitUntil, since state changes and widget building may finish in later turns
 * of the event loop. The meter tests push MeterValues into a broadcast stream and compare values,
 * paint counts and pixels. Expected sizes are worked out from the faceplate width, whose height is
 * that width divided by 1.6. Where a test asserts that nothing moved or painted, it first resets
 * or records the starting state.
 */
#include "dashboard_fixture.h"
#include "feature/module/application/module_repository_absent.h"
#include "fakes/test_gangs.h"
#include "presentation_2/widgets/gang_icon/module_control_gang_icon.h"

#include "feature/dashboard/presentation/dashboard_geometry.h"
#include "feature/dashboard/presentation/dashboard_meter.h"
#include "feature/dashboard/presentation/dashboard_module_control.h"
#include "feature/dashboard/presentation/dashboard_path_widget.h"
#include "presentation_2/custom_scroll_bar.h"
#include "feature/module/presentation/rive/art_board_selection.h"
#include "feature/module/presentation/rive/module_rive_board.h"
#include "feature/widgets/svg_icon_button.h"
#include "riv/riv_file.h"
#include "sim/module_files.h"
#include "support/paint_counter.h"
#include "support/wait_frames.h"
#include "async/dispatcher.h"

#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

using testing_support::spin;
using testing_support::waitFrames;
using testing_support::waitUntil;
using Size = DashboardPathSize;
namespace G = DashboardGeometry;

namespace {

// The height is faceplate height times the longest column's count, counted as four at least, plus
// the 40 of the label bar. With no modules at m that is 196.875 × 4 + 40 = 827.5, so an empty
// dashboard keeps the height of a four-module one.
TEST(DashboardGeometry, RowHeightFollowsTheBaseSizeAndTheLongestColumn)
{
    struct Case {
        Size base;
        int longest;
        double height;
    };
    const Case cases[] = {
        {Size::m, 2, 827.5},  // 315 / 1.6 × 4 + 40: four at least
        {Size::m, 7, 1418.125},  // 315 / 1.6 × 7 + 40
        {Size::m, 0, 827.5},    {Size::s, 4, 214 / 1.6 * 4 + 40}, {Size::xl, 5, 577 / 1.6 * 5 + 40},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(DashboardPathSizes::name(c.base).toStdString() + " " + std::to_string(c.longest));
        // EXPECT_DOUBLE_EQ allows a few units in the last place, which matters because 1.6 has no
        // exact binary form.
        EXPECT_DOUBLE_EQ(G::rowHeight(c.base, c.longest), c.height);
    }
}

// A column scrolls when the height it is given is below its faceplates plus 74. The bound is
// strict: an exact fit does not scroll. A row made for six faceplates at m is 1221.25 high, under
// the 1255.25 needed, so a six-module column scrolls even in the row it sets the height of.
TEST(DashboardGeometry, ColumnScrollsOnlyBelowItsNaturalHeight)
{
    // Six faceplates at m: 315 / 1.6 × 6 + 74 = 1255.25.
    EXPECT_FALSE(G::columnScrolls(315, 6, 1255.25));
    // Just 0.05 short of the natural height is already enough to scroll.
    EXPECT_TRUE(G::columnScrolls(315, 6, 1255.2));
    // Two faceplates need 393.75 + 74 = 467.75, well within the minimum row of 827.5.
    EXPECT_FALSE(G::columnScrolls(315, 2, 827.5));
    // The faceplate width plus 18. The meter tests below use this 333 as the width of their strip.
    EXPECT_DOUBLE_EQ(G::columnWidth(315), 333);
    EXPECT_DOUBLE_EQ(G::faceplateHeight(477), 298.125);
}

// Several columns may share one label, while the title list holds each label once. titlePositions
// therefore turns a position among columns into a pair of positions among titles. In the case A,
// B, A the dragged column lands at column 2, but there are just two titles, so its label goes to
// title index 1.
TEST(DashboardGeometry, DropBecomesTitlePositions)
{
    struct Case {
        const char *name;
        QStringList titles;
        QStringList moved;  // column labels after the move
        // Index of the dragged column within moved, that is, counted after it was taken out and
        // put back.
        int newPosition;
        // Index among titles, not columns. The two differ as soon as a label before it has more
        // than one column.
        int newIndex;
        // Where the dragged label stands in titles before the move. When it equals newIndex, as in
        // the case within its own group, the title order stays as it was.
        int oldIndex;
    };
    const Case cases[] = {
        // The list reports (0, 3); the row moves its copy to position 2.
        {"first of three to the end", {"A", "B", "C"}, {"B", "C", "A"}, 2, 2, 0},
        {"last to the front", {"A", "B", "C"}, {"C", "A", "B"}, 0, 0, 2},
        {"middle one right", {"A", "B", "C"}, {"A", "C", "B"}, 2, 2, 1},
        // A grouped label moves whole; positions stay inside the titles.
        {"second of a group to the end", {"A", "B"}, {"A", "B", "A"}, 2, 1, 0},
        {"single past a group", {"A", "B"}, {"A", "A", "B"}, 2, 1, 1},
        {"single before a group", {"A", "B"}, {"B", "A", "A"}, 0, 0, 1},
        {"within its own group", {"A", "B"}, {"A", "A", "B"}, 1, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto [newIndex, oldIndex] = G::titlePositions(c.titles, c.moved, c.newPosition);
        EXPECT_EQ(newIndex, c.newIndex);
        EXPECT_EQ(oldIndex, c.oldIndex);
        // The new index counts places after the label was taken out, so the last one is size - 1
        // and never size itself.
        EXPECT_LT(newIndex, c.titles.size());
    }
}

// Shows a meter at its strip's size and waits until it drew what it has.
bool showSettled(DashboardMeter &meter)
{
    // 333 is the column width at size m and 32 the height of the meter strip, so the picture is
    // the one a real column would hold.
    meter.resize(333, 32);
    meter.show();
    // The checks run in order and stop at the first failure. The two further frames let a paint
    // requested by the last animation step happen before a caller records its paint count.
    return QTest::qWaitForWindowExposed(&meter) && waitUntil([&] { return !meter.isAnimating(); }) && waitFrames(2);
}

// The pixels along the middle of the level's box, clear of its rounded ends.
QList<QRgb> levelRow(DashboardMeter &meter)
{
    // Converting to one fixed format makes the pixel values of two different meters directly
    // comparable.
    const QImage image = meter.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QRect box = meter.levelRect();
    QList<QRgb> row;
    // Ten pixels are left out at each side. As QRect::right() is left + width - 1, a box 22 wide
    // yields exactly one pixel.
    for (int x = box.left() + 10; x < box.right() - 10; ++x)
        row << image.pixel(x, box.center().y());
    return row;
}

// The same of a meter made for that level alone.
QList<QRgb> levelRow(const std::shared_ptr<const morvi::riv::File> &file, double level)
{
    // A new stream and a new meter mean the picture depends on this level alone, with no trace of
    // earlier ones. The tests compare a meter with a history against it.
    morvi::Broadcast<MeterValues> stream;
    DashboardMeter meter(333, stream, file);
    // EXPECT is used here rather than ASSERT because a fatal assertion returns without a value and
    // so needs a void function.
    EXPECT_TRUE(showSettled(meter));
    stream.add(MeterValues{{static_cast<int>(DashboardMeter::levelObject), level}});
    // The value is awaited before the animation, because isAnimating() can also be false when the
    // level has not arrived yet.
    EXPECT_TRUE(waitUntil([&] { return meter.value() == level; }));
    EXPECT_TRUE(waitUntil([&] { return !meter.isAnimating(); }) && waitFrames(2));
    return levelRow(meter);
}

// Of the values sent on the stream, the meter takes the one keyed by its level object and ignores
// the other. The tick gaps are fixed fractions of the width less 130.
TEST(DashboardMeter, TicksAndTheLevelObjectOnly)
{
    // The texts for 0 and 8 carry a trailing space, and the comparison is exact, so the space is
    // part of what is expected.
    EXPECT_EQ(DashboardMeter::tickTexts(), (QStringList{"-40", "-30", "-20", "-10", "0 ", "8 ", "12", "16", "20", "24"}));
    // x = 333 - 130 = 203.
    const auto gaps = DashboardMeter::tickGaps(333);
    // Ten ticks have nine gaps between them. A fatal check, as the lines below index up to 8. At
    // width 333 the first gaps are 31.71875, the fifth 25.375 and the last 12.6875.
    ASSERT_EQ(gaps.size(), 9);
    EXPECT_DOUBLE_EQ(gaps[0], 203 * 0.15625);
    EXPECT_DOUBLE_EQ(gaps[3], 203 * 0.15625);
    EXPECT_DOUBLE_EQ(gaps[4], 203 * 0.125);
    EXPECT_DOUBLE_EQ(gaps[8], 203 * 0.0625);

    QString error;
    auto file = morvi::riv::File::decode(morvi::sim::meteringRiv(), &error);
    ASSERT_TRUE(file) << error.toStdString();
    morvi::Broadcast<MeterValues> stream;
    DashboardMeter meter(333, stream, file);
    meter.resize(333, 32);
    ASSERT_TRUE(meter.isValueBound());
    // The starting value is read rather than assumed, so the check below holds whatever the
    // decoded file begins with.
    const double before = meter.value().value_or(0);
    // A value for another object id. It must leave the meter where it was.
    stream.add(MeterValues{{1106, -3.0}});
    // That nothing changes gives no condition to wait for, so the event loop simply runs for a
    // while to let a delivery through.
    spin(10ms);
    EXPECT_DOUBLE_EQ(meter.value().value_or(0), before);
    // The id is cast because the map's keys are signed: the same 32 bits read as an int are
    // -286331154.
    stream.add(MeterValues{{static_cast<int>(0xEEEEEEEEu), -12.5}});
    spin(10ms);
    EXPECT_DOUBLE_EQ(meter.value().value_or(0), -12.5);
    ASSERT_EQ(meter.indicators().size(), 10);
    EXPECT_EQ(meter.indicators()[0]->pos(), QPoint(10, 3));
    EXPECT_LT(meter.indicators()[4]->x(), meter.indicators()[5]->x());

    // No metering file: the strip stays empty, nothing logged.
    LogCapture log;
    // The log capture exists before this meter is made, so an error logged by its constructor
    // would be caught too. The null file is accepted and leaves the value unbound.
    DashboardMeter empty(333, stream, nullptr);
    EXPECT_FALSE(empty.isValueBound());
    EXPECT_TRUE(log.messages(LogLevel::error).isEmpty());
}

// A tick's picture must depend on its text and its size at that moment, not on a size it was
// painted at earlier. Three comparisons show it: resized against newly made, back at the first
// size against the first picture, and one text against another.
TEST(DashboardMeter, ATickShowsItsTextAtEverySize)
{
    // Painted at one size, then at another: as a tick made at that size.
    Indicator tick(QStringLiteral("-40"));
    const QSize first = tick.size();
    const QImage small = tick.grab().toImage();
    tick.resize(first + QSize(6, 4));
    Indicator fresh(QStringLiteral("-40"));
    fresh.resize(tick.size());
    // The resized tick has been painted before, the fresh one has not. Equal pictures mean nothing
    // is left over from the smaller size.
    EXPECT_EQ(tick.grab().toImage(), fresh.grab().toImage());
    tick.resize(first);
    EXPECT_EQ(tick.grab().toImage(), small);
    Indicator other(QStringLiteral("24"));
    other.resize(first);
    // Guards the comparisons above: if ticks painted nothing, they would be equal as well, but
    // then two different texts would also look the same.
    EXPECT_NE(other.grab().toImage(), small);
}

// The cases share one meter and build on each other: the first ends at -11, the second sends -11
// again, the third hides the meter and sends -5, and the part after the loop shows it again.
// Changing their order changes what they test.
TEST(DashboardMeter, PaintsAFrameOnlyWhenWhatItShowsChangedAndNothingWhileHidden)
{
    auto file = morvi::riv::File::decode(morvi::sim::meteringRiv());
    ASSERT_TRUE(file);
    morvi::Broadcast<MeterValues> stream;
    DashboardMeter meter(333, stream, file);
    ASSERT_TRUE(showSettled(meter));
    const int level = static_cast<int>(0xEEEEEEEEu);
    const auto settled = [&] { return waitUntil([&] { return !meter.isAnimating(); }) && waitFrames(2); };
    struct Case {
        const char *name;
        QList<double> values;  // in one turn
        // Whether the meter is hidden before the values are sent.
        bool hidden;
        // Whether at least one paint is expected. How many there may be is bounded separately by
        // the frame clock.
        bool paints;
    };
    const Case cases[] = {
        {"ten levels at once: drawn once for the last", {-20, -19, -18, -17, -16, -15, -14, -13, -12, -11}, false, true},
        {"the same level again", {-11}, false, false},
        {"a new level while hidden", {-5}, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Visibility changes before the counts are read, so the baseline is taken in the state the
        // case is about.
        meter.setVisible(!c.hidden);
        const int paints = meter.paintCount();
        const long frames = morvi::FrameClock::instance().ticks();
        for (double v : c.values)
            stream.add(MeterValues{{level, v}});
        // The value must arrive even while the meter is hidden; it is just not drawn then. In the
        // second case this is true at once, and the frames waited for in settled() are what would
        // reveal a needless paint.
        ASSERT_TRUE(waitUntil([&] { return meter.value() == c.values.last(); }));
        ASSERT_TRUE(settled());
        EXPECT_EQ(meter.paintCount() > paints, c.paints);
        // At most one paint per tick of the frame clock. Ten levels sent in one turn can therefore
        // not cause ten paints unless ten frames went by.
        EXPECT_LE(meter.paintCount() - paints, morvi::FrameClock::instance().ticks() - frames);
    }
    // Shown again: the level that came while hidden is drawn.
    const int paints = meter.paintCount();
    meter.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&meter));
    ASSERT_TRUE(settled());
    // No value is sent between hiding and here, so this paint comes from showing the meter again.
    EXPECT_GT(meter.paintCount(), paints);
}

TEST(DashboardModuleControl, TagNamesHostAndSlot)
{
    // The host index counts from zero and is shown from one; the slot number is shown as given.
    EXPECT_EQ(DashboardModuleControl::tagText(0, 4), QStringLiteral("H1S4"));
    EXPECT_EQ(DashboardModuleControl::tagText(1, 3), QStringLiteral("H2S3"));
}

// On a narrow faceplate the tag is scaled down to fit, its text whole.
TEST_F(DashboardScreenTest, TheTagIsScaledDownToFitNotClipped)
{
    // 300 leaves room for the tag at its normal 12 pixels, while 40 is too narrow and forces a
    // smaller font.
    for (const int width : {300, 40}) {
        SCOPED_TRACE(width);
        DashboardModuleControl control(faceplateModule(7, 4, 1), width, 60, QString(), {});
        control.show();
        auto *tag = control.findChild<QWidget *>(QStringLiteral("dashboard_module_tag"));
        auto *text = control.findChild<QLabel *>(QStringLiteral("dashboard_module_tag_text"));
        ASSERT_TRUE(tag && text);
        ASSERT_TRUE(waitUntil([&] { return control.isVisible(); }));
        EXPECT_LE(tag->width(), width);
        EXPECT_EQ(text->text(), QStringLiteral("H2S4"));
        // The label is at least as wide as its text measured in its own font, so no letter is cut
        // off at the reduced size.
        EXPECT_GE(text->width(), text->fontMetrics().horizontalAdvance(text->text()));
        // QRect::right() is the last pixel inside, hence the comparison with width - 1. The same
        // holds for bottom() below.
        EXPECT_LE(text->geometry().right(), tag->width() - 1);
        EXPECT_EQ(tag->geometry().bottom(), control.height() - 1);
        if (width == 300)
            EXPECT_EQ(text->font().pixelSize(), 12);
        else
            EXPECT_LT(text->font().pixelSize(), 12);
    }
}

// A module that is not there keeps its faceplate with the values it left
// with, dimmed, and a drag over its knob turns nothing; the live module's
// board beside it takes the same drag.
TEST_F(DashboardScreenTest, AnAwayModuleShowsItsLastValuesDimmedAndTakesNoInput)
{
    auto live = faceplateModule(7, 4);
    live->setBoards(testBoardsWithGain(73));
    struct Case {
        const char *name;
        ModuleRepositoryPtr module;
        bool turns;
    };
    // The absent module is made from the live one, so both begin with gain 73 and the comparison
    // is like with like. The live case has to come first, because the last check reads the results
    // by index.
    const Case cases[] = {{"live", live, true}, {"away", ModuleRepositoryAbsent::of(*live), false}};
    double lightness[2] = {};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DashboardModuleControl control(c.module, 400, 200, QStringLiteral("Vox"), {});
        // A grabbed control has nothing behind it, so it fills its own background with black. A
        // dimmed faceplate then measures darker instead of blending with the default palette.
        QPalette dark = control.palette();
        dark.setColor(QPalette::Window, Qt::black);  // as the dashboard behind it
        control.setPalette(dark);
        control.setAutoFillBackground(true);
        control.show();
        ASSERT_TRUE(waitUntil([&] { return control.isVisible(); }));
        ModuleRiveBoard *board = control.board();
        ASSERT_NE(board, nullptr);
        ASSERT_NE(board->scene(), nullptr);
        // The -1 for a missing number is far from 73, so a board without a gain fails here instead
        // of passing unnoticed.
        EXPECT_NEAR(board->scene()->number("gain").value_or(-1), 73, 1e-6);
        EXPECT_EQ(board->takesInput(), c.turns);
        // The index comes from the address of the case, which works because the loop takes it by
        // reference; a copy would have an unrelated address. Measured before the drag, while both
        // show the same gain.
        lightness[&c - cases] = meanLightness(control.grab().toImage());
        const QRectF art = board->artboardRect();
        // The knob is aimed at as a fraction of the artboard, a fifth across and halfway down, so
        // it is found at whatever scale the board is drawn.
        const QPointF knob(art.left() + art.width() * 0.2, art.center().y());
        sendMouse(board, QEvent::MouseButtonPress, knob);
        sendMouse(board, QEvent::MouseMove, knob + QPointF(0, -20));
        sendMouse(board, QEvent::MouseMove, knob + QPointF(0, -40));
        // The release waits until the board's move timer is no longer running, so it does not cut
        // in on moves still being handled.
        ASSERT_TRUE(waitUntil([&] { return !board->isMoveTimerActive(); }));
        sendMouse(board, QEvent::MouseButtonRelease, knob + QPointF(0, -40));
        // Dragging up by 40 raises the gain. The threshold sits half a unit above the start, so
        // rounding around 73 does not count as a turn.
        EXPECT_EQ(board->scene()->number("gain").value_or(-1) > 73.5, c.turns);
        if (!c.turns)
            control.grab().save(QDir::tempPath() + QStringLiteral("/morvi-module-screens/dashboard_away_faceplate.png"));
    }
    // Less than 70 percent of the live lightness: if the live faceplate averaged 100, the away one
    // would have to stay under 70.
    EXPECT_LT(lightness[1], lightness[0] * 0.7) << "the stand-in's faceplate is not dimmed";
}

// The board tabs stay clear of the tag in the bottom-left corner: across the
// whole width while they fit beside it, right of it on a narrow faceplate.
TEST_F(DashboardScreenTest, TheBoardTabsAreNotCoveredByTheTag)
{
    // The heights that follow are 200, 125 and 106. The first width has room for tabs and tag side
    // by side, the others do not.
    for (const int width : {320, 200, 170}) {
        SCOPED_TRACE(width);
        DashboardModuleControl control(faceplateModule(7, 4, 1), width, int(width / 1.6), QString(), {});
        control.show();
        // Checked in this order because tabs() may still be null; it is asked for visibility only
        // once it exists.
        ASSERT_TRUE(waitUntil([&] { return control.isVisible() && control.tabs() && control.tabs()->isVisible(); }));
        ArtBoardSelection *tabs = control.tabs();
        const QList<QRectF> rects = tabs->tabRects(tabs->width());
        ASSERT_GE(rects.size(), 2);
        const QRectF tag = control.tag()->geometry();
        for (const QRectF &r : rects) {
            // The tab rectangles are relative to the tab widget and the tag's to the control, so
            // they are shifted into the control's coordinates before being compared.
            const QRectF placed = r.translated(tabs->pos());
            // QRectF::intersects does not count a shared edge, so a tab may begin exactly where
            // the tag ends.
            EXPECT_FALSE(placed.intersects(tag)) << placed.left() << " " << tag.right();
            // Unlike QRect, QRectF::right() is left + width, so a tab that ends exactly at the
            // control's edge passes.
            EXPECT_LE(placed.right(), width) << placed.left() << " " << placed.width() << " " << tabs->width();
            EXPECT_LE(placed.bottom(), control.height());
        }
        if (width == 320)
            EXPECT_EQ(tabs->geometry().width(), width);
    }
}

// The stored order is B, A, Z. Z has no path and gets no title; C is not in the stored order and
// goes to the end. The columns must follow that result, not the order of the published paths.
TEST_F(DashboardScreenTest, ColumnsFollowTheStateWithLabelMeterAndFaceplates)
{
    makeBloc({"B", "A", "Z"});
    // The third argument puts c on the second host, which is why its tag reads H2S2 further down.
    auto a = faceplateModule(1, 1), b = faceplateModule(2, 3), c = faceplateModule(3, 2, 1);
    // Set before publishing, so the file is there when the column makes its meter.
    a->m_meteringFile = morvi::riv::File::decode(morvi::sim::meteringRiv());
    publish({dashboardPath(0, 0, "A", {nullptr, a}), dashboardPath(0, 1, "C", {c}), dashboardPath(0, 2, "B", {b, a})});
    EXPECT_EQ(bloc->state().titles, (QStringList{"B", "A", "C"}));
    auto &view = show();
    ASSERT_TRUE(waitUntil([&] { return view.row()->columns().size() == 3; }, 2s));
    const auto columns = view.row()->columns();
    QStringList labels;
    for (auto *col : columns)
        labels << col->label();
    EXPECT_EQ(labels, (QStringList{"B", "A", "C"}));
    // Column B: two faceplates, the meter of its last module (a).
    auto *colB = columns[0];
    ASSERT_EQ(colB->controls().size(), 2);
    // 315 / 1.6 is 196.875, which qRound makes 197 pixels.
    EXPECT_EQ(colB->controls()[0]->size(), QSize(315, qRound(315 / 1.6)));
    // The 333 of columnWidth plus 10 makes 343, the step from one column to the next at size m.
    EXPECT_EQ(colB->width(), 315 + 18 + 10);
    ASSERT_NE(colB->meter(), nullptr);
    // Only a was given a metering file in this test, so a bound value shows that the meter belongs
    // to the last module of the column and not the first.
    EXPECT_TRUE(colB->meter()->isValueBound());
    EXPECT_EQ(colB->labelBar()->height(), 40);
    EXPECT_EQ(colB->labelBar()->zoomButton()->settings().tooltip, QStringLiteral("Zoom In"));
    EXPECT_EQ(colB->controls()[0]->tag()->findChild<QLabel *>()->text(), QStringLiteral("H1S3"));
    EXPECT_EQ(columns[2]->controls()[0]->tag()->findChild<QLabel *>()->text(), QStringLiteral("H2S2"));
    EXPECT_FALSE(colB->scrolls());
    // The longest column has two cells, so the minimum of four sets the row height.
    EXPECT_DOUBLE_EQ(view.row()->rowHeight(), 827.5);
    // The board is in dashboard mode: its drag moves reach the scroll holder.
    auto *board = colB->controls()[0]->board();
    ASSERT_NE(board, nullptr);
    EXPECT_FALSE(board->hasFailed());
}

// Two orders are kept: the titles shown, which lose a label when none of its paths has a module,
// and the stored order, which keeps it. That is how H1 comes back in second place rather than
// where its path index would put it.
TEST_F(DashboardScreenTest, H2StaysWhenH1sGroupHidesAndH1ComesBackInItsPlace)
{
    makeBloc();
    auto m1 = faceplateModule(1, 1), m2 = faceplateModule(2, 2);
    // Two paths are called H1, yet they count as one title, so there are two titles to order.
    publish({dashboardPath(0, 0, "H1", {m1}), dashboardPath(0, 1, "H1", {m1}), dashboardPath(0, 2, "H2", {m2})});
    // With two titles, moving 0 to 1 or 1 to 0 gives the same swap.
    bloc->add(DashboardBlocUpdateOrder(0, 1));  // H2 first
    ASSERT_TRUE(waitUntil([&] { return bloc->state().titles == QStringList{"H2", "H1"}; }, 2s));
    auto &view = show();
    // One H1 path has a null cell and the other no cells at all. Neither gives a column.
    publish({dashboardPath(0, 0, "H1", {nullptr}), dashboardPath(0, 1, "H1", {}), dashboardPath(0, 2, "H2", {m2})});
    ASSERT_TRUE(waitUntil([&] { return view.row()->columns().size() == 1; }, 2s));
    EXPECT_EQ(view.row()->columns()[0]->label(), QStringLiteral("H2"));
    EXPECT_EQ(bloc->state().titles, QStringList{"H2"});
    // The stored list still names H1 although the shown titles do not. Writing the shown titles
    // back here would lose its place.
    EXPECT_EQ(chain->stored, (QStringList{"H2", "H1"}));
    publish({dashboardPath(0, 0, "H1", {m1}), dashboardPath(0, 2, "H2", {m2})});
    ASSERT_TRUE(waitUntil([&] { return view.row()->columns().size() == 2; }, 2s));
    EXPECT_EQ(view.row()->columns()[1]->label(), QStringLiteral("H1"));
}

// When the first of two hosts leaves, the second becomes host 1: its tags say
// so at once, on the columns that were there (nothing is built again).
TEST_F(DashboardScreenTest, TagsFollowTheHostIndexWhenAHostBeforeLeaves)
{
    const QString firstAddress = QStringLiteral("127.66.6.1"), secondAddress = QStringLiteral("127.66.6.2");
    auto kick = faceplateModule(1, 1), snare = faceplateModule(2, 3), keys = faceplateModule(3, 5);
    // Set before the first connect, so that each host has its modules and paths by the time it is
    // connected. The address tells the two hosts apart.
    hosts.prepare = [&](ScriptedHost &h) {
        if (h.address() == firstAddress) {
            h.modules = {kick};
            // The paths carry -1 as their first argument while the expected tags run from H1 to
            // H2, so the host number cannot come from there; it follows the order of connecting.
            h.data.paths = {dashboardPath(-1, 0, "Kick", {kick})};
        } else {
            h.modules = {snare, keys};
            h.data.paths = {dashboardPath(-1, 0, "Snare", {snare}), dashboardPath(-1, 1, "Keys", {keys})};
        }
    };
    makeBloc();
    const auto first = hosts.connect(firstAddress);
    ASSERT_TRUE(first && hosts.connect(secondAddress));
    auto &view = show(QSize(1400, 900));
    // Collects the tags column by column and top to bottom, so a single comparison covers texts,
    // order and number of controls.
    const auto tags = [&] {
        QStringList out;
        for (auto *c : view.row()->columns())
            for (auto *control : c->controls())
                out << control->tag()->findChild<QLabel *>()->text();
        return out;
    };
    ASSERT_TRUE(waitUntil([&] { return tags() == QStringList{"H1S1", "H2S3", "H2S5"}; }, 3s)) << tags().join(' ').toStdString();
    // QPointer turns null when its object is destroyed. This is how the checks below can tell a
    // relabelled column from one built again in its place.
    const QPointer<DashboardPathWidget> snareColumn = view.row()->columns()[1], keysColumn = view.row()->columns()[2];
    const QPointer<DashboardModuleControl> snareControl = snareColumn->controls()[0];

    hosts.drop(first);
    // Also waits until no handler is running, so the column list is not compared while a later
    // update could still change it.
    ASSERT_TRUE(waitUntil([&] { return view.row()->columns().size() == 2 && !bloc->runningHandlers(); }, 3s));
    EXPECT_TRUE(waitUntil([&] { return tags() == QStringList{"H1S3", "H1S5"}; }, 2s)) << tags().join(' ').toStdString();
    ASSERT_TRUE(snareColumn && keysColumn && snareControl);
    // Compares the pointers themselves: the same two widgets, in the same order, each one place
    // further to the front.
    EXPECT_EQ(view.row()->columns(), (QList<DashboardPathWidget *>{snareColumn.data(), keysColumn.data()}));
    EXPECT_EQ(snareColumn->controls()[0], snareControl.data());
    // The tag still fits in its corner after the change.
    EXPECT_EQ(snareControl->tag()->geometry().bottom(), snareControl->height() - 1);
}

// A new path list rebuilds only the columns it changed: the others are the
// same widgets, named for their new places.
TEST_F(DashboardScreenTest, ANewPathListRebuildsOnlyTheColumnsItChanged)
{
    makeBloc();
    auto a = faceplateModule(1, 1), b = faceplateModule(2, 2), c = faceplateModule(3, 3), d = faceplateModule(4, 4);
    publish({dashboardPath(0, 0, "A", {a}), dashboardPath(0, 1, "B", {b}), dashboardPath(0, 2, "C", {c})});
    auto &view = show(QSize(1400, 900));
    ASSERT_TRUE(waitUntil([&] { return view.row()->columns().size() == 3; }, 2s));
    // Held through QPointer so that the end of A and of the old B can be seen as null.
    const QPointer<DashboardPathWidget> colA = view.row()->columns()[0], colB = view.row()->columns()[1],
                                        colC = view.row()->columns()[2];
    // A goes, B gets another module, D comes.
    publish({dashboardPath(0, 1, "B", {b, d}), dashboardPath(0, 5, "C", {c}), dashboardPath(0, 3, "D", {d})});
    ASSERT_TRUE(waitUntil([&] { return view.row()->columns().size() == 3; }, 2s));
    // A widget passed to deleteLater() lives until its deferred delete event is handled. Sending
    // those events now makes the null checks below reliable.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto columns = view.row()->columns();
    QStringList labels;
    for (auto *col : columns)
        labels << col->label();
    ASSERT_EQ(labels, (QStringList{"B", "C", "D"}));
    EXPECT_FALSE(colA);
    // B kept its label but has other modules, so it counts as changed and gets a new widget.
    EXPECT_FALSE(colB);
    EXPECT_EQ(columns[0]->controls().size(), 2);
    EXPECT_EQ(columns[1], colC.data());
    // C moved from place 2 to place 1, so its object names, its label bar's and its item's must
    // carry the new index although the widget is old.
    for (int i = 0; i < columns.size(); ++i) {
        EXPECT_EQ(columns[i]->objectName(), QStringLiteral("dashboard_path_%1").arg(i));
        EXPECT_EQ(columns[i]->labelBar()->objectName(), QStringLiteral("dashboard_path_label_%1").arg(i));
        EXPECT_EQ(columns[i]->parentWidget()->objectName(), QStringLiteral("dashboard_column_%1").arg(i));
    }
    // The kept column has taken over the new path data too: its index went from 2 to 5 without a
    // rebuild.
    EXPECT_EQ(colC->path().pathIndex, 5);
    EXPECT_GT(colC->parentWidget()->x(), columns[0]->parentWidget()->x());
}

// A long new list is built a few widgets per turn, in order, with slots of
// the same width standing in; a later list builds only what it changed.
TEST(DashboardListView, BuildsAFewNewWidgetsPerTurnAndOnlyWhatChanged)
{
    using List = CachedReorderableDashboardListView<int>;
    // Records each call of the build function in order. It is the evidence for how many widgets
    // were made and which ones.
    QStringList built;
    List list(
        {},
        [&](int item, int) {
            built << QString::number(item);
            auto *w = new QWidget;
            w->setObjectName(QStringLiteral("item_%1").arg(item));
            w->setFixedSize(50, 20);
            return w;
        },
        {});
    // The first function gives the key by which an old widget is matched to an item of the new
    // list. The second is called to bring a kept widget up to date, and here there is nothing to
    // do.
    list.keepUnchanged([](int item) { return QString::number(item); }, [](QWidget *, int, int) {});
    list.resize(300, 100);
    QList<int> items;
    for (int i = 0; i < 20; ++i)
        items << i;
    list.setItems(items);
    // The first batch is built inside setItems itself, before the event loop runs; the rest
    // follows in later turns.
    EXPECT_EQ(built.size(), List::buildsPerTurn);
    EXPECT_TRUE(list.isBuilding());
    // Each item has a slot from the start, built or not. Unbuilt slots have the width of the built
    // ones, so the content is already 20 × 50 = 1000 wide and the scroll range does not grow while
    // building goes on.
    ASSERT_EQ(list.itemWidgets().size(), 20);
    EXPECT_EQ(list.itemWidgets().last()->width(), 50);
    EXPECT_EQ(list.content()->width(), 20 * 50);
    ASSERT_TRUE(waitUntil([&] { return !list.isBuilding(); }, 2s));
    EXPECT_EQ(built.size(), 20);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(list.itemWidgets()[i]->objectName(), QStringLiteral("item_%1").arg(i));
        EXPECT_EQ(list.itemWidgets()[i]->x(), i * 50);
    }
    EXPECT_TRUE(list.content()->findChildren<QWidget *>(QStringLiteral("dashboard_row_pending")).isEmpty());
    // One item replaced, one moved to the front: one widget built.
    built.clear();
    items[5] = 99;
    // Moving the last item to the front shifts the others by one, so the replaced item goes from
    // index 5 to 6.
    items.move(19, 0);
    list.setItems(items);
    // 99 is the one key not seen before. Item 19 is merely moved, with the widget it already had.
    EXPECT_EQ(built, QStringList{"99"});
    EXPECT_FALSE(list.isBuilding());
    EXPECT_EQ(list.itemWidgets()[0]->objectName(), QStringLiteral("item_19"));
    EXPECT_EQ(list.itemWidgets()[6]->objectName(), QStringLiteral("item_99"));
    // A column dragged while the rest are built stays under the pointer.
    QList<int> others;
    for (int i = 100; i < 120; ++i)
        others << i;
    // None of the keys 100 to 119 is known, so building takes several turns again and a drag can
    // start in the middle of it.
    list.setItems(others);
    ASSERT_TRUE(list.isBuilding());
    QWidget *first = list.itemWidgets()[0];
    list.beginDrag(first, QPointF(0, 0));
    list.dragTo(QPointF(30, 0));
    ASSERT_TRUE(waitUntil([&] { return !list.isBuilding(); }, 2s));
    // Finishing the other widgets lays the row out again, which must not put the dragged one back
    // to the start of its slot at 0.
    EXPECT_EQ(first->x(), 30);
    EXPECT_TRUE(list.isDragging());
}

// With the widths known, only slots near the view are built; the others
// stand in at their exact width until a scroll brings them near.
TEST(DashboardListView, BuildsOnlyNearTheViewInSlotsOfTheRightWidth)
{
    using List = CachedReorderableDashboardListView<int>;
    QList<int> built;
    List list(
        {},
        [&](int item, int) {
            built << item;
            auto *w = new QWidget;
            w->setObjectName(QStringLiteral("item_%1").arg(item));
            // Multiples of five are 80 wide and the rest 50. With mixed widths, a slot that
            // guessed its width from its neighbours would be wrong.
            w->setFixedSize(item % 5 == 0 ? 80 : 50, 20);
            return w;
        },
        {});
    list.keepUnchanged([](int item) { return QString::number(item); }, [](QWidget *, int, int) {});
    // The width function must agree with the size the builder gives its widget, otherwise the row
    // would shift whenever a slot is replaced by the real thing.
    list.buildNearView([](int item) { return item % 5 == 0 ? 80 : 50; });
    list.resize(300, 100);
    list.show();
    QList<int> items;
    for (int i = 0; i < 40; ++i)
        items << i;
    QList<int> x;  // where each slot starts
    // Running sum of the widths: 0, 80, 130, 180, 230, 280 and so on. Five items take 280, so all
    // forty take 2240. The step adds the width of item i before i is advanced.
    for (int i = 0, at = 0; i < 40; at += i % 5 == 0 ? 80 : 50, ++i)
        x << at;
    // The items whose slot touches the range from lo to hi, both ends included. Worked out from
    // the widths alone, independently of the list.
    const auto near = [&](int lo, int hi) {
        QList<int> out;
        for (int i = 0; i < 40; ++i)
            if (x[i] + (i % 5 == 0 ? 80 : 50) >= lo && x[i] <= hi)
                out << i;
        return out;
    };
    list.setItems(items);
    EXPECT_LE(built.size(), List::buildsPerTurn);
    ASSERT_TRUE(waitUntil([&] { return !list.isBuilding(); }, 2s));
    // Shown 0..300, half a view either side.
    EXPECT_EQ(built, near(-150, 450));
    // The last item is number 39, no multiple of five, hence 50 for its width.
    EXPECT_EQ(list.content()->width(), x.last() + 50);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(list.itemWidgets()[i]->x(), x[i]) << i;
    EXPECT_EQ(list.itemWidgets()[39]->objectName(), QStringLiteral("dashboard_row_pending"));

    // Scrolled on: what comes near is built, in place; nothing moves.
    list.horizontalScrollBar()->setValue(1000);
    ASSERT_TRUE(waitUntil([&] { return !list.isBuilding(); }, 2s));
    // Order matters: first the items built at the start, then those near the new place. At 1000
    // the range is 850 to 1450, which items 15 to 25 touch: 14 ends at 840 and 26 starts at 1480.
    // Items built earlier are kept and not built twice.
    QList<int> expected = near(-150, 450);
    for (int i : near(850, 1450))
        if (!expected.contains(i))
            expected << i;
    EXPECT_EQ(built, expected);
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(list.itemWidgets()[i]->x(), x[i]) << i;
        EXPECT_EQ(list.itemWidgets()[i]->objectName(),
                  expected.contains(i) ? QStringLiteral("item_%1").arg(i) : QStringLiteral("dashboard_row_pending"))
            << i;
    }
    // A new item far from the view waits; one in view is built at once.
    built.clear();
    // 101 and 121 are as wide as the items they replace, 50 each, so no slot moves. Item 21 starts
    // at 1200, inside the view at 1000 to 1300, while item 1 starts at 80, far to the left.
    items[1] = 101;
    items[21] = 121;
    list.setItems(items);
    EXPECT_EQ(built, QList<int>{121});
    EXPECT_FALSE(list.isBuilding());
    list.horizontalScrollBar()->setValue(0);
    ASSERT_TRUE(waitUntil([&] { return !list.isBuilding(); }, 2s));
    // Scrolling back builds 101 alone. Its neighbours kept their widgets while they were out of
    // view.
    EXPECT_EQ(built, (QList<int>{121, 101}));
}

// A column far out of view stands in at the width it will have, zoomed or
// not, so the row does not shift when it is built.
TEST_F(DashboardScreenTest, ColumnsFarOutOfViewAreBuiltWhenScrolledNearAndNothingMoves)
{
    makeBloc();
    QList<Path> paths;
    for (int i = 0; i < 12; ++i)
        paths << dashboardPath(0, i, QStringLiteral("P%1").arg(i), {faceplateModule(i + 1, i + 1)});
    // P9 is zoomed before anything is shown, so its slot has to have the zoomed width while there
    // is no widget to measure yet.
    zoom->add(QStringLiteral("P9"));
    ASSERT_TRUE(waitUntil([&] { return zoom->state() == QStringList{"P9"}; }, 1s));
    publish(paths);
    auto &view = show(QSize(700, 900));
    ASSERT_TRUE(waitUntil([&] { return !view.row()->list()->isBuilding() && !view.row()->columns().isEmpty(); }, 2s));
    auto *list = view.row()->list();
    const int shownAtFirst = static_cast<int>(view.row()->columns().size());
    // Fails if all twelve columns were built at once, in which case the rest of the test would
    // prove nothing.
    ASSERT_LT(shownAtFirst, 12);
    // The start of each slot before scrolling, kept to compare with the layout once more columns
    // are built.
    QList<int> slots;
    for (auto *w : list->itemWidgets())
        slots << w->x();
    const int width = list->content()->width();
    view.scrollController()->setValue(view.scrollController()->maximum());
    ASSERT_TRUE(waitUntil([&] { return !list->isBuilding(); }, 2s));
    // Read again after the scroll, because columns() has grown by the ones built since.
    const auto columns = view.row()->columns();
    ASSERT_GT(columns.size(), shownAtFirst);
    EXPECT_EQ(columns.last()->label(), QStringLiteral("P11"));
    EXPECT_EQ(list->content()->width(), width);
    for (int i = 0; i < list->itemWidgets().size(); ++i)
        EXPECT_EQ(list->itemWidgets()[i]->x(), slots[i]) << i;
    for (auto *c : columns)
        EXPECT_EQ(c->parentWidget()->width(), DashboardPathWidget::widthFor(Size::m, c->label() == "P9")) << c->label().toStdString();
    // If both widths were equal, the check on P9 above would pass without showing anything about
    // zoom.
    EXPECT_NE(DashboardPathWidget::widthFor(Size::m, true), DashboardPathWidget::widthFor(Size::m, false));
}

// A wheel turned over a point of a shown widget, delivered as the window
// system delivers one: to the widget under the pointer, then up through its
// parents until one takes it.
void turnWheel(QWidget *over, QPoint at, QPoint angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *top = over->window();
    const QPoint inTop = over->mapTo(top, at);
    // The pixel delta is left empty, so the angle alone decides the step, as with an ordinary
    // notched wheel.
    QWheelEvent e(inTop, top->mapToGlobal(inTop), QPoint(), angle, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    // A helper of QtTest that marks the event as coming from the window system, which user code
    // cannot otherwise do.
    QSpontaneKeyEvent::setSpontaneous(&e);
    qApp->notify(top->windowHandle(), &e);  // as QTest sends keys: sendEvent would make it not spontaneous
}

QScrollBar *tabScroll(DashboardTabPage &page)
{
    // Expects the page to contain the named scroll area; findChild returns null otherwise.
    return page.findChild<QScrollArea *>(QStringLiteral("dashboard_tab_scroll"))->verticalScrollBar();
}

// The row is wider than the tab and its columns taller than the tab: a
// horizontal wheel or Shift with the wheel scrolls the row sideways wherever
// the pointer is, a column that scrolls by itself included; the plain wheel
// still scrolls the tab down.
TEST_F(DashboardScreenTest, AHorizontalWheelOrShiftWithTheWheelScrollsTheRowSideways)
{
    makeBloc();
    QList<Path> paths;
    ModuleCells six;
    for (int i = 0; i < 6; ++i)
        six << faceplateModule(20 + i, i + 1);
    for (int i = 0; i < 6; ++i)
        paths << dashboardPath(0, i, QStringLiteral("P%1").arg(i), i == 1 ? six : ModuleCells{faceplateModule(i + 1, i + 1)});
    // Column 1 gets six modules so that it scrolls by itself; its neighbours have one each and
    // leave empty row beneath them.
    publish(paths);
    // The tab of a 1280 × 800 window.
    auto &tab = showPage(QSize(1280, 582));
    auto *view = tab.container();
    // Columns out of view may stay unbuilt, so the test asks for just the three it indexes.
    ASSERT_TRUE(waitUntil([&] { return !view->row()->list()->isBuilding() && view->row()->columns().size() >= 3; }, 2s));
    auto *row = view->scrollController();
    auto *down = tabScroll(tab);
    // The turns start at 200 and move by 40 either way, so this range keeps them clear of both
    // ends, where clamping would hide a wrong step.
    ASSERT_GT(row->maximum(), 400);
    // Without room to move, the checks that the tab stayed at 0 would mean nothing.
    ASSERT_GT(down->maximum(), 0);
    auto *tall = view->row()->columns()[1];
    ASSERT_TRUE(tall->scrolls());
    auto *tallScroll = tall->faceplateArea()->verticalScrollBar();
    auto *shortFace = view->row()->columns()[2]->controls()[0];

    struct Place {
        const char *name;
        QWidget *widget;
        // In the coordinates of the widget itself; turnWheel maps it to the window.
        QPoint at;
    };
    // The third place lies 100 pixels below a one-module column, still inside the row, where no
    // faceplate can receive the wheel.
    const Place places[] = {
        {"a faceplate", shortFace, shortFace->rect().center()},
        {"a faceplate of a column that scrolls", tall->controls()[0], tall->controls()[0]->rect().center()},
        {"the empty row under a short column", view->row()->list()->content(),
         shortFace->mapTo(view->row()->list()->content(), QPoint(20, shortFace->height() + 100))},
        {"the label bar", tall->labelBar(), QPoint(tall->labelBar()->width() / 2, 20)},
    };
    struct Turn {
        QPoint angle;
        Qt::KeyboardModifiers modifiers;
        // Expected change of the row's scroll value. One notch, an angle of 120, is 40 pixels, and
        // a negative angle moves the row to the right.
        int moved;  // along the row
    };
    const Turn turns[] = {
        {QPoint(0, -120), Qt::ShiftModifier, 40},
        {QPoint(0, 120), Qt::ShiftModifier, -40},
        {QPoint(-120, 0), Qt::NoModifier, 40},  // tilted right
        {QPoint(120, 0), Qt::NoModifier, -40},
    };
    for (const auto &place : places) {
        for (const auto &turn : turns) {
            SCOPED_TRACE(std::string(place.name) + " " + std::to_string(turn.angle.x()) + "," + std::to_string(turn.angle.y()));
            // The three scroll bars are reset for each turn, so steps do not add up and a bar that
            // wrongly moved shows as other than 0.
            row->setValue(200);
            down->setValue(0);
            tallScroll->setValue(0);
            turnWheel(place.widget, place.at, turn.angle, turn.modifiers);
            EXPECT_EQ(row->value(), 200 + turn.moved);
            EXPECT_EQ(down->value(), 0);
            EXPECT_EQ(tallScroll->value(), 0);
        }
    }
    // The plain wheel over a short column scrolls the tab, not the row.
    row->setValue(200);
    turnWheel(shortFace, shortFace->rect().center(), QPoint(0, -120));
    EXPECT_EQ(row->value(), 200);
    EXPECT_GT(down->value(), 0);
}

// Wherever the tab is scrolled, the row's horizontal bar is drawn at the
// bottom of what is seen while the row is wider than the tab, and the tab
// goes down no further than the deepest column reaches.
TEST_F(DashboardScreenTest, TheRowsBarStaysInViewAndTheTabNeverScrollsPastTheColumns)
{
    // Each case builds a new page and state holder. The bar is checked at the top, halfway and at
    // the bottom of the tab's scroll range.
    struct Case {
        const char *name;
        QSize tab;
        Size size;
        QList<int> modules;  // per column
        int deepest;         // the deepest column's height
    };
    // The deepest columns come to 473.75, 974.375 and 1221.25, rounded to 474, 974 and 1221. The
    // third uses the row's height, because six faceplates would need more and scroll inside it.
    const Case cases[] = {
        // 40 label + 32 meter + faceplates + 8 insets.
        {"1280 x 800, M, short columns", QSize(1280, 582), Size::m, {1, 2, 1, 1, 1, 1}, qRound(80 + 2 * 315 / 1.6)},
        {"1600 x 1000, L", QSize(1600, 782), Size::l, {1, 3, 1, 1}, qRound(80 + 3 * 477 / 1.6)},
        // Six faceplates scroll inside a column as high as the row.
        {"1280 x 800, M, a column that scrolls", QSize(1280, 582), Size::m, {1, 6, 1, 1, 1}, qRound(315 / 1.6 * 6 + 40)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The page of the previous case goes before its state holder is closed. In the first round
        // there is no holder yet, hence the check.
        page.reset();
        if (bloc)
            bloc->close();
        makeBloc();
        sizeHolder->emit(c.size);
        QList<Path> paths;
        for (int i = 0; i < c.modules.size(); ++i) {
            ModuleCells cells;
            // Gives each module a number of its own across the columns, as long as a column has at
            // most ten: column 0 has 1 to 6 at most, column 1 starts at 11.
            for (int k = 0; k < c.modules[i]; ++k)
                cells << faceplateModule(10 * i + k + 1, k + 1);
            paths << dashboardPath(0, i, QStringLiteral("P%1").arg(i), cells);
        }
        publish(paths);
        auto &tab = showPage(c.tab);
        auto *view = tab.container();
        ASSERT_TRUE(waitUntil([&] { return !view->row()->list()->isBuilding() && view->row()->columns().size() >= 2; }, 2s));
        auto *down = tabScroll(tab);
        auto *viewport = tab.findChild<QScrollArea *>(QStringLiteral("dashboard_tab_scroll"))->viewport();
        const int seen = viewport->height();
        // Down to the deepest column's bottom and the band under it.
        EXPECT_EQ(down->maximum(), std::max(0, c.deepest + 16 - seen));
        auto *bar = view->row()->horizontalBar();
        ASSERT_GT(view->scrollController()->maximum(), 0);
        for (const int at : {0, down->maximum() / 2, down->maximum()}) {
            SCOPED_TRACE(at);
            down->setValue(at);
            // The thumb, whole and shown, along the bottom edge of the tab.
            const QRect thumb(bar->mapTo(viewport, bar->thumbRect().topLeft()), bar->thumbRect().size());
            EXPECT_TRUE(bar->isThumbShown());
            EXPECT_FALSE(thumb.isEmpty());
            // The bar sits at the bottom of the viewport or at the bottom of the row, whichever is
            // higher up. In the third case at 655, the row's end is at 1221 - 655 = 566, above the
            // viewport's 582, so the thumb's last pixel is 565.
            EXPECT_EQ(thumb.bottom(), std::min(seen, qRound(view->row()->rowHeight()) - at) - 1);
            EXPECT_GE(thumb.top(), 0);
        }
        // At the lowest place the deepest column's foot is in sight, the band
        // under it; no further.
        int foot = 0;
        // Goes through the columns built so far. The deepest one is at index 1 in each case, near
        // the left edge, so it is among them.
        for (auto *column : view->row()->columns())
            foot = std::max(foot, column->mapTo(viewport, QPoint(0, column->height())).y());
        EXPECT_LE(foot, seen);
        // When the tab cannot scroll, the foot may lie anywhere above the edge, so the exact
        // distance of 16 applies only if there is a range.
        if (down->maximum() > 0)
            EXPECT_EQ(foot, seen - 16);
    }
}

// A row that fits the tab shows no horizontal bar and does not scroll.
TEST_F(DashboardScreenTest, ARowThatFitsShowsNoHorizontalBar)
{
    // Two columns of 343 take 686 pixels, less than half of the tab's 1600.
    makeBloc();
    publish({dashboardPath(0, 0, "A", {faceplateModule(1, 1)}), dashboardPath(0, 1, "B", {faceplateModule(2, 2)})});
    auto &tab = showPage(QSize(1600, 782));
    auto *view = tab.container();
    ASSERT_TRUE(waitUntil([&] { return view->row()->columns().size() == 2; }, 2s));
    EXPECT_EQ(view->scrollController()->maximum(), 0);
    EXPECT_FALSE(view->row()->horizontalBar()->isThumbShown());
    EXPECT_EQ(tabScroll(tab)->maximum(), 0);
}

// While Space is held a layer lies over the view and takes the mouse. A press on the band below
// the columns starts a pan; one on a faceplate does neither that nor reaches the board. Mouse
// events go through the window, so Qt itself picks the receiver.
TEST_F(DashboardScreenTest, SpaceDragOnTheBandPansAndFaceplatesGetNothing)
{
    makeBloc();
    auto &view = showFaceplateRow(5, QSize(700, 900));
    // The helper records its failures itself but cannot end this test, so the test stops here if
    // there were any.
    ASSERT_FALSE(HasFailure());
    auto *bar = view.scrollController();
    ASSERT_GT(bar->maximum(), 200);
    bar->setValue(200);
    view.activateWindow();
    view.setFocus();
    auto *window = view.window()->windowHandle();
    ASSERT_NE(window, nullptr);

    // Count what reaches the boards.
    struct Counter : QObject {
        // Counts presses and moves together, as neither may reach a board while Space is held.
        int presses = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseMove)
                ++presses;
            // Returning false passes the event on, so counting does not change what the boards
            // receive.
            return false;
        }
    } counter;
    for (auto *col : view.row()->columns())
        for (auto *c : col->controls())
            c->board()->installEventFilter(&counter);

    QTest::keyPress(&view, Qt::Key_Space);
    EXPECT_TRUE(view.isSpacePressed());
    EXPECT_EQ(view.cursorShape(), Qt::OpenHandCursor);
    EXPECT_EQ(view.spaceLayer()->cursor().shape(), Qt::OpenHandCursor);
    // On the band under the columns, through the window: the layer takes it.
    const int bandY = qRound(view.row()->rowHeight()) + 8;
    QPoint at(400, bandY);
    EXPECT_EQ(view.childAt(at), view.spaceLayer());
    QTest::mousePress(window, Qt::LeftButton, {}, at);
    EXPECT_TRUE(view.isDragging());
    EXPECT_EQ(view.spaceLayer()->cursor().shape(), Qt::ClosedHandCursor);
    // Five moves of 20 to the left add 100 to the scroll value, from 200 to 300.
    for (int i = 0; i < 5; ++i) {
        at += QPoint(-20, 0);
        QTest::mouseMove(window, at);
    }
    EXPECT_EQ(bar->value(), 300);  // the content follows the pointer
    QTest::mouseRelease(window, Qt::LeftButton, {}, at);
    EXPECT_FALSE(view.isDragging());
    // Over a faceplate with Space held: no pan, and the board hears nothing.
    auto *face = view.row()->columns()[1]->controls()[0];
    const QPoint overFace = face->mapTo(&view, face->rect().center());
    QTest::mousePress(window, Qt::LeftButton, {}, overFace);
    QTest::mouseMove(window, overFace + QPoint(-30, 5));
    QTest::mouseRelease(window, Qt::LeftButton, {}, overFace + QPoint(-30, 5));
    EXPECT_EQ(bar->value(), 300);
    EXPECT_EQ(counter.presses, 0);
    // Pressed on the band, released over a column: the drag is over, and
    // moves without the button leave the row where it is.
    QTest::mousePress(window, Qt::LeftButton, {}, at);
    ASSERT_TRUE(view.isDragging());
    QTest::mouseMove(window, overFace);
    QTest::mouseRelease(window, Qt::LeftButton, {}, overFace);
    EXPECT_FALSE(view.isDragging());
    EXPECT_EQ(view.spaceLayer()->cursor().shape(), Qt::OpenHandCursor);
    // Crossing over to the faceplate may itself have moved the row, so the value is read after the
    // release and not assumed.
    const int afterRelease = bar->value();
    for (int i = 0; i < 3; ++i)
        QTest::mouseMove(window, at + QPoint(-40 * (i + 1), 0));
    EXPECT_EQ(bar->value(), afterRelease);
    QTest::keyRelease(&view, Qt::Key_Space);
    EXPECT_FALSE(view.isSpacePressed());
    EXPECT_FALSE(view.spaceLayer()->isVisible());
    EXPECT_EQ(view.cursorShape(), std::nullopt);
    // Without Space the faceplate gets the press again.
    QTest::mousePress(window, Qt::LeftButton, {}, overFace);
    QTest::mouseRelease(window, Qt::LeftButton, {}, overFace);
    // Also shows that the counter works; without this, the zero further up could mean that the
    // filters were never reached.
    EXPECT_GT(counter.presses, 0);
}

// Ends panning in two ways that bring no key release: focus lost during a drag, and the window
// deactivated with Space held. If either were ignored, the layer would go on taking the mouse.
TEST_F(DashboardScreenTest, LosingFocusOrActivationEndsSpacePanning)
{
    makeBloc();
    publish({dashboardPath(0, 0, "A", {faceplateModule(1, 1)})});
    auto &view = show();
    QTest::keyPress(&view, Qt::Key_Space);
    // Calls the handler directly with a point on the band, 8 pixels under the row.
    view.pointerDown(QPoint(600, qRound(view.row()->rowHeight()) + 8));
    ASSERT_TRUE(view.isDragging());
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(&view, &out);
    EXPECT_FALSE(view.isSpacePressed());
    EXPECT_FALSE(view.isDragging());
    EXPECT_FALSE(view.spaceLayer()->isVisible());
    // A key repeat does not count; a second press after focus does.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QString(), true);
    // The last argument marks the event as an auto-repeat. Space still held after focus was lost
    // must not start panning again by its repeats.
    QApplication::sendEvent(&view, &repeat);
    EXPECT_FALSE(view.isSpacePressed());
    QTest::keyPress(&view, Qt::Key_Space);
    ASSERT_TRUE(view.isSpacePressed());
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(&view, &deactivate);
    EXPECT_FALSE(view.isSpacePressed());
}

// X11 now and then reports a held key's repeat as a plain release followed
// by a plain press, both at the time of the repeat. Such a pair keeps the
// Space drag going, whether the press comes in the same batch or a later
// one; a release with no press of its time lets go.
TEST_F(DashboardScreenTest, ARepeatSeenAsReleaseAndPressKeepsTheSpaceDragGoing)
{
    makeBloc();
    auto &view = showFaceplateRow(5, QSize(700, 900));
    ASSERT_FALSE(HasFailure());
    auto *bar = view.scrollController();
    ASSERT_GT(bar->maximum(), 400);
    view.activateWindow();
    view.setFocus();
    auto *window = view.window()->windowHandle();
    ASSERT_NE(window, nullptr);
    // The timestamp is what tells a repeat from a real release, so it is set by hand, and the
    // event is marked as coming from the window system.
    const auto key = [&](QEvent::Type type, quint64 time) {
        QKeyEvent e(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        e.setTimestamp(time);
        QSpontaneKeyEvent::setSpontaneous(&e);
        QApplication::sendEvent(&view, &e);
    };
    struct Case {
        const char *what;
        // Equal to the release time for a repeat, 600 later for a real second press, and empty
        // when the key stays up.
        std::optional<quint64> pressAt;  // the press after the release at 2000
        // Whether the event loop runs between release and press, so that the view has to join the
        // two across turns.
        bool laterBatch;
        // Whether the drag begun before the release still moves the row afterwards.
        bool pans;
    };
    const Case cases[] = {
        {"repeat, press in the same batch", 2000, false, true},
        {"repeat, press in a later batch", 2000, true, true},
        {"let go, pressed again later", 2600, false, false},
        {"let go", std::nullopt, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        bar->setValue(200);
        key(QEvent::KeyPress, 1000);
        ASSERT_TRUE(view.isSpacePressed());
        QPoint at(400, qRound(view.row()->rowHeight()) + 8);
        QTest::mousePress(window, Qt::LeftButton, {}, at);
        ASSERT_TRUE(view.isDragging());
        at += QPoint(-20, 0);
        QTest::mouseMove(window, at);
        // The drag works before the release: one move of 20 takes the row from 200 to 220.
        ASSERT_EQ(bar->value(), 220);

        key(QEvent::KeyRelease, 2000);
        if (c.laterBatch)
            QCoreApplication::processEvents();
        if (c.pressAt)
            key(QEvent::KeyPress, *c.pressAt);
        // Lets work put off by the release happen before the pointer moves on.
        QCoreApplication::processEvents();
        for (int i = 0; i < 3; ++i) {
            at += QPoint(-20, 0);
            QTest::mouseMove(window, at);
        }
        // Three further moves of 20 give 280 if the drag went on; otherwise the row stays at 220.
        EXPECT_EQ(bar->value(), c.pans ? 280 : 220);
        EXPECT_EQ(view.isDragging(), c.pans);
        // Held again and still panning are separate things: a press at 2600 makes Space count as
        // held, but the old drag is over.
        EXPECT_EQ(view.isSpacePressed(), c.pressAt.has_value());
        std::optional<Qt::CursorShape> cursor;
        // Closed hand while the drag goes on, open hand when Space is merely held, and no cursor
        // of its own when it is up.
        if (c.pressAt)
            cursor = c.pans ? Qt::ClosedHandCursor : Qt::OpenHandCursor;
        EXPECT_EQ(view.cursorShape(), cursor);
        QTest::mouseRelease(window, Qt::LeftButton, {}, at);
        EXPECT_FALSE(view.isDragging());
        EXPECT_EQ(view.spaceLayer()->isVisible(), c.pressAt.has_value());
        key(QEvent::KeyRelease, 3000);
        // Each case must begin with Space up. In the last one it is up already, so this release
        // has nothing to end.
        ASSERT_FALSE(view.isSpacePressed());
    }
}

TEST_F(DashboardScreenTest, DragWithoutSpacePansOnEmptyRowButNotOverAColumn)
{
    makeBloc();
    auto &view = showFaceplateRow(4, QSize(600, 900));
    ASSERT_FALSE(HasFailure());
    auto *bar = view.scrollController();
    bar->setValue(100);
    // Under a one-faceplate column, inside the row: empty.
    auto *content = view.row()->list()->content();
    const QPoint empty(200, 600);
    // At m a one-module column is about 277 high and the row 828, so y = 600 is under the column
    // yet inside the row. Checked here, because over a column the drag would not pan.
    ASSERT_EQ(view.row()->columnAt(content->mapTo(view.row(), empty)), nullptr);
    sendMouse(content, QEvent::MouseButtonPress, empty);
    sendMouse(content, QEvent::MouseMove, empty + QPoint(-40, 0));
    sendMouse(content, QEvent::MouseButtonRelease, empty + QPoint(-40, 0));
    // Dragging 40 to the left moves the row from 100 to 140.
    EXPECT_EQ(bar->value(), 140);
    // A faceplate scroll moves the row by twice its horizontal delta.
    scroll.updateScrollOffset(QPointF(3, 5), QStringLiteral("P1"));
    // 140 - 2 × 3 = 134. Content follows the drag, so a positive delta lowers the scroll value.
    ASSERT_TRUE(waitUntil([&] { return bar->value() == 134; }, 1s));
}

// While a column is dragged the others make room where it would drop, and
// it is opaque, so it is never drawn through over a neighbour's scale.
TEST_F(DashboardScreenTest, ADraggedColumnIsDrawnOverTheGapItWouldDropIn)
{
    makeBloc();
    publish({dashboardPath(0, 0, "A", {faceplateModule(1, 1)}), dashboardPath(0, 1, "B", {faceplateModule(2, 2)}),
             dashboardPath(0, 2, "C", {faceplateModule(3, 3)})});
    // Wide enough for three columns of 343, so the row does not scroll and positions in it stay
    // plain multiples of the column width.
    auto &view = show(QSize(1400, 900));
    ASSERT_TRUE(waitUntil([&] { return view.row()->columns().size() == 3; }, 2s));
    const auto columns = view.row()->columns();
    // Each column's item in the list's row.
    QWidget *content = view.row()->list()->content();
    QList<QWidget *> items;
    for (QWidget *c : columns) {
        // A column sits inside wrapper widgets. What the list moves is the direct child of its
        // content, so the search climbs until it gets there.
        while (c && c->parentWidget() != content)
            c = c->parentWidget();
        ASSERT_NE(c, nullptr);
        items << c;
    }
    const int w = items[0]->width();
    ASSERT_EQ(items[1]->x(), w);
    EXPECT_FALSE(items[0]->autoFillBackground());
    auto *handle = columns[0]->labelBar()->handle();
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(10, 10));
    // The handle moves with its column: the pointer is placed from where it
    // was pressed.
    const QPoint pressed = handle->mapToGlobal(QPoint(10, 10));
    // Worked out anew for each move, because the handle has travelled with its column. A fixed
    // local point would add the distance already covered a second time.
    const auto at = [&](double by) { return handle->mapFromGlobal(pressed + QPoint(qRound(by * w), 0)); };
    struct Step {
        double by;  // columns moved right
        QList<int> others;  // x of B and C
    };
    // B gives way between 0.8 and 1.2 columns and C between 1.6 and 2.2. The later steps go back
    // to the left, so the neighbours must return to their places as well.
    const Step steps[] = {{0.3, {w, 2 * w}}, {1.2, {0, 2 * w}}, {2.2, {0, w}}, {1.6, {0, 2 * w}}, {0.8, {w, 2 * w}}, {0.1, {w, 2 * w}}};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.by);
        QTest::mouseMove(handle, at(step.by));
        EXPECT_EQ((QList<int>{items[1]->x(), items[2]->x()}), step.others);
        // The dragged column follows the pointer exactly and does not snap to slots until it is
        // dropped.
        EXPECT_EQ(items[0]->x(), qRound(step.by * w));
        EXPECT_TRUE(items[0]->autoFillBackground());
    }
    QTest::mouseMove(handle, at(1.2));
    // Dropped at 1.2, past B but not past C, so A ends up in the second slot.
    QTest::mouseRelease(handle, Qt::LeftButton, {}, at(1.2));
    QStringList shown;
    for (const auto &p : view.row()->list()->items())
        shown << p.label;
    EXPECT_EQ(shown, (QStringList{"B", "A", "C"}));
    // The fill belongs to the drag and goes with it; the item itself, still the same widget, now
    // rests at its new slot.
    EXPECT_FALSE(items[0]->autoFillBackground());
    EXPECT_EQ(items[0]->x(), w);
}

// The drop takes effect twice. The list shows the new order at once from its own items; then the
// state holder receives title positions, updates its titles and stores them. Both have to agree in
// the end, or the column would jump back.
TEST_F(DashboardScreenTest, HandleDragReordersAtOnceAndSendsTitlePositions)
{
    makeBloc();
    publish({dashboardPath(0, 0, "A", {faceplateModule(1, 1)}), dashboardPath(0, 1, "B", {faceplateModule(2, 2)}),
             dashboardPath(0, 2, "C", {faceplateModule(3, 3)})});
    auto &view = show(QSize(1400, 900));
    ASSERT_TRUE(waitUntil([&] { return view.row()->columns().size() == 3; }, 2s));
    auto *handle = view.row()->columns()[0]->labelBar()->handle();
    EXPECT_EQ(handle->cursor().shape(), Qt::OpenHandCursor);
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(handle->tapDown());
    EXPECT_EQ(handle->cursor().shape(), Qt::ClosedHandCursor);
    // Past the last column's middle: the list reports (0, 3).
    QTest::mouseMove(handle, QPoint(10 + 2 * 343 + 100, 10));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(10 + 2 * 343 + 100, 10));
    QStringList shown;
    for (const auto &p : view.row()->list()->items())
        shown << p.label;
    EXPECT_EQ(shown, (QStringList{"B", "C", "A"}));  // at once, before the state holder answers
    ASSERT_TRUE(waitUntil([&] { return bloc->state().titles == QStringList{"B", "C", "A"}; }, 2s));
    EXPECT_EQ(chain->stored, (QStringList{"B", "C", "A"}));
    ASSERT_TRUE(waitUntil([&] { return view.row()->columns().size() == 3 && view.row()->columns()[0]->label() == "B"; }, 2s));
}

TEST_F(DashboardScreenTest, ZoomDrawsTheColumnAtItsZoomedSizeAndKeepsTheRowHeight)
{
    makeBloc();
    // The base size is s, at which the zoomed column is drawn at l, 477 wide instead of 214.
    sizeHolder->emit(Size::s);
    publish({dashboardPath(0, 0, "A", {faceplateModule(1, 1)}), dashboardPath(0, 1, "B", {faceplateModule(2, 2)})});
    auto &view = show(QSize(1400, 900));
    ASSERT_TRUE(waitUntil([&] { return view.row()->columns().size() == 2; }, 2s));
    const double rowHeight = view.row()->rowHeight();
    // 214 / 1.6 = 133.75, times four plus 40 gives 575.
    EXPECT_DOUBLE_EQ(rowHeight, 214 / 1.6 * 4 + 40);
    auto *button = view.row()->columns()[0]->labelBar()->zoomButton();
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    ASSERT_TRUE(waitUntil([&] { return zoom->state() == QStringList{"A"}; }, 1s));
    ASSERT_TRUE(waitUntil([&] { return !view.row()->columns().isEmpty() && view.row()->columns()[0]->size() == Size::l; }, 2s));
    // Read afresh, because zooming may have replaced the column and its button; the pointer taken
    // before the click is not used again.
    auto columns = view.row()->columns();
    EXPECT_EQ(columns[0]->controls()[0]->width(), 477);
    EXPECT_EQ(columns[1]->controls()[0]->width(), 214);
    // The row height goes by the base size, so the zoomed column with its single faceplate does
    // not make the row taller.
    EXPECT_DOUBLE_EQ(view.row()->rowHeight(), rowHeight);
    EXPECT_EQ(columns[0]->labelBar()->zoomButton()->settings().tooltip, QStringLiteral("Zoom Out"));
    EXPECT_EQ(zoomStore->stored, QStringList{"A"});
    // Zoomed out again through the same button.
    button = columns[0]->labelBar()->zoomButton();
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    ASSERT_TRUE(waitUntil([&] { return zoom->state().isEmpty(); }, 1s));
}

// A scroll offset is addressed to a label, so both columns called A follow it and B does not. The
// offset counts double and is held within the scroll range.
TEST_F(DashboardScreenTest, ColumnsOfALabelScrollTogetherWithinTheirRange)
{
    makeBloc();
    ModuleCells six;
    for (int i = 0; i < 6; ++i)
        six << faceplateModule(i + 1, i + 1);
    publish({dashboardPath(0, 0, "A", six), dashboardPath(1, 0, "A", six), dashboardPath(0, 1, "B", six)});
    // The window keeps the row as it is; the row is 315 / 1.6 × 6 + 40 high
    // and the six faceplates need 1255.25: they scroll.
    auto &view = show(QSize(1200, 1300));
    ASSERT_TRUE(waitUntil([&] { return view.row()->columns().size() == 3; }, 2s));
    const auto columns = view.row()->columns();
    // Natural height and row height differ by 34, which leaves a little room to scroll.
    ASSERT_TRUE(columns[0]->scrolls());
    // Starting at 20 leaves room in both directions for the steps below.
    for (auto *c : columns)
        c->faceplateArea()->verticalScrollBar()->setValue(20);
    scroll.updateScrollOffset(QPointF(3, 5), QStringLiteral("A"));
    // 20 - 2 × 5 = 10.
    ASSERT_TRUE(waitUntil([&] { return columns[0]->faceplateArea()->verticalScrollBar()->value() == 10; }, 1s));
    EXPECT_EQ(columns[1]->faceplateArea()->verticalScrollBar()->value(), 10);
    EXPECT_EQ(columns[2]->faceplateArea()->verticalScrollBar()->value(), 20);
    scroll.updateScrollOffset(QPointF(0, 50), QStringLiteral("A"));
    // 10 - 2 × 50 would be -90, which is held at 0.
    ASSERT_TRUE(waitUntil([&] { return columns[0]->faceplateArea()->verticalScrollBar()->value() == 0; }, 1s));
    // The drag strip scrolls its own column the same way.
    auto *strip = columns[2]->dragStrip();
    sendMouse(strip, QEvent::MouseButtonPress, QPointF(8, 100));
    sendMouse(strip, QEvent::MouseMove, QPointF(8, 96));
    sendMouse(strip, QEvent::MouseButtonRelease, QPointF(8, 96));
    // Four pixels up on the strip count double as well: 20 + 2 × 4 = 28.
    EXPECT_EQ(columns[2]->faceplateArea()->verticalScrollBar()->value(), 28);
}

}  // namespace

// The tag's gang mark follows gangs made and removed while it is shown.
TEST_F(DashboardScreenTest, ModuleTagFollowsTheGangs)
{
    // Declared before the control, so it is destroyed after it and the gangs outlast the tag that
    // shows them.
    TestGangs gangs;
    auto m = faceplateModule(41, 3);
    DashboardModuleControl control(m, 300, 200, QStringLiteral("Vocals"), {});
    control.show();
    auto *icon = control.tag()->findChild<ModuleControlGangIcon *>();
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->isVisible());
    // The slots 3 and 4 include the module's own slot 3, so its tag has to take on the gang's
    // colour.
    gangs.create(m->hostUrl().url(), {3, 4}, 0xFFFF8800);
    ASSERT_TRUE(testing_support::waitUntil([&] { return icon->color() == std::optional<quint32>(0xFFFF8800) && icon->isVisible(); }, 2s));
    // The mark makes the tag wider, and it still has to end inside the control.
    EXPECT_LE(control.tag()->geometry().right(), control.width() - 1);
    gangs.removeAll();
    ASSERT_TRUE(testing_support::waitUntil([&] { return !icon->color() && !icon->isVisible(); }, 2s));
}

TEST(DashboardMeter, ANewLevelRepaintsItsBoxAndNotTheTicks)
{
    auto file = morvi::riv::File::decode(morvi::sim::meteringRiv());
    ASSERT_TRUE(file);
    morvi::Broadcast<MeterValues> stream;
    DashboardMeter meter(333, stream, file);
    ASSERT_TRUE(showSettled(meter));
    // Attached after the meter has settled, so its first full paint is not counted.
    testing_support::PaintCounter parts(&meter);
    std::vector<std::unique_ptr<testing_support::PaintCounter>> ticks;
    for (auto *tick : meter.indicators()) {
        // If a tick overlapped the level's box, repainting the box would have to repaint the tick
        // too, and the zero counts below could not hold.
        EXPECT_FALSE(tick->geometry().intersects(meter.levelRect()));
        ticks.push_back(std::make_unique<testing_support::PaintCounter>(tick));
    }
    // The second -20 brings no change, so it may cause no paint at all. The check of the painted
    // area is therefore made only when the count went up.
    for (double level : {-20.0, -20.0, -6.5}) {
        SCOPED_TRACE(level);
        const int before = meter.paintCount();
        parts.clear();
        for (const auto &t : ticks)
            t->clear();
        stream.add(MeterValues{{static_cast<int>(DashboardMeter::levelObject), level}});
        ASSERT_TRUE(waitUntil([&] { return meter.value() == level; }));
        ASSERT_TRUE(waitUntil([&] { return !meter.isAnimating(); }) && waitFrames(2));
        if (meter.paintCount() > before) {
            // Compares the bounding box of what was painted, so even one pixel outside the level's
            // box would fail.
            EXPECT_TRUE(QRegion(meter.levelRect()).contains(parts.painted().boundingRect()));
        }
        for (const auto &t : ticks)
            EXPECT_EQ(t->paints(), 0);
        // Comes after the counts have been read, since grabbing renders the meter once more. The
        // pixels must equal those of a meter that never showed another level, so the partial
        // repaint leaves no remains.
        EXPECT_EQ(levelRow(meter), levelRow(file, level));
    }
}

TEST(DashboardMeter, AMeterScrolledOutOfViewShowsItsLatestLevelWhenScrolledIn)
{
    auto file = morvi::riv::File::decode(morvi::sim::meteringRiv());
    ASSERT_TRUE(file);
    morvi::Broadcast<MeterValues> stream;
    QScrollArea area;
    // The area shows 120 pixels of height and the meter is placed at 900, so it is far out of view
    // although not hidden.
    area.resize(360, 120);
    auto *content = new QWidget;
    content->resize(333, 1200);
    auto *meter = new DashboardMeter(333, stream, file, content);
    meter->setGeometry(0, 900, 333, 32);
    area.setWidget(content);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    ASSERT_TRUE(waitFrames(2));
    const int paints = meter->paintCount();
    for (double v : {-30.0, -20.0, -10.0})
        stream.add(MeterValues{{static_cast<int>(DashboardMeter::levelObject), v}});
    // Waits until the posted deliveries have been handled, so that a meter doing nothing is not
    // merely one that has not heard yet.
    ASSERT_TRUE(waitUntil([] { return morvi::pendingPosts() == 0; }));
    EXPECT_FALSE(meter->isAnimating());
    ASSERT_TRUE(waitFrames(2));
    EXPECT_EQ(meter->paintCount(), paints);
    area.ensureWidgetVisible(meter);
    ASSERT_TRUE(waitUntil([&] { return meter->paintCount() > paints; }));
    ASSERT_TRUE(waitUntil([&] { return !meter->isAnimating(); }) && waitFrames(2));
    EXPECT_EQ(meter->value(), -10.0);
    // Scrolled in, it must show the last of the three levels and nothing of the two before it.
    EXPECT_EQ(levelRow(*meter), levelRow(file, -10.0));
    // Shows that the two levels really differ in pixels; without that, the match above would say
    // little.
    EXPECT_NE(levelRow(*meter), levelRow(file, -30.0));
}

// A level repaints the strip's meter or the faceplate's board alone, not the
// column, scroll area and row around it, and what it shows is what the
// window shows when every part paints itself.
TEST_F(DashboardScreenTest, ALevelRepaintsItsMeterOrBoardAloneAndShowsWhatEveryPartWouldPaint)
{
    makeBloc();
    auto a = faceplateModule(1, 1), b = faceplateModule(2, 2), under = faceplateModule(3, 3);
    for (const auto &m : {a, b, under})
        m->m_meteringFile = morvi::riv::File::decode(morvi::sim::meteringRiv());
    // The strip of a column shows its last module, so the second column's meter listens to under
    // and not to b.
    publish({dashboardPath(0, 0, "A", {a}), dashboardPath(0, 1, "B", {b, under})});
    auto &view = show(QSize(900, 900));
    ASSERT_TRUE(waitUntil([&] { return view.row()->columns().size() == 2 && !view.row()->list()->isBuilding(); }, 2s));
    const auto columns = view.row()->columns();
    ASSERT_TRUE(columns[0]->meter() && columns[1]->meter());
    ASSERT_EQ(columns[1]->controls().size(), 2);
    constexpr int level = static_cast<int>(DashboardMeter::levelObject);
    struct Case {
        const char *name;
        std::shared_ptr<FakeModuleRepository> module;
        QWidget *widget;
        // The id of the value within the module's stream: the level object for a strip, 1003 for
        // the meter on a faceplate's board.
        int object;
    };
    const Case cases[] = {
        {"the strip's meter", a, columns[0]->meter(), level},
        {"a faceplate's meter", a, columns[0]->controls()[0]->board(), 1003},
        {"the meter of a faceplate under another", under, columns[1]->controls()[1]->board(), 1003},
        {"the strip's meter of that column", under, columns[1]->meter(), level},
    };
    QWidget *window = container.get();
    // Reads the pixels from the screen instead of grabbing the widget, which would render it anew
    // and hide what the partial repaint had left there.
    const auto shownImage = [window](QWidget *w) {
        const QPoint at = w->mapTo(window, QPoint(0, 0));
        return window->screen()->grabWindow(window->winId(), at.x(), at.y(), w->width(), w->height()).toImage();
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.widget);
        // A first level well away from the second, so that the second is a real change. It is
        // drawn before counting starts.
        c.module->meteringIndicatorStream().add(MeterValues{{c.object, c.object == level ? -30.0 : 0.2}});
        ASSERT_TRUE(waitFrames(3));

        testing_support::PaintedWidgets painted;
        testing_support::PaintCounter paints(c.widget);
        c.module->meteringIndicatorStream().add(MeterValues{{c.object, c.object == level ? 6.0 : 0.8}});
        ASSERT_TRUE(waitUntil([&] { return paints.paints() > 0; }));
        ASSERT_TRUE(waitFrames(1));
        // Exactly one widget painted: no parent under it and no sibling above it was drawn along.
        EXPECT_EQ(painted.widgets(), QList<const QObject *>{c.widget}) << painted.names().join(QLatin1Char(' ')).toStdString();
        const QImage shown = shownImage(c.widget);

        // Every part painting itself, the page's fill under it included.
        c.widget->setAutoFillBackground(false);
        // With its own fill off, the widget no longer covers what is under it, so Qt has to paint
        // the parents first. repaint() does so before it returns.
        window->repaint();
        EXPECT_EQ(shown, shownImage(c.widget));
        // Restored because the following cases use the same window and expect the widget to be
        // opaque again.
        c.widget->setAutoFillBackground(true);
    }
}
