/*
 * Checks module tiles: how wide they are, when they are shaded, what a tap or a drag does, and how
 * their small meter marks take colours and repaint. Each test sets up the fake module first, then
 * builds a ModuleBloc and a ModuleWidget on it, since the tile takes its shape from that state.
 * Meter colours are sent into the module's stream and read back from the mark's property or from
 * the screen itself. Some hooks, such as the drag runner and the inactivity timeout, are static
 * and outlive a test, so they have to be put back afterwards. The last tests cover which modules a
 * list shows and the outline of the tile.
 */
#include "board_fixture.h"

#include "feature/module/presentation/rive/module_dialog_board.h"
#include "feature/module/presentation/widget/module_drag_mime_data.h"
#include "feature/module/presentation/widget/module_tile_parts.h"
#include "feature/module/presentation/widget/module_widget.h"

#include "async/dispatcher.h"
#include "async/frame_clock.h"
#include "support/paint_counter.h"
#include "support/wait_frames.h"

#include <QAccessible>
#include <QDrag>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>

using testing_support::waitUntil;

namespace {
// What the window shows in the middle of a 4 x 4 dot.
QRgb shownColour(QWidget *mark)
{
    QWidget *window = mark->window();
    // (1, 1) is one of the four middle pixels of a 4 x 4 dot, away from its softened edge.
    const QPoint at = mark->mapTo(window, QPoint(1, 1));
    // Reads the screen and not the widget. A grab() would make the mark paint itself, which would
    // upset the paint counts and hide a repaint that never came. The window has to be exposed for
    // this to work.
    return window->screen()->grabWindow(window->winId(), at.x(), at.y(), 1, 1).toImage().pixel(0, 0);
}

// Every metering map sent so far has reached its listeners, and the
// repaints they asked for had their turn.
void delivered()
{
    // A failed ASSERT leaves only this helper, so the calling test carries on after it.
    ASSERT_TRUE(waitUntil([] { return morvi::pendingPosts() == 0; }));
    QCoreApplication::processEvents();
}
}  // namespace

class ModuleTileTest : public BoardTestBase {
protected:
    // The base goes first, because it provides the module whose board file the face plate is
    // rendered from.
    void SetUp() override
    {
        BoardTestBase::SetUp();
        module->m_facePlate = renderFacePlatePng(module->m_boardFile);
        // Marks clear themselves after this much silence. 150 ms keeps the tests that wait for it
        // short, yet leaves room to read a colour before it goes.
        ModulePathLabelIndicator::inactivityTimeout() = std::chrono::milliseconds(150);
    }
    // These hooks are static, so whatever a test put in them would otherwise leak into the next
    // one.
    void TearDown() override
    {
        ModulePathLabelIndicator::inactivityTimeout() = std::chrono::milliseconds(3000);
        // Puts back the runner that starts a real drag. The lambdas the tests install refer to
        // their local variables and must not stay behind.
        ModuleWidget::dragRunner() = [](QDrag *d) { return d->exec(Qt::CopyAction, Qt::CopyAction); };
        ModuleWidget::dialogOpener() = nullptr;
    }
    // Options of a tile as the library shows it. Slot and host also make up the marks' object
    // names, as in h1_s3 for slot 3.
    static ModuleWidgetOptions library(int slot)
    {
        ModuleWidgetOptions o;
        o.slotNumber = slot;
        o.hostNumber = 1;
        o.isDraggable = true;
        o.showsPlacementOverlay = true;
        return o;
    }
    // Without the placement shade over the dot.
    static ModuleWidgetOptions unshaded(int slot)
    {
        ModuleWidgetOptions o = library(slot);
        o.showsPlacementOverlay = false;
        return o;
    }
    static QString meterValue(QWidget *w, const QString &key)
    {
        auto *mark = w->findChild<QWidget *>(key);
        // An absent mark gives a text that equals no expected value, so the comparison fails with
        // a readable message instead of a null pointer being used.
        return mark ? mark->property("meterValue").toString() : QStringLiteral("<none>");
    }
};

TEST_F(ModuleTileTest, WidthsByShapeAndUser)
{
    struct Case {
        const char *name;
        bool stereo, previousStereo, draggable;
        double spacing;
        int width, labels;
        bool nudged;
    };
    // A double tile is two single ones plus the slot spacing: 132 + 8 + 132 = 272, and with a
    // spacing of 10 it is 274. An unlinked pair is drawn double only where tiles can be dragged.
    // In the gang list it shrinks to 132 with one label.
    const Case cases[] = {
        {"mono", false, false, true, 8, 132, 1, false},
        {"stereo in the library", true, false, true, 8, 272, 2, true},
        {"unlinked pair in the library", false, true, true, 8, 272, 2, true},
        {"unlinked pair in the gang list", false, true, false, 10, 132, 1, false},
        {"stereo in the gang list", true, false, false, 10, 274, 2, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the bloc and the tile are made, so that both start out with this shape.
        module->m_stereo = c.stereo;
        module->m_previousStereo = c.previousStereo;
        ModuleBloc bloc(module);
        auto o = library(3);
        o.isDraggable = c.draggable;
        o.slotSpacing = c.spacing;
        ModuleWidget tile(bloc, o);
        EXPECT_EQ(tile.width(), c.width);
        EXPECT_EQ(tile.height(), 78);
        EXPECT_EQ(tile.findChildren<ModulePathLabelIndicator *>().size(), c.labels);
        EXPECT_EQ(tile.findChild<BottomNudgeContainer *>()->isNudged(), c.nudged);
        bloc.close();
    }
}

// The shade is the kit's tint: rounded at the tile's own corners only.
TEST(ModuleOverlayTintTest, ShadesWithRoundedOuterCorners)
{
    using Cover = ModuleOverlayTint::Cover;
    const struct {
        Cover cover;
        QList<QPoint> clear, shaded;
    } cases[] = {
        {Cover::whole, {{0, 0}, {179, 65}}, {{90, 33}, {90, 0}}},
        {Cover::leftHalf, {{0, 0}, {0, 65}, {120, 33}}, {{89, 0}, {89, 65}, {45, 33}}},
        {Cover::rightHalf, {{179, 0}, {179, 65}, {45, 33}}, {{90, 0}, {90, 65}, {135, 33}}},
    };
    // The tint is 180 wide, so the halves meet between x = 89 and x = 90. The outer corners are
    // rounded and stay clear, while the inner ones, such as (89, 0) for the left half, are square
    // and shaded.
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.cover));
        ModuleOverlayTint tint;
        tint.resize(180, 66);
        tint.setCover(c.cover);
        QImage img(tint.size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        // DrawChildren alone leaves out the widget's background. Pixels the tint does not paint
        // therefore keep the alpha of 0 from the fill.
        tint.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        for (const QPoint &at : c.clear)
            EXPECT_EQ(qAlpha(img.pixel(at)), 0) << at.x() << "," << at.y();
        for (const QPoint &at : c.shaded)
            EXPECT_NEAR(qAlpha(img.pixel(at)), 128, 2) << at.x() << "," << at.y();
    }
}

// A label that changes is laid out as one made with that label: 24
// characters or more take the rest of the row.
TEST_F(ModuleTileTest, PathLabelWidthRuleFollowsTheLabel)
{
    // The two labels lie on either side of the limit of 24 characters, with 3 and 31.
    const QString shortLabel = QStringLiteral("Vox");
    const QString longLabel = QStringLiteral("Lead vocal through the big room");
    // Both directions are tried, because a label that gets shorter must also give back the room it
    // took.
    for (const auto &pair : {std::pair{shortLabel, longLabel}, std::pair{longLabel, shortLabel}}) {
        const QString from = pair.first, to = pair.second;
        SCOPED_TRACE(to.toStdString());
        QWidget frame;
        frame.resize(240, 40);
        // Both indicators are children of frame and are declared after it, so they are destroyed
        // first and frame does not delete them again.
        ModulePathLabelIndicator made(module, to, false, 3, 1, &frame);
        ModulePathLabelIndicator changed(module, from, false, 3, 1, &frame);
        changed.setPathLabel(to);
        for (auto *w : {&made, &changed})
            w->setGeometry(0, 0, 240, 30);
        frame.show();
        auto *madeLabel = made.findChild<QLabel *>(QStringLiteral("module_path_label"));
        auto *changedLabel = changed.findChild<QLabel *>(QStringLiteral("module_path_label"));
        ASSERT_TRUE(madeLabel && changedLabel);
        // The new text need not be there at once, so the layouts are compared only after it has
        // been taken over and is visible.
        ASSERT_TRUE(waitUntil([&] { return changedLabel->text() == to && changedLabel->isVisible(); }));
        // Applies any pending layout now. Otherwise the geometry read below could be an old one.
        made.layout()->activate();
        changed.layout()->activate();
        EXPECT_EQ(changedLabel->geometry(), madeLabel->geometry());
    }
}

TEST_F(ModuleTileTest, PlacementShadeAndInput)
{
    using Cover = ModuleOverlayTint::Cover;
    // Cover and ignored input are given separately because neither follows from the other. A tile
    // can be half shaded and still usable, or blocked without any shade.
    struct Case {
        const char *name;
        bool loaded, secondLoaded, previousStereo;
        int monos;
        QList<SplitPart> parts;
        Cover cover;
        bool ignores;
    };
    const SplitPart left(ModuleSplitPart::left, 0, 0, 0), right(ModuleSplitPart::right, 1, 0, 0);
    // When both split parts are there, the first in the list decides which half is shaded, and the
    // other half keeps the tile usable. A lone part shades everything. An unlinked pair is blocked
    // only once both monos are placed.
    const Case cases[] = {
        {"not placed", false, false, false, 0, {}, Cover::none, false},
        {"placed mono", true, false, false, 0, {}, Cover::whole, true},
        {"fully split, left first", true, false, false, 0, {left, right}, Cover::leftHalf, false},
        {"fully split, right first", true, false, false, 0, {right, left}, Cover::rightHalf, false},
        {"one split part", true, false, false, 0, {left}, Cover::whole, true},
        {"unlinked, one mono placed", true, false, true, 1, {}, Cover::none, false},
        {"unlinked, both monos placed", true, true, true, 2, {}, Cover::whole, true},
        {"second slot placed only", false, true, false, 0, {}, Cover::none, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        module->m_previousStereo = c.previousStereo;
        module->m_monos = c.monos;
        module->m_state.isLoadedInCreator = c.loaded;
        module->m_state.isSecondSlotLoadedInCreator = c.secondLoaded;
        module->m_state.splitParts = c.parts;
        ModuleBloc bloc(module);
        int taps = 0;
        int drags = 0;
        // Counts the drag and returns at once. A real one would run its own loop and hold up the
        // test until a drop.
        ModuleWidget::dragRunner() = [&](QDrag *) {
            ++drags;
            return Qt::IgnoreAction;
        };
        auto o = library(3);
        o.onTap = [&] { ++taps; };
        ModuleWidget tile(bloc, o);
        tile.show();
        EXPECT_EQ(tile.overlay()->cover(), c.cover);
        EXPECT_EQ(tile.ignoresInput(), c.ignores);
        // First a plain click, then a press dragged by (50, 10). A usable tile counts one tap and
        // one drag, so the release that ends a drag must not count as another tap.
        QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(30, 20));
        press(&tile, QPointF(30, 20));
        move(&tile, QPointF(80, 30));
        release(&tile, QPointF(80, 30));
        EXPECT_EQ(taps, c.ignores ? 0 : 1);
        EXPECT_EQ(drags, c.ignores ? 0 : 1);
        bloc.close();
    }
}

TEST_F(ModuleTileTest, DragCarriesTheModuleOnly)
{
    ModuleBloc bloc(module);
    std::optional<ModuleDragObject> carried;
    QPoint hotSpot;
    ModuleWidget::dragRunner() = [&](QDrag *d) {
        // Copied while the runner is active, as the drag and its mime data need not exist
        // afterwards.
        if (auto *o = ModuleDragMimeData::from(d->mimeData()))
            carried = *o;
        EXPECT_TRUE(d->mimeData()->hasFormat(ModuleDragMimeData::mimeType));
        hotSpot = d->hotSpot();
        return Qt::IgnoreAction;
    };
    ModuleWidget tile(bloc, library(3));
    tile.show();
    press(&tile, QPointF(40, 30));
    // Moves by one pixel each way, too little for a drag. The carried object must stay empty until
    // the longer move to (70, 40).
    move(&tile, QPointF(41, 31));  // under the start distance
    EXPECT_FALSE(carried);
    move(&tile, QPointF(70, 40));
    ASSERT_TRUE(carried);
    EXPECT_EQ(carried->moduleRepository, module);
    // A drag out of the library has no place it came from, so all the source fields are empty.
    EXPECT_FALSE(carried->fromModuleRepoIndex || carried->fromPathIndex || carried->splitPart);
    // Derived from the press at (40, 30) with 2 added on each axis, and not from the point where
    // the drag began.
    EXPECT_EQ(hotSpot, QPoint(42, 32));
    release(&tile, QPointF(70, 40));
    bloc.close();
}

// Two tiles share one bloc and both are clicked. The count stays at 1 because the second has
// opensModuleDialog switched off.
TEST_F(ModuleTileTest, TapOpensTheDialogOnlyWhenAsked)
{
    int opened = 0;
    ModuleWidget::dialogOpener() = [&](QWidget *, ModuleBloc &) { ++opened; };
    ModuleBloc bloc(module);
    auto o = library(3);
    ModuleWidget opens(bloc, o);
    QTest::mouseClick(&opens, Qt::LeftButton, {}, QPoint(20, 20));
    o.opensModuleDialog = false;
    ModuleWidget quiet(bloc, o);
    QTest::mouseClick(&quiet, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(opened, 1);
    bloc.close();
}

TEST_F(ModuleTileTest, MeteringColoursByKeyAndReset)
{
    // Only a stereo tile has the second mark, b, which the cases below read too.
    module->m_stereo = true;
    module->m_state.isLoadedInCreator = true;
    ModuleBloc bloc(module);
    ModuleWidget tile(bloc, library(3));
    // In sight: a tile out of sight takes no meter values.
    tile.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tile));
    const QString a = QStringLiteral("module_library_metering_indicator_h1_s3_a");
    const QString b = QStringLiteral("module_library_metering_indicator_h1_s3_b");
    ASSERT_EQ(meterValue(&tile, a), QStringLiteral("0"));
    struct Case {
        const char *name;
        int key;
        double value;
        QString primary, secondary;
    };
    // Colours travel as doubles, which hold any 32-bit number exactly. The base plus 3 reaches
    // mark a, plus 4 reaches mark b, and -1 reaches both. The last three rows use -1 as well, so
    // their values are refused for what they are and not for their key: 5e10, for one, is above
    // the 32-bit limit of 4294967295.
    const Case cases[] = {
        {"own slot", 0x1100 + 3, double(0xFF112233u), QString::number(0xFF112233u), "0"},
        {"second slot", 0x1100 + 4, double(0xFF445566u), "0", QString::number(0xFF445566u)},
        {"all slots", -1, double(0xFF778899u), QString::number(0xFF778899u), QString::number(0xFF778899u)},
        {"another slot", 0x1100 + 5, double(0xFF000001u), "0", "0"},
        {"not finite", -1, std::nan(""), "0", "0"},
        {"out of range", -1, 5e10, "0", "0"},
        {"negative", -1, -4.0, "0", "0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        module->meteringIndicatorStream().add(MeterValues{{c.key, c.value}});
        // Long enough for the value to arrive, and well under the 150 ms after which the marks
        // would be cleared again.
        testing_support::spin(std::chrono::milliseconds(20));
        EXPECT_EQ(meterValue(&tile, a), c.primary);
        EXPECT_EQ(meterValue(&tile, b), c.secondary);
        // Inactivity clears both.
        ASSERT_TRUE(waitUntil([&] { return meterValue(&tile, a) == "0" && meterValue(&tile, b) == "0"; }, std::chrono::seconds(2)));
    }
    // Not loaded in the editor: colours are ignored once the state says so,
    // and the module's meter values reach no tile at all.
    const int listenersLoaded = module->meteringIndicatorStream().listenerCount();
    EXPECT_GT(listenersLoaded, 0);
    auto d = module->m_state;
    d.isLoadedInCreator = false;
    module->updateStateData(d);
    delivered();
    EXPECT_EQ(module->meteringIndicatorStream().listenerCount(), 0);
    // Sent with -1, which reached both marks above. If the mark stays at 0 now, the key cannot be
    // the reason.
    module->meteringIndicatorStream().add(MeterValues{{-1, double(0xFF778899u)}});
    delivered();
    EXPECT_EQ(meterValue(&tile, a), "0");
    // Loaded again, the tile listens again.
    d.isLoadedInCreator = true;
    module->updateStateData(d);
    delivered();
    // The same count as before, so coming back adds no second listener next to an old one.
    EXPECT_EQ(module->meteringIndicatorStream().listenerCount(), listenersLoaded);
    module->meteringIndicatorStream().add(MeterValues{{-1, double(0xFF778899u)}});
    delivered();
    EXPECT_EQ(meterValue(&tile, a), QString::number(0xFF778899u));
    bloc.close();
}

// A library tile in a scrolled list on the first of two pages.
struct TilePage {
    // Declared first, because stack is created as its child in the next initializer. The raw
    // pointers below own nothing: the stack takes the scroll area, the scroll area takes the
    // content, and the content holds the tile.
    QWidget window;
    QStackedWidget *stack = new QStackedWidget(&window);
    QScrollArea *scroll = new QScrollArea;
    ModuleWidget *tile = nullptr;

    TilePage(ModuleBloc &bloc, ModuleWidgetOptions options)
    {
        auto *content = new QWidget;
        // 1000 high in a view of 200, so scrolling to the end takes a tile at the top fully out of
        // sight.
        content->resize(300, 1000);
        tile = new ModuleWidget(bloc, std::move(options), content);
        scroll->setWidget(content);
        stack->addWidget(scroll);
        // An empty second page. Switching to it hides the tile without touching the tile itself.
        stack->addWidget(new QWidget);
        stack->setGeometry(0, 0, 320, 200);
        window.resize(320, 200);
        window.show();
        // EXPECT and not ASSERT, since a fatal check returns from its function and cannot be used
        // in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        delivered();  // the tile's first state
    }
    // Bound to host 1 and slot 3, so the options given to the constructor must name that slot.
    QWidget *mark() const { return tile->findChild<QWidget *>(QStringLiteral("module_library_metering_indicator_h1_s3_a")); }
};

// Out of sight, a tile takes the one value that finds it there and no more:
// a module nobody sees has no listener, so its values wake no turn (they
// wait in the module for the next listener). Back in sight, it listens
// again and shows what comes next at the next frame.
TEST_F(ModuleTileTest, AMarkOutOfSightTakesNoMeterValuesAndShowsTheNextWhenBack)
{
    module->m_state.isLoadedInCreator = true;
    // With a path label the tile shows the small dot that shownColour() samples. An empty label
    // gives the logo instead.
    module->m_state.pathLabel = QStringLiteral("Vocal");
    struct Case {
        const char *name;
        std::function<void(TilePage &)> away, back;
    };
    const Case cases[] = {
        {"hidden", [](TilePage &p) { p.tile->hide(); }, [](TilePage &p) { p.tile->show(); }},
        {"scrolled away", [](TilePage &p) { p.scroll->verticalScrollBar()->setValue(p.scroll->verticalScrollBar()->maximum()); },
         [](TilePage &p) { p.scroll->verticalScrollBar()->setValue(0); }},
        {"on another page", [](TilePage &p) { p.stack->setCurrentIndex(1); }, [](TilePage &p) { p.stack->setCurrentIndex(0); }},
    };
    const int key = 0x1100 + 3;
    auto &stream = module->meteringIndicatorStream();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ModuleBloc bloc(module);
        // Declared after the bloc, so the tile is destroyed before the bloc it was built on.
        TilePage page(bloc, unshaded(3));
        ASSERT_TRUE(page.mark());
        stream.add(MeterValues{{key, double(0xFF102030u)}});
        ASSERT_TRUE(waitUntil([&] { return shownColour(page.mark()) == 0xFF102030u; }));
        EXPECT_EQ(stream.listenerCount(), 1);

        c.away(page);
        delivered();
        // Starts counting only once the tile is out of sight, so the paints of hiding or scrolling
        // are not included.
        testing_support::PaintCounter watch(page.mark());
        // Three values, each delivered by itself. The first still finds the listener there and is
        // taken, and after it the tile stops listening, so the other two change nothing on the
        // mark.
        for (const quint32 colour : {0xFF405060u, 0xFF708090u, 0xFFA0B0C0u}) {
            stream.add(MeterValues{{key, double(colour)}});
            delivered();
        }
        EXPECT_EQ(stream.listenerCount(), 0);
        ASSERT_TRUE(testing_support::waitFrames(2));
        EXPECT_EQ(watch.paints(), 0);
        // Not only is nothing painted, no frame is waiting either, so a tile out of sight does not
        // keep the frame clock busy.
        EXPECT_EQ(morvi::FrameClock::instance().pendingCount(), 0);
        // Asked for, its value is the colour it took last.
        EXPECT_EQ(page.mark()->property("meterValue").toString(), QString::number(0xFF405060u));
        // A second way to the same value: the accessible description gives it as decimal text,
        // while the name stays fixed.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(page.mark());
        ASSERT_TRUE(accessible);
        EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("module_library_meter_value"));
        EXPECT_EQ(accessible->text(QAccessible::Description), QString::number(0xFF405060u));

        c.back(page);
        ASSERT_TRUE(waitUntil([&] { return stream.listenerCount() == 1; }));
        // On its return the mark shows the colour it took while away, before any new value is
        // sent.
        ASSERT_TRUE(waitUntil([&] { return shownColour(page.mark()) == 0xFF405060u; }));
        const long ticks = morvi::FrameClock::instance().ticks();
        stream.add(MeterValues{{key, double(0xFFC0D0E0u)}});
        ASSERT_TRUE(waitUntil([&] { return shownColour(page.mark()) == 0xFFC0D0E0u; }));
        // From sending to showing may take two ticks at most.
        EXPECT_LE(morvi::FrameClock::instance().ticks() - ticks, 2);
        bloc.close();
    }
}

TEST_F(ModuleTileTest, AShownMarkPaintsAtMostOncePerFrameAndNotForTheColourItShows)
{
    module->m_state.isLoadedInCreator = true;
    module->m_state.pathLabel = QStringLiteral("Vocal");
    ModuleBloc bloc(module);
    TilePage page(bloc, unshaded(3));
    ASSERT_TRUE(page.mark());
    const int key = 0x1100 + 3;
    module->meteringIndicatorStream().add(MeterValues{{key, double(0xFF102030u)}});
    ASSERT_TRUE(waitUntil([&] { return shownColour(page.mark()) == 0xFF102030u; }));
    // Lets the paints of the first colour finish, or they would be counted below.
    ASSERT_TRUE(testing_support::waitFrames(2));

    testing_support::PaintCounter watch(page.mark());
    // The same colour three times, each in a turn of its own, so no merging of values within a
    // frame can explain that nothing is painted.
    for (int i = 0; i < 3; ++i) {
        module->meteringIndicatorStream().add(MeterValues{{key, double(0xFF102030u)}});
        delivered();
    }
    ASSERT_TRUE(testing_support::waitFrames(2));
    EXPECT_EQ(watch.paints(), 0);

    // Colours changing on every turn: no more paints than frames, the last shown.
    const long ticks = morvi::FrameClock::instance().ticks();
    for (const quint32 colour : {0xFF200000u, 0xFF300000u, 0xFF400000u, 0xFF500000u, 0xFF600000u, 0xFF700000u}) {
        module->meteringIndicatorStream().add(MeterValues{{key, double(colour)}});
        delivered();
    }
    ASSERT_TRUE(waitUntil([&] { return shownColour(page.mark()) == 0xFF700000u; }));
    EXPECT_GE(watch.paints(), 1);
    // Six colours may cost fewer than six paints, since colours falling within one frame share a
    // paint.
    EXPECT_LE(watch.paints(), morvi::FrameClock::instance().ticks() - ticks);
    bloc.close();
}

// What the window shows of a widget.
QImage shownImage(QWidget *w)
{
    QWidget *window = w->window();
    // Taken from the screen, this area includes whatever lies over the widget, such as the shade.
    // A grab of the widget alone would leave that out.
    const QPoint at = w->mapTo(window, QPoint(0, 0));
    return window->screen()->grabWindow(window->winId(), at.x(), at.y(), w->width(), w->height()).toImage();
}

// A colour change repaints the mark alone, not the tile, frame, shade and
// label row around it, and the mark shows what the tile showed when every
// part painted itself (the shade over it included).
TEST_F(ModuleTileTest, AColourChangeRepaintsTheMarkAloneAndShowsWhatEveryPartWouldPaint)
{
    const SplitPart left(ModuleSplitPart::left, 0, 0, 0), right(ModuleSplitPart::right, 1, 0, 0);
    struct Case {
        const char *name;
        QString pathLabel;
        bool shaded, stereo;
        QList<SplitPart> parts;
        const char *mark;
    };
    // The marks are tried bare, under a full shade, and on both sides of a split tile. With the
    // left part first only the left half is shaded, so mark a lies under the shade and mark b
    // beside it.
    const Case cases[] = {
        {"dot, no shade", QStringLiteral("Vocal"), false, false, {}, "a"},
        {"dot under the shade", QStringLiteral("Vocal"), true, false, {}, "a"},
        {"logo under the shade", QString(), true, false, {}, "a"},
        {"split: the shaded half", QStringLiteral("Vocal"), true, true, {left, right}, "a"},
        {"split: the other half", QStringLiteral("Vocal"), true, true, {left, right}, "b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        module->m_stereo = c.stereo;
        module->m_state.isLoadedInCreator = true;
        module->m_state.pathLabel = c.pathLabel;
        module->m_state.secondSlotPathLabel = c.pathLabel;
        module->m_state.splitParts = c.parts;
        ModuleBloc bloc(module);
        TilePage page(bloc, c.shaded ? library(3) : unshaded(3));
        auto *mark = page.tile->findChild<QWidget *>(QStringLiteral("module_library_metering_indicator_h1_s3_") + QLatin1String(c.mark));
        ASSERT_TRUE(mark);
        // Mark b belongs to the second slot, whose key is one higher.
        const int key = 0x1100 + 3 + (QLatin1String(c.mark) == QLatin1String("b") ? 1 : 0);
        auto &stream = module->meteringIndicatorStream();
        stream.add(MeterValues{{key, double(0xFF102030u)}});
        delivered();
        // The first colour and the tile's own first paints must be done before recording starts,
        // or the list of painted widgets would hold the whole tile.
        ASSERT_TRUE(testing_support::waitFrames(2));

        testing_support::PaintedWidgets painted;
        testing_support::PaintCounter markPaints(mark);
        stream.add(MeterValues{{key, double(0xFFE0C020u)}});
        ASSERT_TRUE(waitUntil([&] { return markPaints.paints() > 0; }));
        ASSERT_TRUE(testing_support::waitFrames(1));
        // An exact match on a list with one entry, so any parent, sibling or overlay that paints
        // as well makes it fail.
        EXPECT_EQ(painted.names(), QStringList{QStringLiteral("ModuleMeterMark:") + mark->objectName()});
        // Copied from what Qt painted, the shade's share drawn by the shade.
        EXPECT_EQ(static_cast<ModuleMeterMark *>(mark)->backdrop().renders(), 0);
        // Taken before the attributes and the mask are changed below, as the picture that both
        // later ones are held against.
        const QImage shown = shownImage(mark);
        // A grab of the window that finds the mark's pictures to be taken
        // again shows the same.
        // The page fills itself, as the panel does.
        page.stack->setAutoFillBackground(true);
        // This attribute tells Qt that the mark fills all its pixels, so Qt does not paint what
        // lies behind it. The mark has to bring its own backdrop, which the next line makes it
        // fetch again.
        mark->setAttribute(Qt::WA_OpaquePaintEvent, true);
        static_cast<ModuleMeterMark *>(mark)->forgetBackdrop();
        const QImage grabbed = page.window.grab().toImage().copy(QRect(mark->mapTo(&page.window, QPoint(0, 0)), mark->size()));
        // Images in different formats do not compare equal, so the grab is converted first.
        EXPECT_EQ(grabbed.convertToFormat(shown.format()), shown);

        // Every part painting itself, the shade over the mark included.
        mark->setAttribute(Qt::WA_OpaquePaintEvent, false);
        page.tile->overlay()->clearMask();
        page.window.repaint();
        EXPECT_EQ(shown, shownImage(mark));
        bloc.close();
    }
}

TEST_F(ModuleTileTest, ListHidesSlotZeroSecondSlotsAndStereoHalves)
{
    auto slot0 = FakeModuleRepository::make(1, 0);
    auto mono = FakeModuleRepository::make(2, 1);
    auto stereoFirst = FakeModuleRepository::make(3, 2);
    // Carries the same id, 3, as the module in slot 2 before it, and that repeat marks it as the
    // second half of a stereo pair.
    auto stereoSecond = FakeModuleRepository::make(3, 3);  // same id in the next slot
    auto unlinkedCopy = FakeModuleRepository::make(4, 5);
    // The copy sits in slot 5 but names slot 4 as its original, so it is left out and the module
    // in slot 4 is kept.
    unlinkedCopy->m_originalSlot = 4;
    unlinkedCopy->m_previousStereo = true;
    auto unlinkedOriginal = FakeModuleRepository::make(4, 4);
    unlinkedOriginal->m_previousStereo = true;
    const auto shown = ModuleListWidget::shownRepositories({slot0, mono, stereoFirst, stereoSecond, unlinkedOriginal, unlinkedCopy});
    EXPECT_EQ(shown, (QList<ModuleRepositoryPtr>{mono, stereoFirst, unlinkedOriginal}));

    // Only slot 2 gets a colour. That is stereoFirst, the second tile of the list, whose border is
    // checked below.
    ModuleGangColors::source() = [](const QString &, int slot) { return slot == 2 ? std::optional<quint32>(0xFFFF8800) : std::nullopt; };
    stereoFirst->m_stereo = true;
    stereoFirst->m_facePlate = mono->m_facePlate = unlinkedOriginal->m_facePlate = module->m_facePlate;
    mono->m_state.pathLabel = QStringLiteral("Lead vocal with a long chain name");
    mono->m_state.isLoadedInCreator = true;
    QWidget page;
    page.setAutoFillBackground(true);
    QPalette pal = page.palette();
    pal.setColor(QPalette::Window, QColor(0xFF1E1E1E));
    page.setPalette(pal);
    auto *list = new ModuleListWidget({slot0, mono, stereoFirst, stereoSecond, unlinkedOriginal, unlinkedCopy}, true, 1, true, &page);
    ASSERT_EQ(list->tiles().size(), 3);
    EXPECT_EQ(list->tiles()[1]->options().borderColorValue, std::optional<quint32>(0xFFFF8800));
    // Placed 10 in from the page's left and top. The page of 720 x 98 leaves the same margin on
    // the other sides, with 700 + 20 and 78 + 20.
    list->setGeometry(10, 10, 700, list->heightForWidth(700));
    page.resize(720, 98);
    page.show();
    testing_support::spin(std::chrono::milliseconds(30));
    // The mono tile takes 132 and the gap 8, so this one starts at 140. It is 272 wide, which puts
    // the next at 140 + 272 + 8 = 420, ending at 692 and still within the row of 700.
    EXPECT_EQ(list->tiles()[1]->geometry(), QRect(140, 0, 272, 78));
    EXPECT_EQ(list->tiles()[2]->geometry(), QRect(420, 0, 272, 78));
    page.grab().save(pngPath("module_tiles"));
    // The source is static and would colour tiles in later tests.
    ModuleGangColors::source() = nullptr;
}

TEST(BottomNudgeClipperTest, OutlineHasTheBumpInTheMiddle)
{
    // Samples the outline of a double tile. The bottom edge is cut in around the middle, x = 136,
    // somewhere between y = 70 and y = 75, while at x = 100 it still reaches down to 77.
    const QPainterPath p = BottomNudgeClipper::path(QSizeF(272, 78));
    EXPECT_TRUE(p.contains(QPointF(136, 70)));
    EXPECT_FALSE(p.contains(QPointF(136, 75)));  // inside the bump's notch
    EXPECT_TRUE(p.contains(QPointF(100, 77)));  // beside it
    EXPECT_FALSE(p.contains(QPointF(0.5, 0.5)));  // rounded corner
    EXPECT_EQ(p.elementAt(0), QPointF(0, 8));
    // The notch cuts into the tile and adds nothing outside, so the bounds stay those of the full
    // size.
    EXPECT_EQ(p.boundingRect(), QRectF(0, 0, 272, 78));
}
