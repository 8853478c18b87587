// The creator view, grid and tiles over in-memory hosts: sizes, scrolling,
// drag and drop into the real CreatorBloc, taps and the loading layer.
#include "creator_view_fixture.h"
#include "../support/meter_file.h"
#include "fakes/test_gangs.h"
#include "support/paint_counter.h"
#include "support/png_bytes.h"
#include "support/wait_frames.h"

#include "core/services/key_service/key_groups.h"
#include "feature/creator/presentation/grid/creator_grid_layout.h"
#include "feature/creator/presentation/io_buttons/io_button.h"
#include "feature/creator/presentation/io_buttons/io_button_utils.h"
#include "feature/creator/presentation/io_buttons/phantom_button.h"
#include "feature/creator/presentation/view/creator_button_rows.h"
#include "feature/creator/presentation/view/creator_drag_auto_scroller.h"
#include "feature/creator/presentation/view/creator_grid_scroll_bar.h"

#include <QScrollArea>
#include "feature/creator/presentation/view/creator_loading_overlay.h"
#include "feature/creator/presentation/view/creator_scroll_manager.h"
#include "feature/creator/presentation/grid/grid_item.h"
#include "feature/creator/presentation/meter/creator_module_meter.h"

#include <QBuffer>
#include <array>
#include <map>
#include <QScreen>
#include <QScrollBar>

using testing_support::waitUntil;

// ---- Numbers ------------------------------------------------------------------

TEST(CreatorGridLayout, SizesForPathsSlotsAndHeights)
{
    struct Case {
        int rows, paths;
        double height;
        double childHeight, availableHeight, parentHeight, gridWidth, childWidth, placeholder;
    };
    const Case cases[] = {
        {4, 3, 900, 288, 728, 288, 556, 744, 430},
        {12, 3, 600, 880, 428, 428, 556, 744, 592},
        {12, 1, 150, 880, -22, 880, 180, 368, 142},
        {0, 0, 900, 0, 728, 0, 0, 180, 142},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, " << c.paths << " paths, " << c.height);
        const CreatorGridLayout l = CreatorGridLayout::compute(c.rows, c.paths, c.height, 1280);
        EXPECT_EQ(l.childHeight, c.childHeight);
        EXPECT_EQ(l.availableHeight, c.availableHeight);
        EXPECT_EQ(l.parentHeight, c.parentHeight);
        EXPECT_EQ(l.gridWidth, c.gridWidth);
        EXPECT_EQ(l.childWidth, c.childWidth);
        EXPECT_EQ(l.parentWidth, 1270);
        EXPECT_EQ(l.computedNonGridHeight, 154);
        EXPECT_EQ(CreatorGridLayout::placeholderHeight(c.rows, c.height), c.placeholder);
    }
}

// The columns a shown range names are the ones whose rect it reaches,
// at the edges of a column, in a gap, left of the grid and unbounded.
TEST(CreatorGridLayout, AShownRangeNamesTheColumnsItReaches)
{
    using creator_grid::ShownRange;
    const ShownRange ranges[] = {{},         {-360, 1040}, {200, 375}, {0, 0},       {179, 179},
                                 {180, 187}, {-500, -1},   {5000, 9000}, {-400, 188}};
    constexpr int count = 12;
    for (const ShownRange &r : ranges) {
        SCOPED_TRACE(testing::Message() << r.left << ".." << r.right);
        const auto [first, last] = r.columns(count);
        for (int c = 0; c < count; ++c) {
            const QRect rect(c * creator_grid::columnPitch, 0, creator_grid::columnWidth, 40);
            EXPECT_EQ(c >= first && c <= last, r.contains(rect)) << "column " << c;
        }
    }
    EXPECT_EQ(ShownRange{}.columns(count), std::make_pair(0, count - 1));
}

TEST(CreatorAutoScroll, HorizontalAndVerticalStepsGrowWithTheDepthIntoTheEdgeZone)
{
    struct H {
        double x;
        std::optional<double> target;
    };
    // A 1000-px view at position 100 of 500.
    for (const H &c : {H{100, 85.0}, H{0, 70.0}, H{250, std::nullopt}, H{950, 122.5}, H{1000, 130.0}}) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(CreatorView::horizontalStep(c.x, 1000, 100, 500), c.target);
    }
    EXPECT_EQ(CreatorView::horizontalStep(0, 1000, 10, 500), 0.0);  // not below 0
    EXPECT_EQ(CreatorView::horizontalStep(999, 1000, 490, 500), 500.0);  // not past the end
    struct V {
        double y;
        std::optional<double> target;
    };
    // A 300-px grid area at position 50 of 200.
    for (const V &c : {V{15, 45.0}, V{0, 40.0}, V{150, std::nullopt}, V{285, 55.0}, V{300, 60.0}}) {
        SCOPED_TRACE(c.y);
        EXPECT_EQ(CreatorDragAutoScroller::step(c.y, 300, 50, 200), c.target);
    }
    EXPECT_EQ(CreatorDragAutoScroller::step(0, 300, 4, 200), 0.0);
    EXPECT_EQ(CreatorDragAutoScroller::step(300, 300, 195, 200), 200.0);
}

// ---- Scroll manager -------------------------------------------------------------

class ScrollManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (QScrollBar *b : {&grid, &bar, &hGrid, &hBar})
            b->setRange(0, 0);
        grid.setRange(0, 400);
        hGrid.setRange(0, 600);
        m.verticalController = &grid;
        m.verticalBarController = &bar;
        m.horizontalController = &hGrid;
        m.horizontalBarController = &hBar;
        m.initialize();
    }
    QScrollBar grid{Qt::Vertical}, bar{Qt::Vertical}, hGrid{Qt::Horizontal}, hBar{Qt::Horizontal};
    CreatorScrollManager m;
};

TEST_F(ScrollManagerTest, BarsTakeTheGridRangeAndTheGridDrivesThemWithoutEcho)
{
    EXPECT_EQ(bar.maximum(), 400);
    EXPECT_EQ(hBar.maximum(), 600);
    int barChanges = 0, gridChanges = 0;
    QObject::connect(&bar, &QScrollBar::valueChanged, [&] { ++barChanges; });
    QObject::connect(&grid, &QScrollBar::valueChanged, [&] { ++gridChanges; });
    grid.setValue(120);
    EXPECT_EQ(bar.value(), 120);
    EXPECT_EQ(barChanges, 1);
    EXPECT_EQ(gridChanges, 1);  // no bounce back
    EXPECT_FALSE(m.isSyncingVertical);
    grid.setRange(0, 250);
    EXPECT_EQ(bar.maximum(), 250);
}

// A scroll area sets a new range before the matching page step.
TEST_F(ScrollManagerTest, BarsTakeThePageStepSetAfterTheRange)
{
    for (const auto &pair : {std::pair{&grid, &bar}, std::pair{&hGrid, &hBar}}) {
        QScrollBar *b = pair.second;
        pair.first->setRange(0, 250);
        pair.first->setPageStep(81);
        EXPECT_EQ(b->maximum(), 250);
        EXPECT_TRUE(testing_support::waitUntil([&] { return b->pageStep() == 81; }));
    }
}

TEST_F(ScrollManagerTest, ABarDrivesTheGridOnlyWhileHoveredOrScrolling)
{
    bar.setValue(50);
    EXPECT_EQ(grid.value(), 0);
    m.isVerticalBarHovered = true;
    bar.setValue(60);
    EXPECT_EQ(grid.value(), 60);
    m.isVerticalBarHovered = false;
    m.isVerticalBarScrolling = true;
    bar.setValue(70);
    EXPECT_EQ(grid.value(), 70);
    m.isVerticalBarScrolling = false;
    m.isHorizontalBarScrolling = true;
    hBar.setValue(33);
    EXPECT_EQ(hGrid.value(), 33);
}

TEST_F(ScrollManagerTest, WheelOverTheHorizontalBarMovesGridAndBarTogether)
{
    struct Case {
        bool hovered, desktop;
        QPointF delta;
        int start, expected;
    };
    const Case cases[] = {
        {true, true, {40, 0}, 100, 140},  {true, true, {0, 25}, 100, 125},  {true, true, {-300, 0}, 100, 0},
        {true, true, {0, 900}, 100, 600}, {false, true, {40, 0}, 100, 100}, {true, false, {40, 0}, 100, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.delta.x() << "," << c.delta.y() << " hovered " << c.hovered << " desktop " << c.desktop);
        m.isHorizontalBarHovered = false;
        hGrid.setValue(c.start);
        m.isHorizontalBarHovered = c.hovered;
        CreatorScrollManager::isDesktop() = c.desktop;
        m.handlePointerScroll(c.delta);
        CreatorScrollManager::isDesktop() = true;
        EXPECT_EQ(hGrid.value(), c.expected);
        EXPECT_EQ(hBar.value(), c.expected);
        EXPECT_FALSE(m.isSyncingHorizontal);
    }
    m.horizontalController = nullptr;
    m.isHorizontalBarHovered = true;
    EXPECT_FALSE(m.handlePointerScroll({40, 0}));
}

// ---- The view over hosts ---------------------------------------------------------

TEST_F(CreatorViewTest, EmptyCreatorShowsTheDropAreaAndHidesTheBars)
{
    start({});
    auto *empty = find(QStringLiteral("creator_grid_content_emptyGridPlaceholder"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_FALSE(sizes.state().show);
    EXPECT_FALSE(view->verticalBar()->isBarShown());
    EXPECT_FALSE(view->horizontalBar()->isBarShown());
    // An empty strip takes no room and no presses.
    EXPECT_EQ(view->content()->width(), view->width());
    EXPECT_FALSE(view->verticalBar()->isVisible());
    EXPECT_FALSE(view->horizontalBar()->isVisible());
    // The invitation's white text keeps its place against the area's middle
    // as the width changes (its lines are centred as a whole).
    std::optional<double> offset;
    for (const int width : {700, 1100, 700}) {
        SCOPED_TRACE(width);
        view->setGeometry(0, 0, width, 800);
        settle();
        const QImage shown = empty->grab().toImage();
        int left = shown.width(), right = -1;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (const QColor c = shown.pixelColor(x, y); c.red() > 240 && c.green() > 240 && c.blue() > 240) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_GE(right, left);
        EXPECT_LT(right - left, empty->width() / 2);
        const double fromMiddle = (left + right) / 2.0 - empty->width() / 2.0;
        EXPECT_NEAR(fromMiddle, offset.value_or(fromMiddle), 2);
        EXPECT_LT(std::abs(fromMiddle), 40);
        offset = fromMiddle;
    }
    // A tap adds an empty path.
    mouse(empty, QEvent::MouseButtonPress, QPoint(100, 100));
    mouse(empty, QEvent::MouseButtonRelease, QPoint(100, 100));
    settle();
    EXPECT_EQ(recorder->named(QStringLiteral("CreatorEmptyPathAdded")).size(), 1);
    EXPECT_EQ(data().paths.size(), 1);
    EXPECT_FALSE(empty->isVisible());
    EXPECT_TRUE(sizes.state().show);
}

TEST_F(CreatorViewTest, PlacedModulesBecomeTilesAndTheGridReportsItsSizes)
{
    auto a = MemoryModule::make(11, 1, hostUrl(1));
    auto b = MemoryModule::make(12, 2, hostUrl(1));
    auto s = MemoryModule::make(13, 3, hostUrl(1), true);
    start({a, b, s});
    for (auto &m : {a, b})
        place(m);
    place(s);
    ASSERT_EQ(data().paths.size(), 4);
    ASSERT_TRUE(cell(0, 0) && cell(0, 1) && cell(0, 2));
    EXPECT_EQ(cell(0, 0)->module(), a);
    EXPECT_EQ(cell(0, 1)->module(), b);
    EXPECT_EQ(cell(0, 2)->module(), s);
    // The stereo tile covers two columns; its right column has no tile.
    EXPECT_EQ(cell(0, 2)->width(), 368);
    EXPECT_EQ(cell(0, 3), nullptr);
    EXPECT_EQ(cell(0, 0)->size(), QSize(180, 66));
    const int rows = creator_grid::rowCount(data());
    const CreatorGridLayout l = CreatorGridLayout::compute(rows, 4, view->content()->height(), window->width());
    EXPECT_EQ(sizes.state().childWidth, l.childWidth);
    EXPECT_EQ(sizes.state().childHeight, l.childHeight);
    EXPECT_EQ(view->content()->grid()->size(), QSize(int(l.gridWidth), int(l.parentHeight)));
    for (const char *key : {"creator_grid_content_scrollView", "creator_grid_content_row", "creator_grid_content_column",
                            "creator_grid_content_pathLabels", "creator_grid_content_ioButtonsRowInput", "creator_grid_content_grid",
                            "creator_grid_content_ioButtonsRowOutput", "creator_grid_content_gridPlaceholder"})
        EXPECT_TRUE(find(QString::fromLatin1(key))) << key;
    // A label per column, keyed by label and column.
    EXPECT_TRUE(find(CreatorGridContentKeyGroup::pathLabel(data().paths[0].label, data().paths[0].creatorPathIndex).toString()));
    // The grid's widgets paint with the application's style: a style sheet
    // over them would match its rules against each of them at every polish.
    for (QWidget *w : view->content()->findChildren<QWidget *>())
        EXPECT_EQ(w->style(), QApplication::style()) << w->metaObject()->className() << " " << w->objectName().toStdString();
}

// The bars' thumbs show how much of the grid is in view, also after the
// view changes size.
TEST_F(CreatorViewTest, TheBarsFollowTheGridsRangeAndPageStep)
{
    QList<std::shared_ptr<MemoryModule>> modules;
    for (int i = 0; i < 6; ++i)
        modules << MemoryModule::make(160 + i, i + 1, hostUrl(1));
    start(modules, {}, QSize(700, 320));
    for (const auto &m : modules)
        place(m);
    for (int i = 0; i < 6; ++i)
        bloc->add(CreatorModuleDragAccepted(modules[i], false, i, 0, 0, i, false));
    settle();
    auto same = [](QScrollBar *grid, QScrollBar *bar) {
        return grid->pageStep() == bar->pageStep() && grid->minimum() == bar->minimum() && grid->maximum() == bar->maximum();
    };
    for (const QSize size : {QSize(700, 320), QSize(760, 300), QSize(680, 340)}) {
        SCOPED_TRACE(size.width());
        window->resize(size);
        view->setGeometry(QRect(QPoint(0, 0), size));
        settle();
        QScrollBar *vGrid = view->content()->verticalController();
        QScrollBar *hGrid = view->content()->horizontalController();
        ASSERT_GT(vGrid->maximum(), 0);
        ASSERT_GT(hGrid->maximum(), 0);
        EXPECT_TRUE(waitUntil([&] { return same(vGrid, view->verticalBar()->controller()); }))
            << vGrid->pageStep() << " " << view->verticalBar()->controller()->pageStep();
        EXPECT_TRUE(waitUntil([&] { return same(hGrid, view->horizontalBar()->controller()); }))
            << hGrid->pageStep() << " " << view->horizontalBar()->controller()->pageStep();
    }
}

// A view lower than the rows of labels and buttons hides the output row:
// the vertical bar shows for it and takes the content where the user moves
// it, and the horizontal bar keeps a strip of its own below the content.
TEST_F(CreatorViewTest, AViewLowerThanTheContentShowsTheVerticalBarAndKeepsTheTilesClear)
{
    QList<std::shared_ptr<MemoryModule>> modules;
    for (int i = 0; i < 8; ++i)
        modules << MemoryModule::make(170 + i, i + 1, hostUrl(1));
    start(modules, {}, QSize(1024, 790));
    for (const auto &m : modules)
        place(m);
    QScrollBar *content =
        view->content()->findChild<QScrollArea *>(QStringLiteral("creator_grid_content_scrollView"))->verticalScrollBar();
    QScrollBar *bar = view->verticalBar()->controller();
    // Above the module rows' share the rows scroll by themselves (their own
    // bar); below it the whole content does.
    window->resize(1024, 260);
    view->setGeometry(QRect(0, 0, 1024, 260));
    settle();
    ASSERT_TRUE(waitUntil([&] { return view->content()->verticalController()->maximum() > 0; }));
    EXPECT_EQ(content->maximum(), 0);
    EXPECT_EQ(view->content()->height(), view->height());
    for (const int height : {160, 120, 100}) {
        SCOPED_TRACE(height);
        window->resize(1024, height);
        view->setGeometry(QRect(0, 0, 1024, height));
        settle();
        ASSERT_TRUE(waitUntil([&] { return content->maximum() > 0; }));
        EXPECT_TRUE(view->verticalBar()->isBarShown());
        EXPECT_TRUE(waitUntil([&] { return bar->maximum() == content->maximum() && bar->pageStep() == content->pageStep(); }))
            << bar->maximum() << " " << content->maximum();
        // Moved by the user, the bar takes the content to the output row.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(view->verticalBar(), &enter);
        bar->setValue(bar->maximum());
        EXPECT_EQ(content->value(), content->maximum());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(view->verticalBar(), &leave);
        content->setValue(0);
        EXPECT_EQ(bar->value(), 0);
        ASSERT_TRUE(view->horizontalBar()->isBarShown());
        EXPECT_LE(view->content()->geometry().bottom(), view->horizontalBar()->geometry().top() - 1);
    }
    // Tall enough again: the content fits, the bar strip lies over the inset.
    window->resize(1024, 790);
    view->setGeometry(QRect(0, 0, 1024, 790));
    settle();
    ASSERT_TRUE(waitUntil([&] { return content->maximum() == 0; }));
    EXPECT_EQ(view->content()->height(), view->height());
}

// Only columns in view and near it are shown: the rest stay hidden (and
// their tiles unbuilt) until scrolled to, also when the window is shown
// again, as a tab switch does.
TEST_F(CreatorViewTest, ColumnsFarOutOfViewStayHiddenUntilScrolledTo)
{
    QList<std::shared_ptr<MemoryModule>> first, second;
    for (int i = 0; i < 6; ++i) {
        first << MemoryModule::make(180 + i, i + 1, hostUrl(1));
        second << MemoryModule::make(190 + i, i + 1, hostUrl(2));
    }
    start(first, {}, QSize(700, 320));
    addHost(2, {.modules = second});
    ASSERT_TRUE(waitUntil([&] { return bloc->state().data.hosts.size() == 2; }));
    for (const auto &m : first + second)
        place(m);
    settle();
    ASSERT_EQ(data().paths.size(), 12);
    auto ioAt = [&](int column, bool input) -> IOButton * {
        for (auto *button : window->findChildren<IOButton *>())
            if (button->data().isInput == input && button->data().column == column)
                return button;
        return nullptr;
    };
    // A column's IO buttons are made once it comes near the view.
    auto shownAt = [&](int column) {
        const QWidget *label = view->content()->pathLabels()->buttons().value(column);
        EXPECT_TRUE(label && cell(0, column)) << "column " << column;
        const std::array<const QWidget *, 4> parts{cell(0, column), ioAt(column, true), ioAt(column, false), label};
        int shown = 0;
        for (const QWidget *w : parts)
            shown += w && w->isVisibleTo(window) ? 1 : 0;
        EXPECT_TRUE(shown == 0 || shown == 4) << "column " << column << " half shown";
        return shown == 4;
    };
    auto meterOf = [&](int column) { return cell(0, column)->findChild<QWidget *>(QStringLiteral("grid_item_meter")); };
    EXPECT_TRUE(shownAt(0));
    EXPECT_TRUE(shownAt(3));
    EXPECT_FALSE(shownAt(11));
    EXPECT_FALSE(meterOf(11)) << "a tile out of view was built";
    EXPECT_FALSE(ioAt(11, true) || ioAt(11, false)) << "buttons out of view were made";
    // Moved while out of view (the first column goes), still not built.
    const QPointer<GridItem> last = cell(0, 11);
    bloc->add(CreatorCleared(CreatorClearType::path, 0));
    settle();
    ASSERT_EQ(data().paths.size(), 11);
    const int end = 10;
    EXPECT_EQ(cell(0, end), last.data());
    EXPECT_FALSE(shownAt(end));
    EXPECT_FALSE(meterOf(end));

    QScrollBar *h = view->content()->horizontalController();
    ASSERT_GT(h->maximum(), 0);
    h->setValue(h->maximum());
    settle();
    EXPECT_TRUE(shownAt(end));
    EXPECT_TRUE(meterOf(end));
    EXPECT_EQ(cell(0, end)->objectName(), QStringLiteral("grid_item_c10_r0"));
    for (const bool input : {true, false}) {
        const IOButton *io = ioAt(end, input);
        ASSERT_TRUE(io);
        EXPECT_EQ(io->objectName(), IOButtonData::forPath(data(), end, input).key.toString());
        EXPECT_EQ(io->pos().x(), end * creator_grid::columnPitch);
    }
    EXPECT_FALSE(shownAt(0));

    window->hide();
    window->show();
    settle();
    EXPECT_FALSE(shownAt(0));
    EXPECT_TRUE(shownAt(end));
    h->setValue(0);
    settle();
    EXPECT_TRUE(shownAt(0));
    EXPECT_FALSE(shownAt(end));
}

// The rows name their buttons as the button data of the path says: by
// host and column when the path has no port, by port or bus otherwise.
TEST_F(CreatorViewTest, IOButtonsAreNamedByTheirPathsButtonData)
{
    auto a = MemoryModule::make(171, 1, hostUrl(1));
    start({a});
    auto b = MemoryModule::make(172, 1, hostUrl(2));
    addHost(2, {.modules = {b}});
    ASSERT_TRUE(waitUntil([&] { return bloc->state().data.hosts.size() == 2; }));
    place(a);
    place(b);
    bloc->add(CreatorEmptyPathAdded());
    settle();
    ASSERT_EQ(data().paths.size(), 3);
    const auto buttons = window->findChildren<IOButton *>();
    EXPECT_EQ(buttons.size(), 6);
    for (auto *button : buttons) {
        const IOButtonData expected = IOButtonData::forPath(data(), button->data().column, button->data().isInput);
        EXPECT_EQ(button->objectName(), expected.key.toString()) << button->data().column << button->data().isInput;
        EXPECT_EQ(button->data().hostNumber, expected.hostNumber);
    }
}

// Deleting a column moves the buttons and tiles of the columns after it:
// the same widgets, named and acting for their new columns.
TEST_F(CreatorViewTest, DeletingAColumnMovesTheButtonsAndTilesAfterIt)
{
    auto a = MemoryModule::make(173, 1, hostUrl(1));
    auto b = MemoryModule::make(174, 2, hostUrl(1));
    auto c = MemoryModule::make(175, 3, hostUrl(1));
    start({a, b, c});
    for (const auto &m : {a, b, c})
        place(m);
    ASSERT_EQ(data().paths.size(), 3);
    auto inputAt = [&](int column) -> IOButton * {
        for (auto *button : window->findChildren<IOButton *>())
            if (button->data().isInput && button->data().column == column)
                return button;
        return nullptr;
    };
    bloc->add(CreatorPathTitleChanged(QStringLiteral("Vox"), 1));
    settle();
    auto labelAt = [&](int column) { return view->content()->pathLabels()->buttons().value(column); };
    const QPointer<IOButton> inputB = inputAt(1), inputC = inputAt(2);
    const QPointer<GridItem> tileB = cell(0, 1), tileC = cell(0, 2);
    const QPointer<QWidget> labelB = labelAt(1);
    ASSERT_TRUE(inputB && inputC && tileB && tileC && labelB);
    const QPointer<QWidget> meterB = tileB->findChild<QWidget *>(QStringLiteral("grid_item_meter"));
    ASSERT_TRUE(meterB);
    bloc->add(CreatorCleared(CreatorClearType::path, 0));
    settle();
    ASSERT_EQ(data().paths.size(), 2);
    EXPECT_EQ(cell(0, 0), tileB.data());
    EXPECT_EQ(cell(0, 1), tileC.data());
    EXPECT_EQ(tileB->module(), b);
    EXPECT_EQ(tileB->objectName(), QStringLiteral("grid_item_c0_r0"));
    EXPECT_EQ(tileB->findChild<QWidget *>(QStringLiteral("grid_item_meter")), meterB.data());  // moved, not made again
    EXPECT_EQ(labelAt(0), labelB.data());
    EXPECT_EQ(labelB->objectName(), CreatorGridContentKeyGroup::pathLabel(QStringLiteral("Vox"), data().paths[0].creatorPathIndex).toString());
    EXPECT_EQ(inputAt(0), inputB.data());
    EXPECT_EQ(inputAt(1), inputC.data());
    const auto buttons = window->findChildren<IOButton *>();
    EXPECT_EQ(buttons.size(), 4);
    for (auto *button : buttons) {
        const IOButtonData expected = IOButtonData::forPath(data(), button->data().column, button->data().isInput);
        EXPECT_EQ(button->objectName(), expected.key.toString()) << button->data().column << button->data().isInput;
        EXPECT_EQ(button->pos().x(), button->data().column * creator_grid::columnPitch);
    }
}

namespace {
// What an IO button shows: each text with its colour, and the 48V switch.
QStringList shownBy(const QWidget *button)
{
    QStringList out;
    for (const auto *label : button->findChildren<QLabel *>())
        if (label->isVisibleTo(button))
            out << label->text() + QLatin1Char(' ') + label->palette().color(QPalette::WindowText).name(QColor::HexArgb);
    if (button->findChild<PhantomButton *>())
        out << QStringLiteral("48V");
    return out;
}
}  // namespace

// A host that joins ahead of the others renumbers them, and a path that
// takes another bus changes colour: the buttons already made show it
// without being made again, as a new button would show it.
TEST_F(CreatorViewTest, RenumberedAndRecolouredPathsKeepTheirIOButtons)
{
    auto a = MemoryModule::make(176, 1, hostUrl(2));
    auto b = MemoryModule::make(177, 2, hostUrl(2));
    auto host = addHost(2, {.modules = {a, b}});
    makeBloc();
    showView();
    place(a);
    place(b);
    ASSERT_EQ(data().paths.size(), 2);
    auto editPaths = [&](const std::function<void(QList<Path> &)> &edit) {
        HostCreatorData d = host->hostCreatorData();
        edit(d.paths);
        testing_support::runTask(host->updateCreatorData(d));
        settle();
    };
    editPaths([](QList<Path> &paths) {
        paths[0].input = QStringLiteral("1");
        paths[0].output = QStringLiteral("2");
        paths[0].bus = Bus(3, 0xFF43A047);
        paths[1].input = QStringLiteral("4");
        paths[1].inputBus = Bus(1, 0xFF1E88E5);
    });
    using Place = std::pair<int, bool>;
    auto buttonsNow = [&] {
        std::map<Place, QPointer<IOButton>> out;
        for (auto *button : window->findChildren<IOButton *>())
            out[{button->data().column, button->data().isInput}] = button;
        return out;
    };
    const auto made = buttonsNow();
    ASSERT_EQ(made.size(), 4u);
    auto expectShownAsNew = [&](const char *step, const QString &hostTag) {
        EXPECT_EQ(buttonsNow(), made) << step << ": a button was made again";
        for (const auto &[place, button] : made) {
            ASSERT_TRUE(button) << step;
            const IOButtonData expected = IOButtonData::forPath(data(), place.first, place.second);
            IOButton fresh(expected, *bloc);
            EXPECT_EQ(shownBy(button), shownBy(&fresh)) << step << " column " << place.first << " input " << place.second;
            EXPECT_EQ(button->objectName(), expected.key.toString()) << step;
            EXPECT_EQ(shownBy(button).value(0).section(QLatin1Char(' '), 0, 0), hostTag) << step;
        }
    };
    expectShownAsNew("made", QStringLiteral("H1"));

    addHost(1);
    ASSERT_TRUE(waitUntil([&] { return bloc->state().data.hosts.size() == 2; }));
    settle();
    ASSERT_EQ(data().paths.size(), 2);
    expectShownAsNew("renumbered", QStringLiteral("H2"));

    // Other buses; the second output takes one it had not, the second
    // input leaves its bus for its port.
    editPaths([](QList<Path> &paths) {
        paths[0].bus = Bus(5, 0xFFE53935);
        paths[1].bus = Bus(2, 0xFFFDD835);
        paths[1].inputBus.reset();
    });
    expectShownAsNew("recoloured", QStringLiteral("H2"));
    const auto *bus = made.at({0, false})->findChild<QLabel *>(QString::fromLatin1(creator_io::busKey));
    ASSERT_TRUE(bus);
    EXPECT_EQ(bus->text(), QStringLiteral("BUS 5"));
    EXPECT_EQ(bus->palette().color(QPalette::WindowText), QColor::fromRgba(0xFFE53935));
}

// Every state reads the rows' texts for all columns: a port shown by many
// columns is turned into its text once.
TEST_F(CreatorViewTest, TheRowsTurnEachPortIntoItsTextOncePerState)
{
    auto a = MemoryModule::make(181, 1, hostUrl(1));
    auto b = MemoryModule::make(182, 2, hostUrl(1));
    auto c = MemoryModule::make(183, 3, hostUrl(1));
    auto host = start({a, b, c});
    for (const auto &m : {a, b, c})
        place(m);
    HostCreatorData d = host->hostCreatorData();
    for (Path &p : d.paths)
        p.input = p.moduleRepositories.contains(c) ? QStringLiteral("2") : QStringLiteral("1");
    testing_support::runTask(host->updateCreatorData(d));
    settle();
    ASSERT_EQ(data().paths.size(), 3);
    QStringList asked;
    const auto list = CreatorIOButtonsRow::argsFor(data(), true, [&](bool, bool, const QString &port) {
        asked << port;
        return QStringLiteral("text ") + port;
    });
    ASSERT_EQ(list.size(), 3);
    for (int i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].text, QStringLiteral("text ") + data().paths[i].input);
        EXPECT_EQ(list[i].key, IOButtonData::forPath(data(), i, true).key.toString());
    }
    asked.sort();
    EXPECT_EQ(asked, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
}

namespace {
QByteArray solidPng(QColor colour)
{
    return testing_support::solidPng(colour, QSize(180, 66));
}

int brightestIn(const QImage &img, QRect box)
{
    int most = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            most = std::max(most, img.pixelColor(x, y).lightness());
    return most;
}
}  // namespace

// The faceplate a module reads after its tile was made is drawn.
TEST_F(CreatorViewTest, AFaceplateThatArrivesLaterIsShown)
{
    auto a = MemoryModule::make(181, 1, hostUrl(1));
    start({a});
    place(a);
    ASSERT_TRUE(cell(0, 0));
    const QPoint middle(90, 30);
    EXPECT_NE(cell(0, 0)->grab().toImage().pixelColor(middle), QColor(Qt::red));
    a->m_facePlate = solidPng(Qt::red);
    EXPECT_EQ(cell(0, 0)->grab().toImage().pixelColor(middle), QColor(Qt::red));
}

// A level repaints the meter bar alone, not the tile, faceplate, label and
// window around it, and the bar shows what the window showed when every part
// painted itself: the faceplate under its rounded ends, the label over it.
TEST_F(CreatorViewTest, ALevelRepaintsTheMeterBarAloneAndShowsWhatEveryPartWouldPaint)
{
    auto mono = MemoryModule::make(191, 1, hostUrl(1));
    auto left = MemoryModule::make(192, 3, hostUrl(1), true);
    auto right = MemoryModule::make(193, 5, hostUrl(1), true);
    RiveControl level;
    level.objectNumber = int(0xEEEEEEEE);
    level.alertPoint = 90;
    RiveDatum board;
    board.riveControls = {level};
    for (const auto &m : {mono, left, right}) {
        m->m_facePlate = solidPng(QColor(0x40, 0x80, 0xC0));
        m->m_meteringFile = meterFile();
        m->setBoards({board});
    }
    start({mono, left, right});
    for (const auto &m : {mono, left, right})
        place(m);
    struct Case {
        const char *name;
        std::shared_ptr<MemoryModule> module;
        int key;
        bool leftBar;
    };
    const Case cases[] = {
        {"mono", mono, 0x1001 + 1, false},
        {"stereo, left bar under the label", left, 0x1000 + 3, true},
        {"stereo, right bar", right, 0x1001 + 5, false},
    };
    const auto shownImage = [this](QWidget *w) {
        const QPoint at = w->mapTo(window, QPoint(0, 0));
        return window->screen()->grabWindow(window->winId(), at.x(), at.y(), w->width(), w->height()).toImage();
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GridItem *tile = nullptr;
        for (GridItem *i : view->content()->grid()->body()->items())
            if (i->module() == c.module)
                tile = i;
        ASSERT_TRUE(tile);
        auto bars = tile->findChildren<CreatorModuleMeterRive *>();
        ASSERT_FALSE(bars.isEmpty());
        std::sort(bars.begin(), bars.end(), [](QWidget *a, QWidget *b) { return a->mapTo(a->window(), QPoint()).x() < b->mapTo(b->window(), QPoint()).x(); });
        CreatorModuleMeterRive *bar = c.leftBar ? bars.first() : bars.last();
        c.module->meteringIndicatorStream().add(MeterValues{{c.key, 20.0}});
        settle();
        ASSERT_TRUE(testing_support::waitFrames(2));

        testing_support::PaintedWidgets painted;
        testing_support::PaintCounter barPaints(bar);
        c.module->meteringIndicatorStream().add(MeterValues{{c.key, 70.0}});
        ASSERT_TRUE(waitUntil([&] { return barPaints.paints() > 0; }));
        ASSERT_TRUE(testing_support::waitFrames(1));
        EXPECT_EQ(painted.names(), QStringList{QStringLiteral("CreatorModuleMeterRive:")});
        // Its pictures hold its tile only, copied from what Qt painted and
        // the label's share drawn by the label: rendering a widget walks
        // every widget of the window, and the window holds every tile.
        EXPECT_EQ(bar->backdrop().takenWithin(), tile->findChild<GridItemContent *>());
        EXPECT_GT(bar->backdrop().takes(), 0);
        EXPECT_EQ(bar->backdrop().renders(), 0);
        const QImage shown = shownImage(bar);

        // Every part painting itself, the label over the bar included.
        bar->setAttribute(Qt::WA_OpaquePaintEvent, false);
        tile->findChild<QWidget *>(QStringLiteral("grid_item_label"))->clearMask();
        window->repaint();
        EXPECT_EQ(shown, shownImage(bar));
    }
}

// The H<host>S<slot> label stays readable on the shaded half of a split tile.
TEST_F(CreatorViewTest, TheHostSlotLabelIsAboveTheSplitShade)
{
    auto s = MemoryModule::make(182, 3, hostUrl(1), true);
    s->m_facePlate = solidPng(QColor(0x30, 0x30, 0x30));
    start({s});
    place(s);
    ASSERT_TRUE(cell(0, 0));
    ModuleRepositoryStateData d = s->stateData();
    d.splitParts = {SplitPart(ModuleSplitPart::right, 0, data().paths[0].pathIndex, 0),
                    SplitPart(ModuleSplitPart::left, 1, data().paths[0].pathIndex, 0)};
    s->updateStateData(d);
    settle();
    ASSERT_TRUE(waitUntil([&] { return cell(0, 0) && cell(0, 0)->findChild<QWidget *>(QStringLiteral("grid_item_split_overlay")); }));
    const QImage shown = cell(0, 0)->grab().toImage();
    // The left half is shaded; the label sits in its bottom-left corner.
    EXPECT_GT(brightestIn(shown, QRect(6, 50, 40, 14)), 200);
}

TEST_F(CreatorViewTest, EveryDropTargetFillsItsRowOfTheDropTable)
{
    auto a = MemoryModule::make(21, 1, hostUrl(1));
    auto b = MemoryModule::make(22, 2, hostUrl(1));
    auto s = MemoryModule::make(23, 3, hostUrl(1), true);
    start({a, b, s});
    place(a);
    place(b);
    place(s);
    ASSERT_EQ(data().paths.size(), 4);
    const int paths = int(data().paths.size());
    auto *stereo = cell(0, 2);
    ASSERT_TRUE(stereo);
    auto *rightHalf = stereo->findChild<QWidget *>(QStringLiteral("grid_item_stereo_drag_target"));
    ASSERT_TRUE(rightHalf);
    auto *placeholder = find(QStringLiteral("creator_grid_content_gridPlaceholder"));
    ASSERT_TRUE(placeholder);
    struct Case {
        const char *what;
        QWidget *target;
        QString expected;
    };
    const ModuleDragObject fromTile{b, 0, 1, std::nullopt};
    const Case cases[] = {
        {"cell", cell(0, 0), dropText(b, false, 1, 0, 0, 0, false)},
        {"left part of a stereo tile", stereo, dropText(b, false, 1, 0, 2, 0, false)},
        {"right half of a stereo tile", rightHalf, dropText(b, false, 1, 0, 3, 0, true)},
        {"placeholder", placeholder, dropText(b, true, 1, 0, paths, 0, false)},
        {"own cell", cell(0, 1), dropText(b, false, 1, 0, 1, 0, false)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        recorder->texts.clear();
        // Only the first case changes the grid; the rest go against the same cells.
        ModuleDragMimeData mime(fromTile);
        EXPECT_TRUE(sendDrop(c.target, QPoint(20, 20), &mime));
        ASSERT_EQ(drops().size(), 1);
        EXPECT_EQ(drops().first(), c.expected);
        recorder->texts.clear();
    }
    settle();
}

TEST_F(CreatorViewTest, DropOnTheEmptyCreatorHasNoSourceWhateverThePayloadSays)
{
    auto a = MemoryModule::make(31, 1, hostUrl(1));
    start({a});
    auto *empty = find(QStringLiteral("creator_grid_content_emptyGridPlaceholder"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(dropObject(empty, ModuleDragObject{a, 3, 2, std::nullopt}));
    ASSERT_EQ(drops().size(), 1);
    EXPECT_EQ(drops().first(), dropText(a, true, std::nullopt, std::nullopt, 0, 0, false));
    EXPECT_EQ(data().paths.size(), 1);
    ASSERT_TRUE(cell(0, 0));
    EXPECT_EQ(cell(0, 0)->module(), a);
}

TEST_F(CreatorViewTest, PlaceholderDropWithFivePathsAddsColumnFive)
{
    auto a = MemoryModule::make(41, 1, hostUrl(1));
    start({a});
    for (int i = 0; i < 5; ++i)
        bloc->add(CreatorEmptyPathAdded());
    settle();
    ASSERT_EQ(data().paths.size(), 5);
    recorder->texts.clear();
    EXPECT_TRUE(dropObject(find(QStringLiteral("creator_grid_content_gridPlaceholder")),
                           ModuleDragObject{a, std::nullopt, std::nullopt, std::nullopt}));
    ASSERT_EQ(drops().size(), 1);
    EXPECT_EQ(drops().first(), dropText(a, true, std::nullopt, std::nullopt, 5, 0, false));
}

TEST_F(CreatorViewTest, OtherTypesAndForeignDataAreRefused)
{
    auto a = MemoryModule::make(51, 1, hostUrl(1));
    start({a});
    place(a);
    recorder->texts.clear();
    QMimeData text;
    text.setText(QStringLiteral("module"));
    EXPECT_FALSE(sendDrop(cell(0, 0), QPoint(10, 10), &text));
    // Our type's bytes without our in-process object, as another process would send.
    QMimeData foreign;
    foreign.setData(ModuleDragMimeData::mimeType, QByteArray("51"));
    EXPECT_FALSE(sendDrop(cell(0, 0), QPoint(10, 10), &foreign));
    EXPECT_FALSE(sendDrop(find(QStringLiteral("creator_grid_content_gridPlaceholder")), QPoint(10, 10), &foreign));
    // The view takes moves but never a drop.
    ModuleDragMimeData ours(ModuleDragObject{a, 0, 0, std::nullopt});
    EXPECT_FALSE(sendDrop(view, QPoint(5, 5), &ours));
    settle();
    EXPECT_TRUE(drops().isEmpty());
}

TEST_F(CreatorViewTest, DragMovesOverTargetsAndTheViewBecomeDragUpdatesInWindowCoordinates)
{
    auto a = MemoryModule::make(61, 1, hostUrl(1));
    start({a});
    place(a);
    QList<CreatorModuleDragState> got;
    auto sub = drag.listen([&](const CreatorModuleDragState &s) { got << s; });
    drag.add(CreatorModuleDragWindowSizeUpdated(QSizeF(1280, 800)));
    ModuleDragMimeData mime(ModuleDragObject{a, 0, 0, std::nullopt});
    GridItem *target = cell(0, 0);
    const QPoint expected = target->mapTo(window, QPoint(7, 9));
    for (QWidget *w : {static_cast<QWidget *>(target), static_cast<QWidget *>(target)}) {
        QDragEnterEvent enter(QPoint(7, 9), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &enter);
        QDragMoveEvent move(QPoint(7, 9), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
    }
    // Leaving the targets: Qt sends the view an enter, then moves.
    QDragEnterEvent enterView(QPoint(3, 4), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &enterView);
    QDragMoveEvent overView(QPoint(3, 4), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &overView);
    settle();
    QList<CreatorModuleDragState> details;
    for (const auto &s : got)
        if (s.kind() == CreatorModuleDragState::Kind::updatedDetails)
            details << s;
    // Two moves at one position are two updates.
    ASSERT_EQ(details.size(), 3);
    EXPECT_EQ(details[0].details()->globalPosition, QPointF(expected));
    EXPECT_EQ(details[1].details()->globalPosition, QPointF(expected));
    EXPECT_EQ(details[2].details()->globalPosition, QPointF(view->mapTo(window, QPoint(3, 4))));
}

namespace {
// Six modules placed, then all moved into the first column: a grid taller
// and wider than a 700 x 320 view.
class CreatorScrollTest : public CreatorViewTest {
protected:
    QList<std::shared_ptr<MemoryModule>> stackedInOneColumn(int firstId)
    {
        QList<std::shared_ptr<MemoryModule>> modules;
        for (int i = 0; i < 6; ++i)
            modules << MemoryModule::make(firstId + i, i + 1, hostUrl(1));
        start(modules, {}, QSize(700, 320));
        for (auto &m : modules)
            place(m);
        for (int i = 0; i < 6; ++i)
            bloc->add(CreatorModuleDragAccepted(modules[i], false, i, 0, 0, i, false));
        settle();
        return modules;
    }
};
}  // namespace

TEST_F(CreatorScrollTest, DragsNearTheEdgesScrollTheGridThroughBothAutoScrollers)
{
    stackedInOneColumn(70);
    QScrollBar *h = view->scrollManager().horizontalController;
    QScrollBar *v = view->scrollManager().verticalController;
    ASSERT_TRUE(h && v);
    ASSERT_GT(h->maximum(), 0);
    ASSERT_GT(v->maximum(), 0);
    EXPECT_TRUE(view->horizontalBar()->isBarShown());
    EXPECT_TRUE(view->verticalBar()->isBarShown());
    drag.add(CreatorModuleDragWindowSizeUpdated(QSizeF(700, 2000)));
    // Right edge of the view: 50 px inside moves 22.5 (rounded) right.
    const QPoint rightEdge = view->mapTo(window, QPoint(view->width() - 50, 10));
    drag.add(CreatorModuleDragDetailsUpdated(DragUpdateDetails{QPointF(rightEdge), {}, 1}));
    settle();
    EXPECT_EQ(h->value(), 23);
    EXPECT_EQ(view->horizontalBar()->controller()->value(), 23);
    // Bottom of the grid area: at the edge 10 px down.
    auto *grid = view->content()->grid();
    const QPoint bottom = grid->mapTo(window, QPoint(10, grid->height()));
    drag.add(CreatorModuleDragDetailsUpdated(DragUpdateDetails{QPointF(bottom), {}, 2}));
    settle();
    EXPECT_EQ(v->value(), 10);
    EXPECT_EQ(view->verticalBar()->controller()->value(), 10);
}

// A module dragged past the grid on its way to a drop (up from the library
// over the output row, beside the grid over the placeholder, over the input
// row) leaves the rows where they were: only a pointer near an edge inside the
// grid area scrolls it, at most 10 px per update.
TEST_F(CreatorScrollTest, ADragPastTheGridOnItsWayToADropLeavesTheRowsWhereTheyWere)
{
    const auto modules = stackedInOneColumn(110);
    QScrollBar *v = view->scrollManager().verticalController;
    ASSERT_TRUE(v);
    ASSERT_GT(v->maximum(), 20);
    auto *grid = view->content()->grid();
    drag.add(CreatorModuleDragWindowSizeUpdated(QSizeF(700, 2000)));
    quint64 sequence = 100;
    auto dragAt = [&](QPoint inGrid) {
        const QPoint at = grid->mapTo(window, inGrid);
        drag.add(CreatorModuleDragDetailsUpdated(DragUpdateDetails{QPointF(at), {}, ++sequence}));
        settle();
    };
    struct Case {
        const char *name;
        QPoint inGrid;
        int from;
    };
    const Case cases[] = {
        {"over the output row", QPoint(10, grid->height() + 30), 0},
        {"over the placeholder beside the bottom edge", QPoint(grid->width() + 40, grid->height() - 5), 0},
        {"over the input row", QPoint(10, -20), 20},
        {"over the placeholder beside the top edge", QPoint(grid->width() + 40, 5), 20},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        v->setValue(c.from);
        for (int i = 0; i < 4; ++i)
            dragAt(c.inGrid);
        EXPECT_EQ(v->value(), c.from);
    }

    // Up from the library over the output row, dropped on the placeholder.
    v->setValue(0);
    for (int y = grid->height() + 60; y > grid->height(); y -= 12)
        dragAt(QPoint(grid->width() + 40, y));
    EXPECT_TRUE(dropObject(view->content()->placeholder(), ModuleDragObject{modules[5], std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(data().paths.last().moduleRepositories.value(0), modules[5]);
    EXPECT_EQ(v->value(), 0);

    // Inside the grid near its bottom edge it still scrolls, one step a move.
    dragAt(QPoint(10, grid->height() - 15));
    EXPECT_EQ(v->value(), 5);
}

TEST_F(CreatorViewTest, ATileDragCarriesItsCellAndAShakyTapStillOpensTheDialog)
{
    auto a = MemoryModule::make(81, 1, hostUrl(1));
    auto s = MemoryModule::make(82, 2, hostUrl(1), true);
    start({a, s});
    place(a);
    place(s);
    auto *tile = cell(0, 0)->container();
    ASSERT_TRUE(tile);
    recorder->texts.clear();
    // A move shorter than the start distance is still a tap.
    mouse(tile, QEvent::MouseButtonPress, QPoint(30, 20));
    mouse(tile, QEvent::MouseMove, QPoint(31, 21));
    mouse(tile, QEvent::MouseButtonRelease, QPoint(31, 21));
    EXPECT_EQ(drags, 0);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->module, a);
    EXPECT_TRUE(opened->openedFromCreator);
    EXPECT_EQ(opened->creatorPathIndex, 0);
    EXPECT_EQ(opened->hostPathIndex, data().paths[0].pathIndex);
    EXPECT_EQ(opened->hostIndex, data().paths[0].hostPathIndex);
    EXPECT_EQ(opened->row, 0);
    opened.reset();
    // Past the distance: a drag with the tile's cell, its picture and the grab point.
    mouse(tile, QEvent::MouseButtonPress, QPoint(30, 20));
    mouse(tile, QEvent::MouseMove, QPoint(30 + QApplication::startDragDistance() + 2, 20));
    mouse(tile, QEvent::MouseButtonRelease, QPoint(60, 20));
    ASSERT_EQ(drags, 1);
    EXPECT_FALSE(opened);
    ASSERT_TRUE(dragged);
    EXPECT_EQ(dragged->moduleRepository, a);
    EXPECT_EQ(dragged->fromPathIndex, 0);
    EXPECT_EQ(dragged->fromModuleRepoIndex, 0);
    EXPECT_FALSE(dragged->splitPart);
    EXPECT_EQ(dragPixmap, QSize(180, 66));
    EXPECT_EQ(dragHotSpot, QPoint(30, 20));
    // A stereo tile's picture is 370 wide.
    auto *wide = cell(0, 1)->container();
    mouse(wide, QEvent::MouseButtonPress, QPoint(10, 10));
    mouse(wide, QEvent::MouseMove, QPoint(40, 10));
    mouse(wide, QEvent::MouseButtonRelease, QPoint(40, 10));
    EXPECT_EQ(dragPixmap, QSize(370, 66));
    settle();
    EXPECT_TRUE(drops().isEmpty());  // a cancelled drag sends nothing
}

TEST_F(CreatorViewTest, ADropThatMovesTheTileRemovesItSafelyAfterTheDrag)
{
    auto a = MemoryModule::make(91, 1, hostUrl(1));
    auto b = MemoryModule::make(92, 2, hostUrl(1));
    start({a, b});
    place(a);
    place(b);
    recorder->texts.clear();
    QPointer<GridItem> source = cell(0, 0);
    GridItem *target = cell(0, 1);
    // The drop runs inside the drag, as QDrag::exec would run it.
    creator_dnd::dragRunner() = [&](QDrag *d) {
        sendDrop(target, QPoint(10, 10), d->mimeData());
        settle();
        d->deleteLater();
        return Qt::MoveAction;
    };
    auto *tile = source->container();
    mouse(tile, QEvent::MouseButtonPress, QPoint(30, 20));
    mouse(tile, QEvent::MouseMove, QPoint(60, 20));
    settle();
    ASSERT_EQ(drops().size(), 1);
    EXPECT_EQ(drops().first(), dropText(a, false, 0, 0, 1, 0, false));
    EXPECT_NE(data().paths[0].moduleRepositories.value(0), a);
    EXPECT_TRUE(data().paths[1].moduleRepositories.contains(a));
    EXPECT_FALSE(source);
}

TEST_F(CreatorViewTest, SideChainBadgesAndMonoIcons)
{
    auto a = MemoryModule::make(101, 1, hostUrl(1));
    auto b = MemoryModule::make(102, 2, hostUrl(1));
    start({a, b});
    place(a);
    place(b);
    auto withChains = [](const std::shared_ptr<MemoryModule> &m, int bus, qint64 colour, int bus2, qint64 colour2) {
        ModuleRepositoryStateData d = m->stateData();
        d.chainedBusNumber = bus;
        d.chainedBusColorValue = colour;
        d.secondChainedBusNumber = bus2;
        d.secondChainedBusColorValue = colour2;
        m->updateStateData(d);
    };
    withChains(a, 2, 0xFF112233, 3, 0xFF445566);
    withChains(b, 0, 0xFF112233, 0, 0);
    settle();
    const Path &p0 = data().paths[0];
    auto *first = find<GridItemSideChainIndicator>(CreatorGridContentKeyGroup::sideChainIndicator(0, p0.pathIndex, 0).toString());
    auto *second = find<GridItemSideChainIndicator>(CreatorGridContentKeyGroup::sideChainIndicator(0, p0.pathIndex, 0, true).toString());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->color(), QColor(0x11, 0x22, 0x33));
    EXPECT_EQ(second->color(), QColor(0x44, 0x55, 0x66));
    EXPECT_LT(first->mapTo(cell(0, 0), QPoint()).x(), 90);
    EXPECT_GT(second->mapTo(cell(0, 0), QPoint()).x(), 90);
    // A bus number of 0 shows no badge, even with a colour.
    EXPECT_TRUE(cell(0, 1)->findChildren<GridItemSideChainIndicator *>().isEmpty());
}

TEST_F(CreatorViewTest, TheHalvesOfASplitStereoModuleShowTheirMonoIcons)
{
    auto left = MemoryModule::make(111, 3, hostUrl(1));
    left->m_previousStereo = true;
    left->m_originalSlot = 3;
    auto right = MemoryModule::make(112, 4, hostUrl(1));
    right->m_previousStereo = true;
    right->m_originalSlot = 3;
    start({left, right});
    place(left);
    place(right);
    auto tileOf = [&](const ModuleRepositoryPtr &m) -> GridItem * {
        for (GridItem *i : view->content()->grid()->body()->items())
            if (i->module() == m)
                return i;
        return nullptr;
    };
    GridItem *l = tileOf(left), *r = tileOf(right);
    ASSERT_TRUE(l && r) << grid(data().paths).toStdString();
    // The halves as a split leaves them, then a state change redraws the tiles.
    for (auto &m : {left, right}) {
        m->m_stereo = false;
        m->m_previousStereo = true;
        m->m_originalSlot = 3;
        ModuleRepositoryStateData d = m->stateData();
        d.chainedBusColorValue = 0xFF000001;
        m->updateStateData(d);
    }
    settle();
    EXPECT_TRUE(l->findChild<QWidget *>(QStringLiteral("grid_item_mono_left_icon")));
    EXPECT_TRUE(r->findChild<QWidget *>(QStringLiteral("grid_item_mono_right_icon")));
    EXPECT_FALSE(l->findChild<QWidget *>(QStringLiteral("grid_item_mono_right_icon")));
    EXPECT_EQ(GridItemContent::labelText(0, 3), QStringLiteral("H1S3"));
}

// The view is made before any host connects, as in the app: the layer
// listens to every host that joins, keeps a host's busy report across the
// rebuild another host's joining brings, and is not left covering by a busy
// host that leaves.
TEST_F(CreatorViewTest, TheLoadingLayerFollowsTheHostList)
{
    makeBloc();
    showView();
    auto *overlay = view->loadingOverlay();
    ASSERT_TRUE(overlay);
    EXPECT_FALSE(overlay->isCovering());
    auto first = addHost(1);
    ASSERT_TRUE(waitUntil([&] { return bloc->state().data.hosts.size() == 1; }));
    settle();
    first->loadingStream().add(true);
    settle();
    EXPECT_TRUE(view->loadingOverlay()->isCovering());
    EXPECT_TRUE(view->loadingOverlay()->isVisible());
    first->loadingStream().add(false);
    settle();
    EXPECT_FALSE(view->loadingOverlay()->isCovering());
    EXPECT_FALSE(view->loadingOverlay()->isVisible());

    // A host joining while the first one writes leaves the grid covered.
    first->loadingStream().add(true);
    settle();
    auto second = addHost(2);
    ASSERT_TRUE(waitUntil([&] { return bloc->state().data.hosts.size() == 2; }));
    settle();
    EXPECT_EQ(view->loadingOverlay(), overlay);
    EXPECT_TRUE(view->loadingOverlay()->isCovering());
    first->loadingStream().add(false);
    settle();
    EXPECT_FALSE(view->loadingOverlay()->isCovering());
    // The newcomer's own writes show it.
    second->loadingStream().add(true);
    settle();
    EXPECT_TRUE(view->loadingOverlay()->isCovering());
    second->loadingStream().add(false);
    settle();
    EXPECT_FALSE(view->loadingOverlay()->isCovering());

    // A host that leaves while busy takes its report with it.
    second->loadingStream().add(true);
    settle();
    ASSERT_TRUE(view->loadingOverlay()->isCovering());
    manager->removeHost(second->address(), second->port());
    ASSERT_TRUE(waitUntil([&] { return bloc->state().data.hosts.size() == 1; }));
    settle();
    EXPECT_FALSE(view->loadingOverlay()->isCovering());
    EXPECT_FALSE(view->loadingOverlay()->isVisible());
}

// With no path the grid is hidden: drags do not scroll what cannot be seen,
// and the first module after a clear shows from the top.
TEST_F(CreatorScrollTest, AfterClearSystemTheFirstModuleLandsInAGridAtTheTop)
{
    const auto modules = stackedInOneColumn(90);
    QScrollBar *v = view->scrollManager().verticalController;
    QScrollBar *h = view->scrollManager().horizontalController;
    ASSERT_TRUE(v && h);
    ASSERT_GT(v->maximum(), 0);
    v->setValue(v->maximum());

    bloc->add(CreatorCleared(CreatorClearType::system));
    settle();
    ASSERT_TRUE(data().paths.isEmpty());
    ASSERT_FALSE(view->content()->grid()->isVisible());
    drag.add(CreatorModuleDragWindowSizeUpdated(QSizeF(700, 2000)));
    // A library drag over the empty creator, down to the bottom and right edges.
    for (int i = 0; i < 6; ++i) {
        const QPoint at = view->mapTo(window, QPoint(view->width() - 5, view->height() - 5));
        drag.add(CreatorModuleDragDetailsUpdated(DragUpdateDetails{QPointF(at), {}, quint64(10 + i)}));
        settle();
    }
    EXPECT_EQ(v->value(), 0);
    EXPECT_EQ(h->value(), 0);
    place(modules[0]);
    ASSERT_EQ(data().paths.size(), 1);
    ASSERT_TRUE(view->content()->grid()->isVisible());
    EXPECT_EQ(v->value(), 0);
    EXPECT_EQ(view->verticalBar()->controller()->value(), 0);
    EXPECT_EQ(h->value(), 0);
    // The new tile shows whole inside the grid's viewport.
    GridItem *tile = cell(0, 0);
    ASSERT_NE(tile, nullptr);
    auto *grid = view->content()->grid();
    const QRect shown(tile->mapTo(grid, QPoint(0, 0)), tile->size());
    EXPECT_TRUE(grid->rect().contains(shown)) << shown.y() << " " << shown.height();
}

// Tiles shown in the grid take a gang's border when it is made and lose it
// when it is removed.
TEST_F(CreatorViewTest, TilesFollowTheGangs)
{
    TestGangs gangs;
    auto a = MemoryModule::make(101, 1, hostUrl(1));
    auto b = MemoryModule::make(102, 2, hostUrl(1));
    start({a, b});
    place(a);
    place(b);
    auto content = [&](int column) { return cell(0, column) ? cell(0, column)->findChild<GridItemContent *>() : nullptr; };
    ASSERT_TRUE(content(0) && content(1));
    auto edge = [&](int column) {
        GridItemContent *c = content(column);
        return QColor(c->grab().toImage().pixel(1, c->height() / 2));
    };
    EXPECT_FALSE(content(0)->gangColor());
    EXPECT_NE(edge(0), QColor(0xFF22CC66));
    gangs.create(a->hostUrl().url(), {1}, 0xFF22CC66);
    ASSERT_TRUE(waitUntil([&] { return content(0)->gangColor() == std::optional<quint32>(0xFF22CC66); }, 2s));
    EXPECT_EQ(edge(0), QColor(0xFF22CC66));
    EXPECT_FALSE(content(1)->gangColor());
    gangs.removeAll();
    ASSERT_TRUE(waitUntil([&] { return !content(0)->gangColor(); }, 2s));
    EXPECT_NE(edge(0), QColor(0xFF22CC66));
}

// A dual-channel module counts as stereo but keeps to one column: each
// column that holds it gets a one-column tile, and a stereo module beside
// it keeps its own two.
TEST(CreatorGridTiles, ADualChannelModuleTakesOneColumnWhereverItIs)
{
    const DeviceUrl host(QStringLiteral("127.0.0.1"), 65000);
    auto dual = MemoryModule::make(1, 1, host);
    dual->m_singleWidthDual = true;
    auto stereo = MemoryModule::make(2, 3, host, true);
    auto mono = MemoryModule::make(3, 5, host);
    struct Case {
        const char *what;
        QList<ModuleRepositoryPtr> columns;
        QList<int> spans;  // per column; 0: no tile of its own
    };
    const Case cases[] = {
        {"swapped in beside a stereo module", {dual, stereo, stereo, mono}, {1, 2, 0, 1}},
        {"in both its paths", {dual, dual, stereo, stereo}, {1, 1, 2, 0}},
        {"after a stereo module", {stereo, stereo, dual}, {2, 0, 1}},
        {"alone", {dual}, {1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CreatorData data;
        for (const auto &m : c.columns) {
            Path p;
            p.moduleRepositories = {m};
            data.paths << p;
        }
        QList<int> spans;
        for (int column = 0; column < c.columns.size(); ++column) {
            const auto tile = CreatorGridTileBuilder::buildTile(data, 0, column);
            spans << (tile ? tile->span : 0);
        }
        EXPECT_EQ(spans, c.spans);
    }
}

// In the view: the dual module placed from the placeholder stands in one
// column, its tile one column wide beside the stereo tile, with both meters,
// and takes drops for its own column.
TEST_F(CreatorViewTest, ADualChannelModulesTilesKeepToTheirColumns)
{
    auto dual = MemoryModule::make(111, 1, hostUrl(1));
    dual->m_singleWidthDual = true;
    auto s = MemoryModule::make(112, 3, hostUrl(1), true);
    auto after = MemoryModule::make(113, 5, hostUrl(1));
    start({dual, s, after});
    place(dual);
    place(s);
    place(after);
    QList<ModuleRepositoryPtr> columns;
    for (const Path &p : data().paths)
        columns << (p.moduleRepositories.isEmpty() ? nullptr : p.moduleRepositories.first());
    ASSERT_EQ(columns, (QList<ModuleRepositoryPtr>{dual, s, s, after})) << "the dual module in one column";
    ASSERT_TRUE(cell(0, 0) && cell(0, 1) && cell(0, 3));
    EXPECT_EQ(cell(0, 0)->module(), dual);
    EXPECT_EQ(cell(0, 1)->module(), s);
    EXPECT_EQ(cell(0, 2), nullptr) << "the stereo tile's right column";
    EXPECT_EQ(cell(0, 0)->size(), QSize(180, 66));
    EXPECT_EQ(cell(0, 1)->width(), 368);
    // No tile lies over another.
    const QList<GridItem *> tiles{cell(0, 0), cell(0, 1), cell(0, 3)};
    for (int i = 0; i < tiles.size(); ++i)
        for (int j = i + 1; j < tiles.size(); ++j)
            EXPECT_FALSE(tiles[i]->geometry().intersects(tiles[j]->geometry())) << i << " over " << j;
    // Its left meter and its right one, and no right half that drops into column 1.
    EXPECT_EQ(cell(0, 0)->findChild<QWidget *>(QStringLiteral("grid_item_stereo_drag_target")), nullptr);
    EXPECT_NE(cell(0, 0)->findChild<QWidget *>(QStringLiteral("grid_item_meter")), nullptr);
    EXPECT_NE(cell(0, 0)->findChild<QWidget *>(QStringLiteral("grid_item_right_meter")), nullptr);
    // Its drag picture is one column wide.
    recorder->texts.clear();
    auto *tile = cell(0, 0)->container();
    ASSERT_TRUE(tile);
    mouse(tile, QEvent::MouseButtonPress, QPoint(10, 10));
    mouse(tile, QEvent::MouseMove, QPoint(40, 10));
    mouse(tile, QEvent::MouseButtonRelease, QPoint(40, 10));
    EXPECT_EQ(dragPixmap, QSize(180, 66));
    settle();
    // A drop at its right edge is for its own column.
    recorder->texts.clear();
    const ModuleDragObject fromTile{after, 0, 3, std::nullopt};
    ModuleDragMimeData mime(fromTile);
    EXPECT_TRUE(sendDrop(cell(0, 0)->container(), QPoint(170, 30), &mime));
    ASSERT_EQ(drops().size(), 1);
    EXPECT_EQ(drops().first(), dropText(after, false, 3, 0, 0, 0, false));
    settle();
}
