/*
 * Drives the panel's widgets over scripted hosts: the bar and its tabs, the module library with
 * its search, and the setup page's cards. Module changes go from a scripted host through a bloc to
 * the widgets, so most tests change a host, wait for the widgets to follow, then check them. Many
 * of them compare widget pointers from before and after, since a group, tile or card that did not
 * change must be kept and not rebuilt. Others check layout, visibility and drag data. Work queued
 * through the dispatcher or as posted Qt events has to be drained before geometry is read.
 */
#include "fakes/fake_module_repository.h"
#include "feature/creator/application/creator_module_drag_bloc.h"
#include "feature/module/domain/face_plate_images.h"
#include "feature/module/presentation/widget/module_drag_mime_data.h"
#include "feature/module/presentation/widget/module_widget.h"
#include "feature/panel/application/all_hosts_bloc.h"
#include "feature/panel/application/panel_bloc.h"
#include "feature/panel/presentation/module_library.h"
#include "presentation_2/custom_scroll_bar.h"
#include "feature/panel/presentation/panel.h"
#include "feature/setup/application/setup_hosts_bloc.h"
#include "feature/setup/presentation/setup_page.h"
#include "feature/widgets/svg_icon_button.h"
#include "presentation_2/search_text_field.h"
#include "scripted_host_manager.h"
#include "async/dispatcher.h"
#include "support/png_bytes.h"
#include "support/scoped_override.h"
#include "support/run_task.h"

#include <QApplication>
#include <QBuffer>
#include <QDrag>
#include <QImage>
#include <QPointer>
#include <QLineEdit>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::spin;
using testing_support::waitUntil;

namespace {

// A fake module with its own maker and model name, the texts that the library search looks at
// besides the serial.
class NamedModule : public FakeModuleRepository {
public:
    NamedModule(int id, int slot, QString manufacturer, QString name)
        : FakeModuleRepository(id, slot, {QStringLiteral("in")}, DeviceUrl(QStringLiteral("10.0.0.1"), 50000)),
          m_manufacturer(std::move(manufacturer)), m_name(std::move(name))
    {
    }
    ModelDescription modelDescription() const override { return ModelDescription(m_manufacturer, m_name, QStringLiteral("1")); }
    QString m_manufacturer, m_name;
};

// The serial is set on the object after construction. An empty serial is fine where a test does
// not search by it.
std::shared_ptr<NamedModule> named(int id, int slot, const char *manufacturer, const char *name, const char *serial)
{
    auto m = std::make_shared<NamedModule>(id, slot, QString::fromUtf8(manufacturer), QString::fromUtf8(name));
    m->m_serial = QString::fromUtf8(serial);
    return m;
}

// The panel with its holders over scripted hosts.
struct PanelFixture {
    // Declared first so that it is destroyed last: the blocs below are built on its manager.
    ScriptedHostManager hosts;
    PanelBloc panelBloc{*hosts.manager};
    CreatorModuleDragBloc dragBloc;
    // Stays null until the library first asks for it, so tests without a library or panel never
    // start this bloc.
    std::unique_ptr<AllHostsBloc> allHosts;
    SetupHostsBloc setupBloc{*hosts.manager};
    // Hands out pointers into this fixture, and the factory captures this. Whatever is built from
    // the result must go before the fixture, which holds when a test declares the fixture first.
    PanelServices services()
    {
        PanelServices s;
        s.panelBloc = &panelBloc;
        s.creatorModuleDragBloc = &dragBloc;
        s.allHostsBloc = [this]() -> AllHostsBloc & {
            // Every later call returns the same bloc, even through another PanelServices value, so
            // a test and its widgets share one state.
            if (!allHosts)
                allHosts = std::make_unique<AllHostsBloc>(*hosts.manager);
            return *allHosts;
        };
        s.setupHostsBloc = &setupBloc;
        s.deviceManager = hosts.manager.get();
        return s;
    }
    // Closes the blocs while the host manager is still alive, as members are only destroyed after
    // this body has run.
    ~PanelFixture()
    {
        setupBloc.close();
        if (allHosts)
            allHosts->close();
        dragBloc.close();
        panelBloc.close();
    }
};

// A failed assertion here only leaves this helper. The test records the failure but carries on
// after the call.
void click(QWidget *w)
{
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

}  // namespace

TEST(ModuleLibrarySearch, KeyIsTrimmedLowerCaseAndMatchesSerialNameOrMaker)
{
    auto plain = named(1, 2, "Acme Audio", "Tube EQ", "MX-40021");
    // The second slot of an unlinked stereo module: its repository reports
    // the serial as serial-slot, and it is found by that, the slot once.
    auto half = named(2, 4, "Acme Audio", "Stereo Comp", "MX-500-4");
    half->m_previousStereo = true;
    half->m_originalSlot = 3;
    struct Case {
        const char *typed;
        bool plain;
        bool half;
    };
    // An empty or blank text matches every module. "  TUBE eq " becomes "tube eq" and matches only
    // the first one. "mx-500-3" fails because the second module's serial text ends in 4, and
    // "h1s2" because host and slot labels are not searched.
    const Case cases[] = {
        {"", true, true},          {"   ", true, true},       {"  TUBE eq ", true, false}, {"acme", true, true},
        {"40021", true, false},    {"mx-500-4", false, true}, {"mx-500-3", false, false},  {"COMP", false, true},
        {"nothing", false, false}, {"h1s2", false, false},      {"mx-500-4-4", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        const QString key = moduleLibrarySearchKey(QString::fromUtf8(c.typed));
        // The key must already be in its final form: trimming and lowering it once more changes
        // nothing.
        EXPECT_EQ(key, key.trimmed().toLower());
        EXPECT_EQ(moduleMatchesSearchKey(*plain, key), c.plain);
        EXPECT_EQ(moduleMatchesSearchKey(*half, key), c.half);
    }
}

// The value sent through the drag bloc is the panel's new height itself, 260 or 320, despite the
// Diff in its name. The widget must have that same height once the state arrives.
TEST(Panel, CollapseSendsTheNewHeightAndTheHeightFollows)
{
    PanelFixture f;
    std::vector<double> diffs;
    auto sub = f.dragBloc.listen([&](const CreatorModuleDragState &s) { diffs.push_back(s.creatorMaxHeightDiff()); });
    Panel panel(f.services());
    panel.resize(1200, 320);
    panel.show();
    EXPECT_EQ(panel.height(), 320);
    EXPECT_EQ(panel.collapseButton()->settings().tooltip, QStringLiteral("Collapse"));
    spin(10ms);
    EXPECT_TRUE(diffs.empty());  // nothing at start

    click(panel.findChild<SvgIconButton *>(QString::fromLatin1(Panel::collapseKey)));
    ASSERT_TRUE(waitUntil([&] { return diffs.size() == 1; }, 2s));
    EXPECT_EQ(diffs[0], 260.0);
    EXPECT_EQ(panel.height(), 260);
    EXPECT_EQ(panel.collapseButton()->settings().tooltip, QStringLiteral("Expand"));

    click(panel.findChild<SvgIconButton *>(QString::fromLatin1(Panel::expandKey)));
    ASSERT_TRUE(waitUntil([&] { return diffs.size() == 2; }, 2s));
    EXPECT_EQ(diffs[1], 320.0);
    EXPECT_EQ(panel.height(), 320);
}

// Goes through the tabs in the order library, setup, gangs, library. The search field belongs to
// the library tab and the setup row to the setup tab, so each must go when its tab does.
TEST(Panel, TabsChooseThePageAndTheBarActions)
{
    PanelFixture f;
    bool gangBuilt = false;
    // The factory is a process-wide slot and this lambda captures a local variable, so it is
    // cleared at the end of the test.
    PanelArea::gangPanelFactory() = [&] {
        gangBuilt = true;
        auto *w = new QWidget;
        w->setObjectName(QStringLiteral("gang_panel"));
        return w;
    };
    Panel panel(f.services());
    panel.resize(1200, 320);
    panel.show();
    auto *search = panel.searchTextField();
    EXPECT_TRUE(search->isVisible());
    EXPECT_NE(panel.area()->findChild<ModuleLibrary *>(), nullptr);
    // Typed before leaving the library, to show at the end that the text outlives the page it
    // filters.
    QTest::keyClicks(search->lineEdit(), QStringLiteral("eq"));

    auto *setupTab = panel.findChild<PanelBarTabTitle *>(QStringLiteral("panel_tab_setup"));
    ASSERT_NE(setupTab, nullptr);
    EXPECT_NEAR(setupTab->textColour().alphaF(), 0.3, 0.01);
    // Hover events are sent by hand, as no real pointer moves in the test. The unselected title's
    // opacity should go from 0.3 to 0.7 and back.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), setupTab->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(setupTab, &enter);
    EXPECT_NEAR(setupTab->textColour().alphaF(), 0.7, 0.01);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(setupTab, &leave);
    EXPECT_NEAR(setupTab->textColour().alphaF(), 0.3, 0.01);
    click(setupTab);
    ASSERT_TRUE(waitUntil([&] { return panel.area()->findChild<SetupPage *>() != nullptr; }, 2s));
    EXPECT_TRUE(setupTab->isSelected());
    EXPECT_FALSE(search->isVisible());
    ASSERT_NE(panel.bar()->setupActions()->row(), nullptr);
    EXPECT_TRUE(panel.bar()->setupActions()->row()->isVisible());
    // The setup row stands before the collapse button.
    EXPECT_LT(panel.bar()->setupActions()->mapTo(&panel, QPoint()).x(), panel.collapseButton()->mapTo(&panel, QPoint()).x());

    click(panel.findChild<PanelBarTabTitle *>(QStringLiteral("panel_tab_gangs")));
    ASSERT_TRUE(waitUntil([&] { return gangBuilt; }, 2s));
    EXPECT_NE(panel.area()->findChild<QWidget *>(QStringLiteral("gang_panel")), nullptr);
    EXPECT_FALSE(search->isVisible());
    EXPECT_EQ(panel.bar()->setupActions()->row(), nullptr);
    // Tapping the selected tab changes nothing.
    auto *page = panel.area()->page();
    click(panel.findChild<PanelBarTabTitle *>(QStringLiteral("panel_tab_gangs")));
    spin(20ms);
    // The same pointer proves that the page was neither rebuilt nor swapped by the second tap.
    EXPECT_EQ(panel.area()->page(), page);

    click(panel.findChild<PanelBarTabTitle *>(QStringLiteral("panel_tab_library")));
    ASSERT_TRUE(waitUntil([&] { return panel.area()->findChild<ModuleLibrary *>() != nullptr; }, 2s));
    EXPECT_EQ(search->lineEdit()->text(), QStringLiteral("eq"));  // the text stays across tabs
    // The library page is a new lookup after the tab change, and it must start with the kept text
    // as its search key.
    EXPECT_EQ(panel.area()->findChild<ModuleLibrary *>()->searchKey(), QStringLiteral("eq"));
    PanelArea::gangPanelFactory() = nullptr;
}

// A group's number comes from the host's place in the full list. When a search leaves only the
// second host, its title stays H2 and does not become H1.
TEST(ModuleLibrary, GroupsKeepTheirHostNumbersAndTilesDragWithoutSource)
{
    PanelFixture f;
    auto h1 = f.hosts.connect(QStringLiteral("127.0.0.1"));
    auto h2 = f.hosts.connect(QStringLiteral("127.0.0.2"));
    auto eq = named(11, 1, "Acme", "Tube EQ", "EQ-1");
    auto comp = named(21, 2, "Acme", "Comp", "CP-2");
    QLineEdit search;
    // The bloc belongs to the fixture, so this reference stays valid after the temporary services
    // value is gone.
    AllHostsBloc &bloc = f.services().allHostsBloc();
    ModuleLibrary library(bloc, &search);
    library.resize(900, 280);
    library.show();
    // Hosts without modules: nothing.
    spin(20ms);
    EXPECT_TRUE(library.groupTitles().isEmpty());

    h1->setModules({eq});
    h2->setModules({comp});
    ASSERT_TRUE(waitUntil([&] { return library.groupTitles() == QStringList{QStringLiteral("H1"), QStringLiteral("H2")}; }, 2s));
    QTest::keyClicks(&search, QStringLiteral("  COMP "));
    // Checked without waiting: a search is applied as the text changes, not on a later turn of the
    // event loop.
    EXPECT_EQ(library.groupTitles(), QStringList{QStringLiteral("H2")});
    search.clear();
    ASSERT_EQ(library.groupTitles().size(), 2);

    // A library tile's drag carries the module and no source.
    std::optional<ModuleDragObject> dragged;
    // Swapped so that the test does not enter the blocking loop of a real drag. The saved runner
    // is put back below for the tests that follow.
    const auto saved = ModuleWidget::dragRunner();
    ModuleWidget::dragRunner() = [&](QDrag *drag) {
        if (const auto *o = ModuleDragMimeData::from(drag->mimeData()))
            dragged = *o;
        return Qt::IgnoreAction;
    };
    const auto tiles = library.groups().first()->list()->tiles();
    ASSERT_EQ(tiles.size(), 1);
    auto *tile = tiles.first();
    // The move from (10, 10) to (60, 30) covers 50 + 20 = 70 pixels, well past Qt's default start
    // distance of 10, so it counts as a drag and not a click.
    QTest::mousePress(tile, Qt::LeftButton, {}, QPoint(10, 10));
    // A move event names no button of its own; the held left button goes in the buttons argument,
    // which marks this as a drag and not a hover.
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 30), tile->mapToGlobal(QPointF(60, 30)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tile, &move);
    QTest::mouseRelease(tile, Qt::LeftButton, {}, QPoint(60, 30));
    ModuleWidget::dragRunner() = saved;
    ASSERT_TRUE(dragged.has_value());
    EXPECT_EQ(dragged->moduleRepository, eq);
    EXPECT_FALSE(dragged->fromModuleRepoIndex);
    EXPECT_FALSE(dragged->fromPathIndex);
    EXPECT_FALSE(dragged->splitPart);
}


// An unlinked pair is one tile for both halves; the second half's own text
// ("serial-slot") finds that tile, as the first half's does.
TEST(ModuleLibrary, EitherHalfOfAnUnlinkedPairFindsThePairsTile)
{
    PanelFixture f;
    auto host = f.hosts.connect(QStringLiteral("127.0.0.1"));
    auto eq = named(11, 1, "Acme", "Tube EQ", "EQ-1");
    // Both halves share id 12 and sit in slots 3 and 4. The right one points back to slot 3
    // through its original slot, which lets the library join them in one tile.
    auto left = named(12, 3, "Acme", "Stereo Comp", "M3");
    left->m_previousStereo = true;
    auto right = named(12, 4, "Acme", "Stereo Comp", "M3-4");
    right->m_previousStereo = true;
    right->m_originalSlot = 3;
    host->setModules({eq, left, right});
    QLineEdit search;
    ModuleLibrary library(f.services().allHostsBloc(), &search);
    library.resize(900, 280);
    library.show();
    ASSERT_TRUE(waitUntil([&] { return library.groupTitles() == QStringList{QStringLiteral("H1")}; }, 2s));
    struct Case {
        const char *typed;
        QList<int> slots;  // of the tiles shown
    };
    // "m3-4" is found only in the right half's serial, yet the tile shown is the one for slot 3.
    // "m3-3" is in neither serial, so nothing is left.
    const Case cases[] = {{"", {1, 3}}, {"m3-4", {3}}, {"M3", {3}}, {"comp", {3}}, {"eq-1", {1}}, {"m3-3", {}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        search.setText(QString::fromUtf8(c.typed));
        QList<int> shown;
        for (auto *group : library.groups())
            for (auto *tile : group->list()->tiles()) {
                shown << tile->options().slotNumber;
                // Of the tiles shown, only the pair's may report itself as unlinked; the plain
                // module in slot 1 must not.
                EXPECT_EQ(tile->isUnlinkedModule(), tile->options().slotNumber == 3);
            }
        EXPECT_EQ(shown, c.slots);
        // A group with no matching tile disappears together with its title.
        EXPECT_EQ(library.groupTitles().size(), c.slots.isEmpty() ? 0 : 1);
    }
}

// Follows one library through a join, a module change, a leave and a stereo change. After each
// step the groups that were not touched must be the same objects as before, down to their tiles.
TEST(ModuleLibrary, AHostJoiningLeavingOrChangingRemakesOnlyItsGroup)
{
    PanelFixture f;
    // All modules share these picture bytes and the same model name, which is what makes a single
    // decode enough.
    const QByteArray face = testing_support::solidPng(QColor(12, 200, 34), QSize(40, 20));
    auto module = [&](int id, int slot) {
        auto m = named(id, slot, "Acme", "EQ", "");
        m->m_facePlate = face;
        return m;
    };
    auto h1 = f.hosts.connect(QStringLiteral("127.0.0.1"));
    auto h2 = f.hosts.connect(QStringLiteral("127.0.0.2"));
    auto eq = module(11, 1);
    h1->setModules({eq, module(12, 3)});
    h2->setModules({module(21, 1)});
    // The counter is not reset between tests, so only its growth from here is compared.
    const int decodesBefore = face_plate_images::decodeCount();
    QLineEdit search;
    ModuleLibrary library(f.services().allHostsBloc(), &search);
    library.resize(900, 280);
    library.show();
    ASSERT_TRUE(waitUntil([&] { return library.groupTitles() == QStringList{QStringLiteral("H1"), QStringLiteral("H2")}; }, 2s));
    // One model's picture is decoded once for all its tiles.
    EXPECT_EQ(face_plate_images::decodeCount() - decodesBefore, 1);
    // A QPointer turns null when its widget is deleted, so these can be checked later without
    // reading a dead object.
    const QPointer<HostModulesList> first = library.groups().at(0);
    const QPointer<ModuleWidget> firstTile = first->list()->tiles().at(0);
    const QPointer<HostModulesList> second = library.groups().at(1);

    auto h3 = f.hosts.connect(QStringLiteral("127.0.0.3"));
    h3->setModules({module(31, 4)});
    ASSERT_TRUE(waitUntil([&] { return library.groupTitles().size() == 3; }, 2s));
    EXPECT_EQ(library.groups().at(0), first.data());
    EXPECT_EQ(library.groups().at(1), second.data());
    EXPECT_EQ(first->list()->tiles().at(0), firstTile.data());

    // H2's modules change: its group alone is made anew.
    h2->setModules({module(21, 1), module(22, 3)});
    ASSERT_TRUE(waitUntil([&] { return library.groups().at(1)->list()->tiles().size() == 2; }, 2s));
    EXPECT_EQ(library.groups().at(0), first.data());
    EXPECT_EQ(library.groupTitles(), (QStringList{QStringLiteral("H1"), QStringLiteral("H2"), QStringLiteral("H3")}));
    // Widgets released with deleteLater live until such events are handled. Sending them now makes
    // the null check below independent of timing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull());

    // The last host leaves: the others stay.
    f.hosts.drop(h3);
    ASSERT_TRUE(waitUntil([&] { return library.groupTitles().size() == 2; }, 2s));
    EXPECT_EQ(library.groups().at(0), first.data());
    EXPECT_EQ(first->list()->tiles().at(0), firstTile.data());
    // Still one decode after three hosts and several rebuilt tiles: new tiles of the same model
    // reuse the picture.
    EXPECT_EQ(face_plate_images::decodeCount() - decodesBefore, 1);

    // The same list again with a module now stereo: its tile is made wide.
    eq->m_stereo = true;
    // Both module pointers are the ones already in the list, so comparing pointers alone would
    // find no change. The group must be rebuilt because of the stereo flag set on the module.
    h1->setModules({eq, h1->moduleRepositories().at(1)});
    ASSERT_TRUE(waitUntil([&] { return library.groups().at(0) != first.data(); }, 2s));
    EXPECT_TRUE(library.groups().at(0)->list()->tiles().at(0)->isWide());
}

// A host that joins in the middle shifts the numbers of those after it. The shifted group must be
// relabelled in place, from H2 to H3, and keep its widgets.
TEST(ModuleLibrary, AHostJoiningBeforeOthersRenumbersTheirGroupsInPlace)
{
    PanelFixture f;
    auto h1 = f.hosts.connect(QStringLiteral("127.0.0.1"));
    auto h3 = f.hosts.connect(QStringLiteral("127.0.0.3"));
    // The serials are empty because nothing is searched for here; only numbers and identity
    // matter.
    h1->setModules({named(11, 1, "Acme", "EQ", "")});
    h3->setModules({named(31, 2, "Acme", "EQ", "")});
    QLineEdit search;
    ModuleLibrary library(f.services().allHostsBloc(), &search);
    library.resize(900, 280);
    library.show();
    ASSERT_TRUE(waitUntil([&] { return library.groupTitles() == QStringList{QStringLiteral("H1"), QStringLiteral("H2")}; }, 2s));
    const QPointer<HostModulesList> first = library.groups().at(0);
    const QPointer<HostModulesList> moved = library.groups().at(1);
    const QPointer<ModuleWidget> movedTile = moved->list()->tiles().at(0);

    // The list is in address order: the new host comes second.
    auto h2 = f.hosts.connect(QStringLiteral("127.0.0.2"));
    h2->setModules({named(21, 1, "Acme", "EQ", "")});
    ASSERT_TRUE(waitUntil([&] { return library.groupTitles().size() == 3; }, 2s));
    EXPECT_EQ(library.groupTitles(), (QStringList{QStringLiteral("H1"), QStringLiteral("H2"), QStringLiteral("H3")}));
    EXPECT_EQ(library.groups().at(0), first.data());
    EXPECT_EQ(library.groups().at(2), moved.data());
    EXPECT_EQ(moved->list()->tiles().at(0), movedTile.data());
    // If the moved group had been replaced, its pending deletion would happen here and the pointer
    // would turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(moved.isNull());
    // The moved group reads as the third host everywhere: key, tile tag, meter mark.
    EXPECT_EQ(library.findChild<QWidget *>(QString::fromLatin1(ModuleLibrary::groupKeyPrefix) + QStringLiteral("3")),
              moved->parentWidget());
    // Exactly one widget may carry the key for host 2, the new group. A second would mean that the
    // moved one kept its old key.
    EXPECT_EQ(library.findChildren<QWidget *>(QString::fromLatin1(ModuleLibrary::groupKeyPrefix) + QStringLiteral("2")).size(), 1);
    EXPECT_EQ(movedTile->options().hostNumber, std::optional<int>(3));
    EXPECT_NE(movedTile->findChild<QWidget *>(QStringLiteral("module_library_metering_indicator_h3_s2_a")), nullptr);
    // The old name must be gone as well: the indicator is renamed from h2 to h3, with no second
    // one beside it.
    EXPECT_EQ(movedTile->findChild<QWidget *>(QStringLiteral("module_library_metering_indicator_h2_s2_a")), nullptr);
    EXPECT_EQ(library.groups().at(1)->list()->tiles().at(0)->options().hostNumber, std::optional<int>(2));
}

namespace {

// Counts what a widget is told: paints, and the heights it is given.
struct Watch : QObject {
    int paints = 0;
    QList<int> heights;
    // Returns false so that the watched widget still gets each event; the filter only observes.
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        else if (e->type() == QEvent::Resize)
            heights << static_cast<QResizeEvent *>(e)->size().height();
        return false;
    }
};

}  // namespace

// Hosts joining below leave the group in view as it is: never squeezed into
// the page's old height, never painted again.
TEST(ModuleLibrary, AGroupInViewStaysAsItIsWhileHostsJoinBelow)
{
    PanelFixture f;
    const QByteArray face = testing_support::solidPng(QColor(12, 200, 34), QSize(40, 20));
    QList<std::shared_ptr<ScriptedHost>> hosts;
    // Each host gets six modules with ids that cannot clash: host 2 has 21 to 26, host 3 has 31 to
    // 36.
    auto join = [&](int n) {
        hosts << f.hosts.connect(QStringLiteral("127.0.0.%1").arg(n));
        QList<ModuleRepositoryPtr> modules;
        for (int slot = 1; slot <= 6; ++slot) {
            auto m = named(n * 10 + slot, slot, "Acme", "EQ", "");
            m->m_facePlate = face;
            modules << m;
        }
        hosts.last()->setModules(modules);
    };
    QLineEdit search;
    ModuleLibrary library(f.services().allHostsBloc(), &search);
    // The group count alone is not enough, as dispatcher work may still be queued. Once that is
    // empty, the posted layout and paint events are sent too, so geometry can be read straight
    // after. The result tells whether the wait succeeded.
    auto settled = [&](int groups) {
        const bool done = waitUntil([&] { return library.groups().size() == groups && morvi::pendingPosts() == 0; }, 2s);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
        return done;
    };
    join(1);
    library.resize(900, 280);
    library.show();
    ASSERT_TRUE(settled(1));
    QWidget *group = library.groups().at(0)->parentWidget();
    ModuleWidget *tile = library.groups().at(0)->list()->tiles().at(0);
    // The tile must really be on screen, or the paint count of zero below would hold for any
    // hidden widget.
    ASSERT_TRUE(waitUntil([&] { return tile->isVisible() && !tile->visibleRegion().isEmpty(); }, 2s));
    const int height = group->height();
    ASSERT_GE(height, ModuleWidget::tileHeight);
    Watch seen;
    // Installed only after the first layout has settled, so what is recorded comes from the later
    // joins alone.
    group->installEventFilter(&seen);
    tile->installEventFilter(&seen);

    for (int n = 2; n <= 6; ++n) {
        SCOPED_TRACE(n);
        join(n);
        ASSERT_TRUE(settled(n));
    }
    // Any resize at all is a failure, even one that ends at the old height. The plain height
    // comparison below would miss a brief squeeze.
    EXPECT_EQ(seen.heights, QList<int>{});
    EXPECT_EQ(group->height(), height);
    EXPECT_EQ(seen.paints, 0);
    // The page is as tall as its groups: the last is laid out in full.
    QWidget *last = library.groups().last()->parentWidget();
    EXPECT_GE(last->height(), height);
    EXPECT_GE(last->parentWidget()->height(), last->geometry().bottom());
}

// Only the groups within a page of the view are shown: showing the tab
// again touches those, not every tile of every host. The others keep their
// room, and scrolling shows them before they come into view.
TEST(ModuleLibrary, OnlyGroupsNearTheViewAreShownAndScrollingShowsTheRest)
{
    PanelFixture f;
    QList<std::shared_ptr<ScriptedHost>> hosts;
    for (int n = 1; n <= 12; ++n) {
        hosts << f.hosts.connect(QStringLiteral("127.0.0.%1").arg(n));
        QList<ModuleRepositoryPtr> modules;
        // Twelve hosts with six modules each make a page far taller than the 200-pixel library.
        // Only host 12 has the other name, so that the search below can single out the group at
        // the very end.
        for (int slot = 1; slot <= 6; ++slot)
            modules << named(n * 10 + slot, slot, "Acme", n == 12 ? "Comp" : "EQ", "");
        hosts.last()->setModules(modules);
    }
    QLineEdit search;
    ModuleLibrary library(f.services().allHostsBloc(), &search);
    library.resize(900, 200);
    library.show();
    ASSERT_TRUE(waitUntil([&] { return library.groups().size() == 12 && morvi::pendingPosts() == 0; }, 2s));
    QCoreApplication::sendPostedEvents();
    // Asks the widget around each module list, as that is the one the library shows or hides as a
    // whole.
    auto shown = [&] {
        QList<bool> out;
        for (auto *g : library.groups())
            out << g->parentWidget()->isVisible();
        return out;
    };
    // Two levels up from a module list: first its group, then the page that holds all the groups.
    auto *page = library.groups().first()->parentWidget()->parentWidget();
    QWidget *last = library.groups().last()->parentWidget();
    EXPECT_TRUE(shown().first());
    EXPECT_FALSE(shown().last());
    // The page is taller than the view: its thin bar says so before any scroll.
    auto *thinBar = library.findChild<CustomScrollBar *>();
    ASSERT_NE(thinBar, nullptr);
    EXPECT_TRUE(thinBar->isThumbShown());
    // A hidden group keeps its room: the page is as tall as all of them.
    EXPECT_GE(last->height(), ModuleWidget::tileHeight);
    EXPECT_GE(page->height(), last->geometry().bottom());
    // Each group's visibility must agree with the library's own rule, which also covers the groups
    // between the first and the last.
    for (auto *g : library.groups())
        EXPECT_EQ(g->parentWidget()->isVisible(), library.isGroupNearView(g->parentWidget()));

    // The tab away and back: the far groups stay hidden.
    library.hide();
    library.show();
    // Checked right after show, without waiting, so the far groups may not appear even for a
    // moment and be hidden later.
    EXPECT_EQ(shown().last(), false);
    EXPECT_TRUE(shown().first());

    // Scrolled to the end: the last groups show, the first ones go.
    auto *bar = library.findChild<QScrollArea *>()->verticalScrollBar();
    // The scroll bar signals its new value within this call, so the groups must have switched by
    // the next line.
    bar->setValue(bar->maximum());
    EXPECT_TRUE(shown().last());
    EXPECT_FALSE(shown().first());
    // Being shown is not enough; part of the last group has to lie inside the view.
    EXPECT_FALSE(last->visibleRegion().isEmpty());

    // A search's groups show at the top of the page, and so do the first
    // ones once it is cleared.
    QTest::keyClicks(&search, QStringLiteral("comp"));
    // The view was scrolled to the end before this search. The one remaining group must come to
    // the top and be shown, although it was far down the page before.
    ASSERT_EQ(library.groupTitles(), QStringList{QStringLiteral("H12")});
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(library.groups().first()->parentWidget()->isVisible());
    EXPECT_FALSE(library.groups().first()->parentWidget()->visibleRegion().isEmpty());
    search.clear();
    ASSERT_EQ(library.groups().size(), 12);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(shown().first());
    for (auto *g : library.groups())
        EXPECT_EQ(g->parentWidget()->isVisible(), library.isGroupNearView(g->parentWidget()));
}

// Recomputes the expected place of every group from the view's width and compares it exactly,
// first wide, then narrow, then with one more host.
TEST(ModuleLibrary, GroupsStackAtTheirHeightsAndFollowTheViewsWidth)
{
    PanelFixture f;
    for (int n = 1; n <= 3; ++n) {
        auto host = f.hosts.connect(QStringLiteral("127.0.0.%1").arg(n));
        QList<ModuleRepositoryPtr> modules;
        // The hosts get 2, 4 and 6 modules, so the groups can differ in height and a stacking rule
        // that assumes equal heights would fail.
        for (int slot = 1; slot <= 2 * n; ++slot)
            modules << named(n * 10 + slot, slot, "Acme", "EQ", "");
        host->setModules(modules);
    }
    QLineEdit search;
    ModuleLibrary library(f.services().allHostsBloc(), &search);
    library.resize(900, 800);
    library.show();
    ASSERT_TRUE(waitUntil([&] { return library.groups().size() == 3 && morvi::pendingPosts() == 0; }, 2s));
    QCoreApplication::sendPostedEvents();
    auto *view = library.findChild<QScrollArea *>()->viewport();
    // Walks the groups from top to bottom, keeping the place where the next must start. The
    // margins are 8 pixels above and below, 20 on each side, with 12 between groups.
    const auto stacked = [&](const char *when) {
        SCOPED_TRACE(when);
        int top = 8;
        QWidget *page = nullptr;
        for (auto *list : library.groups()) {
            QWidget *group = list->parentWidget();
            page = group->parentWidget();
            // In a view 900 pixels wide each group starts at x 20 and is 860 wide, with the height
            // it asks for at that width.
            EXPECT_EQ(group->geometry(), QRect(20, top, view->width() - 40, group->heightForWidth(view->width() - 40)));
            // Every tile inside its group.
            for (auto *tile : list->list()->tiles())
                EXPECT_TRUE(group->rect().contains(QRect(tile->mapTo(group, QPoint(0, 0)), tile->size())));
            // QRect's bottom is the last row inside, hence the + 1. A group at 8 with a height of
            // 100 ends in row 107, and the next starts at 107 + 1 + 12 = 120.
            top = group->geometry().bottom() + 1 + 12;
        }
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->width(), view->width());
        // After the last group, top includes a gap that no group follows. It is taken off and the
        // bottom margin of 8 is added. A page shorter than the view is stretched to the view's
        // height.
        EXPECT_EQ(page->height(), std::max(view->height(), top - 12 + 8));
    };
    stacked("wide");
    const int wideHeight = library.groups().last()->parentWidget()->height();
    // Narrower: the tiles of the six-module host take more rows, and the
    // groups below it move down.
    library.resize(260, 800);
    // Relayout is posted and not done within the resize, so it is sent before the geometry is
    // checked.
    QCoreApplication::sendPostedEvents();
    stacked("narrow");
    EXPECT_GT(library.groups().last()->parentWidget()->height(), wideHeight);
    // A host with more modules: its group grows and the page with it.
    auto more = f.hosts.connect(QStringLiteral("127.0.0.9"));
    QList<ModuleRepositoryPtr> modules;
    for (int slot = 1; slot <= 6; ++slot)
        modules << named(90 + slot, slot, "Acme", "EQ", "");
    more->setModules(modules);
    ASSERT_TRUE(waitUntil([&] { return library.groups().size() == 4 && morvi::pendingPosts() == 0; }, 2s));
    QCoreApplication::sendPostedEvents();
    stacked("a host more");
}

// Building groups is split over turns of the event loop to keep each turn short. A search cannot
// wait for later turns, because its result must be complete as soon as the text changes.
TEST(ModuleLibrary, GroupsPastTheBuildBudgetComeOnLaterTurnsButASearchMakesAllAtOnce)
{
    PanelFixture f;
    auto h1 = f.hosts.connect(QStringLiteral("127.0.0.1"));
    auto h2 = f.hosts.connect(QStringLiteral("127.0.0.2"));
    auto h3 = f.hosts.connect(QStringLiteral("127.0.0.3"));
    h1->setModules({named(11, 1, "Acme", "EQ", "")});
    h2->setModules({named(21, 1, "Acme", "Comp", "")});
    h3->setModules({named(31, 1, "Acme", "EQ", "")});
    AllHostsBloc &bloc = f.services().allHostsBloc();
    // Lets the bloc settle first, so that the passes seen below are the library's own and not
    // caused by late host updates.
    ASSERT_TRUE(waitUntil([&] { return bloc.state().hosts.size() == 3 && morvi::pendingPosts() == 0; }, 2s));
    // With no time to spend, each pass stops after one group, as at least one is still made. The
    // override ends with the scope, which gives later tests the normal budget again.
    testing_support::ScopedOverride budget(ModuleLibrary::buildBudget(), std::chrono::nanoseconds(0));
    QLineEdit search;
    ModuleLibrary library(bloc, &search);
    library.resize(900, 280);
    library.show();
    // One group per pass, then the rest in order.
    EXPECT_EQ(library.groupTitles(), QStringList{QStringLiteral("H1")});
    ASSERT_TRUE(waitUntil([&] { return library.groupTitles().size() == 3; }, 2s));
    EXPECT_EQ(library.groupTitles(), (QStringList{QStringLiteral("H1"), QStringLiteral("H2"), QStringLiteral("H3")}));

    QTest::keyClicks(&search, QStringLiteral("comp"));
    EXPECT_EQ(library.groupTitles(), QStringList{QStringLiteral("H2")});
    search.clear();
    // Also checked without a wait: clearing the search brings back all the groups at once, even
    // with a budget of zero.
    EXPECT_EQ(library.groupTitles(), (QStringList{QStringLiteral("H1"), QStringLiteral("H2"), QStringLiteral("H3")}));
}

// The setup page follows the same rule as the library: a new host adds a card and leaves the
// existing card's dots and tiles as the same objects.
TEST(SetupPageCards, AHostJoiningLeavesTheOtherCardsAsTheyWere)
{
    PanelFixture f;
    auto h1 = f.hosts.connect(QStringLiteral("127.0.0.1"));
    h1->setModules({named(11, 1, "Acme", "EQ", "EQ-1")});
    SetupPage page(f.setupBloc);
    page.resize(900, 400);
    page.show();
    auto shows = [&](int card, int slot) {
        // A card may not exist yet, or have no dots yet, so both are tested before the slot is
        // read. Slots count from 1 and the array from 0, so slot 2 is entry 1.
        return page.cards().size() > card && page.cards().at(card)->card()->dots() &&
            page.cards().at(card)->card()->dots()->occupied()[static_cast<std::size_t>(slot - 1)];
    };
    ASSERT_TRUE(waitUntil([&] { return shows(0, 1); }, 2s));
    const QPointer<HostIdentifier> dots = page.cards().at(0)->card()->dots();
    const QPointer<SetupModuleWidget> tile = page.cards().at(0)->card()->tiles().at(0);

    auto h2 = f.hosts.connect(QStringLiteral("127.0.0.2"));
    h2->setModules({named(21, 2, "Acme", "Comp", "CP-2")});
    // Waiting for the second card's own slot shows that the page has handled the join before the
    // first card is compared.
    ASSERT_TRUE(waitUntil([&] { return shows(1, 2); }, 2s));
    EXPECT_EQ(page.cards().at(0)->card()->dots(), dots.data());
    EXPECT_EQ(page.cards().at(0)->card()->tiles().at(0), tile.data());
}
