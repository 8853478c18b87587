/*
 * Runs the shell in a test window with fake hosts and a fake window manager, and checks the base
 * view's dialogs, quit keys, app bar, drawer and menus. A test starts the shell, acts through
 * clicks, keys, menu actions or the host list, and lets the event loop run before it looks. What
 * should appear is awaited with waitUntil; what should not appear is checked after settle. With no
 * host known the manual host dialog is open and owns the keyboard, so tests of the view's own keys
 * first add a host and wait for that dialog to close. The exits list holds the codes the event
 * loop was asked to end with, and stays empty as long as nobody confirms quitting.
 */
#include "shell_fixture.h"

#include "feature/base/presentation/base_main_body.h"
#include "feature/base/presentation/client_app_bar.h"
#include "feature/base/presentation/client_drawer.h"
#include "feature/base/presentation/client_tab_controller.h"
#include "feature/base/presentation/dialogs.h"
#include "feature/base/presentation/system_menu_bar.h"
#include "feature/creator/presentation/creator_app_bar_container.h"
#include "feature/dashboard/application/chain_panel_size_cubit.h"
#include "feature/dashboard/application/dashboard_bloc.h"
#include "feature/dashboard/presentation/dahsboard_scroll_container.h"
#include "feature/dashboard/presentation/dashboard_tab_page.h"

#include "feature/widgets/changelog_widget.h"
#include "feature/widgets/labeled_container.h"
#include "feature/widgets/svg_icon_button.h"
#include "presentation_2/custom_scroll_bar.h"
#include "feature/base/presentation/shell_commands.h"
#include "libmorvi/application/changelog/changelog_bloc.h"

#include <QAction>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextBrowser>
#include <QPushButton>
#include <QShortcut>

using namespace std::chrono_literals;
using testing_support::spin;
using testing_support::waitUntil;

namespace {

// Null means either no dialog or a dialog without Cancel, so a test that expects no Cancel must
// first make sure that the dialog is there.
QPushButton *cancelButton(QWidget *dialog)
{
    return dialog ? dialog->findChild<QPushButton *>(QString::fromLatin1(ManualIpDialog::cancelButtonName)) : nullptr;
}

// The device manager's first empty list comes 40 ms after its start, long
// before the base view: the view still opens the dialog, without Cancel.
TEST_F(ShellTest, BaseViewAppliesTheHostRuleToTheListItFinds)
{
    // Has to be set before start(). The 200 ms hold the base view back well past the 40 ms list,
    // which leaves a gap in which initialisation is complete and no dialog is open yet.
    options.shell.loadingDelay = 200ms;
    start();
    ASSERT_TRUE(waitUntil([&] { return app->deviceManagerInit().isCompleted(); }, 5s));
    EXPECT_EQ(manualDialog(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return baseView() != nullptr; }, 5s));
    ASSERT_TRUE(waitUntil([&] { return manualDialog() != nullptr; }, 2s));
    EXPECT_EQ(cancelButton(manualDialog()), nullptr);
    // Counted, because manualDialog() being non-null would not reveal a second dialog.
    EXPECT_EQ(openDialogs(ManualIpDialog::manualIpDialogKey), 1);
    EXPECT_NE(DialogHost::of(manualDialog()), nullptr);
}

// Walks the host list through empty, one host and empty again, and checks that the dialog follows
// each change without piling up.
TEST_F(ShellTest, HostListOpensTheDialogOnceAndAJoiningHostClosesIt)
{
    startToBaseView();
    ASSERT_TRUE(waitUntil([&] { return manualDialog() != nullptr; }, 2s));
    auto &manager = app->deviceManager();
    // More empty lists while it is open: still one.
    manager.hostRepositoriesStream().add({});
    manager.hostRepositoriesStream().add({});
    // A second dialog might only open on a later event loop turn, so the count is taken after the
    // queue has been worked off.
    settle();
    EXPECT_EQ(openDialogs(ManualIpDialog::manualIpDialogKey), 1);
    // A host joins: the dialog closes.
    manager.addHost(QStringLiteral("127.0.0.1"), 65000);
    // The host has to be in the list first; the dialog closes as a consequence of that.
    ASSERT_TRUE(waitUntil([&] { return manager.hosts().size() == 1; }, 2s));
    ASSERT_TRUE(waitUntil([&] { return manualDialog() == nullptr; }, 2s));
    // The last host goes (and cannot be reached again): one dialog again, without Cancel.
    farm.modes[QStringLiteral("127.0.0.1:65000")] = FakeHost::Mode::refuse;
    // The refuse mode is set before the connection drops. In the other order a reconnect could
    // succeed and the list might never become empty.
    farm.last(QStringLiteral("127.0.0.1:65000"))->dropConnection();
    ASSERT_TRUE(waitUntil([&] { return manager.hosts().isEmpty() && manualDialog() != nullptr; }, 2s));
    settle();
    EXPECT_EQ(openDialogs(ManualIpDialog::manualIpDialogKey), 1);
    EXPECT_EQ(cancelButton(manualDialog()), nullptr);
}

// Covers the quit keys in turn: plain Q, Control+Q, Q with each of three Command keys, Q by
// physical position, and Q after Command was released. Every closing dialog is dismissed before
// the next step, so a count of 1 belongs to the latest key press.
TEST_F(ShellTest, ControlQAndMetaQOpenTheClosingDialogQAloneDoesNot)
{
    auto &view = startToBaseView();
    // With a host the host-list dialog is gone and the view has the keys.
    ASSERT_TRUE(waitUntil([&] { return manualDialog() != nullptr; }, 2s));
    app->deviceManager().addHost(QStringLiteral("127.0.0.1"), 65000);
    ASSERT_TRUE(waitUntil([&] { return manualDialog() == nullptr; }, 2s));
    view.setFocus();
    settle();
    // Synthetic keys need a receiver, and the window may have no focus widget; the view then takes
    // them itself.
    auto *target = window->focusWidget() ? window->focusWidget() : &view;
    QTest::keyClick(target, Qt::Key_Q);
    settle();
    EXPECT_EQ(openDialogs(DialogWithChoices::objectKey), 0);

    QTest::keyClick(target, Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return openDialogs(DialogWithChoices::objectKey) == 1; }, 1s));
    // Closed without a choice, so neither Yes nor No has a part in this step.
    DialogHost::find(window.get(), QString::fromLatin1(DialogWithChoices::objectKey))->close();
    settle();

    // The view accepts Meta and both Super keys as Command, and each one has to raise the held
    // flag by itself.
    for (const Qt::Key command : {Qt::Key_Meta, Qt::Key_Super_L, Qt::Key_Super_R}) {
        SCOPED_TRACE(int(command));
        QTest::keyPress(target, command);
        EXPECT_TRUE(view.isCommandHeld());
        QTest::keyClick(target, Qt::Key_Q, Qt::MetaModifier);
        ASSERT_TRUE(waitUntil([&] { return openDialogs(DialogWithChoices::objectKey) == 1; }, 1s));
        // "No" is a choice: the flag clears and nothing ends.
        QTest::mouseClick(find<QPushButton>(DialogWithChoices::choiceKey(QStringLiteral("No"))), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return openDialogs(DialogWithChoices::objectKey) == 0; }, 1s));
        // The key is still down here, as its release only follows below. The flag therefore falls
        // because of the choice and not because of a key-up.
        ASSERT_TRUE(waitUntil([&] { return !view.isCommandHeld(); }, 1s));
        QTest::keyRelease(target, command);
    }
    // Command+Q goes by the physical key: a layout that puts A there still
    // quits, the Q of such a layout elsewhere does not (X11 key codes 24 for
    // the Q key, 38 for A).
    QTest::keyPress(target, Qt::Key_Meta);
    // Each row holds the reported key, the native scan code and whether the dialog opens. Key A
    // with code 24 opens it, and key Q with code 38 does not, so the code decides and the letter
    // is ignored.
    for (const auto &[key, code, opens] : {std::tuple{Qt::Key_A, 24u, true}, std::tuple{Qt::Key_Q, 38u, false}}) {
        SCOPED_TRACE(code);
        // Built by hand because QTest::keyClick has no argument for the native scan code.
        QKeyEvent press(QEvent::KeyPress, key, Qt::MetaModifier, code, 0, 0, key == Qt::Key_A ? "a" : "q");
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::MetaModifier, code, 0, 0, key == Qt::Key_A ? "a" : "q");
        QApplication::sendEvent(target, &release);
        settle();
        // One row expects no dialog, so there is nothing to wait for; both rows settle first and
        // then compare the count.
        ASSERT_EQ(openDialogs(DialogWithChoices::objectKey), opens ? 1 : 0);
        if (opens) {
            QTest::mouseClick(find<QPushButton>(DialogWithChoices::choiceKey(QStringLiteral("No"))), Qt::LeftButton);
            ASSERT_TRUE(waitUntil([&] { return openDialogs(DialogWithChoices::objectKey) == 0; }, 1s));
            ASSERT_TRUE(waitUntil([&] { return !view.isCommandHeld(); }, 1s));
            // "No" has cleared the held flag, so Command goes down again for the next row.
            // Otherwise the Q with code 38 could fail to open the dialog merely because Command no
            // longer counts as held.
            QTest::keyPress(target, Qt::Key_Meta);
        }
    }
    QTest::keyRelease(target, Qt::Key_Meta);
    // Released Command, then Q: nothing.
    QTest::keyPress(target, Qt::Key_Meta);
    QTest::keyRelease(target, Qt::Key_Meta);
    QTest::keyClick(target, Qt::Key_Q);
    settle();
    EXPECT_EQ(openDialogs(DialogWithChoices::objectKey), 0);
    // All the dialogs above were closed or answered with "No", so no exit may have been asked for.
    EXPECT_TRUE(exits.empty());
}

// Sends the window's close control through the fake window manager and answers the question both
// ways, "No" first, so that the exit code at the end can only come from "Yes".
TEST_F(ShellTest, CloseControlAsksAndNoKeepsTheWindow)
{
    startToBaseView();
    settle();
    // While this is set a close request does not close the window by itself, which gives the shell
    // the chance to ask.
    EXPECT_TRUE(fakes.windows->isPreventClose());
    fakes.windows->requestClose();
    ASSERT_TRUE(waitUntil([&] { return openDialogs(DialogWithChoices::objectKey) == 1; }, 1s));
    EXPECT_EQ(find<QLabel>(DialogWithChoices::messageKey)->text(), QStringLiteral("Are you sure you want to close this window?"));
    QTest::mouseClick(find<QPushButton>(DialogWithChoices::choiceKey(QStringLiteral("No"))), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return openDialogs(DialogWithChoices::objectKey) == 0; }, 1s));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(exits.empty());
    // Yes ends the event loop with 0.
    fakes.windows->requestClose();
    ASSERT_TRUE(waitUntil([&] { return openDialogs(DialogWithChoices::objectKey) == 1; }, 1s));
    QTest::mouseClick(find<QPushButton>(DialogWithChoices::choiceKey(QStringLiteral("Yes"))), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !exits.empty(); }, 1s));
    // Comparing the whole list also catches a second exit request, not just a wrong code.
    EXPECT_EQ(exits, std::vector<int>{0});
}

// The limit is exclusive: 960 hides the tab buttons and 961 shows them. The last width, 700, comes
// after 1024 and so checks that visible buttons disappear again.
TEST_F(ShellTest, TabButtonsShowOnlyAboveNineHundredSixty)
{
    startToBaseView({1280, 800});
    auto *bar = find<DesktopAppBar>(DesktopAppBar::objectKey);
    ASSERT_NE(bar, nullptr);
    struct Case {
        int width;
        bool shown;
    };
    for (const auto c : {Case{960, false}, Case{961, true}, Case{1024, true}, Case{700, false}}) {
        SCOPED_TRACE(c.width);
        window->resize(c.width, 800);
        settle(10ms);
        // Makes sure that the bar really took the width of this case; if the layout had held it
        // wider, the visibility check would say nothing about the limit.
        ASSERT_EQ(bar->width(), c.width);
        EXPECT_EQ(bar->tabbar()->isVisible(), c.shown);
    }
}

// Checks that the controller's index is the one source for the selected tab and the row of
// actions: index 0 goes with Creator, index 1 with Dashboard. The index is changed by a tap and
// then from code, and the bar has to follow both.
TEST_F(ShellTest, TabBarAndActionsFollowTheIndexAndHiddenEntriesTakeNoSpace)
{
    startToBaseView({1280, 800});
    auto *bar = find<DesktopAppBar>(DesktopAppBar::objectKey);
    auto &controller = app->clientTabController();
    // Looks the button up on every call, so no pointer is kept across a rebuild. A missing button
    // also counts as not selected.
    auto tabSelected = [&](const char *key) {
        auto *w = find<SvgIconTextButton>(key);
        return w && w->isSelected();
    };
    EXPECT_TRUE(tabSelected(DesktopAppBar::creatorTabKey));
    EXPECT_FALSE(tabSelected(DesktopAppBar::dashboardTabKey));
    // Looked up as null and not as hidden: the reorder button does not exist at all while Creator
    // is selected.
    EXPECT_EQ(find(DesktopAppBar::reorderKey), nullptr);
    EXPECT_NE(bar->actions()->findChild<CreatorAppBarContainer *>(), nullptr);

    // A tap on the Dashboard button moves the controller.
    auto *dashboard = find(DesktopAppBar::dashboardTabKey);
    QTest::mouseClick(dashboard, Qt::LeftButton, {}, dashboard->rect().center());
    // The controller moves within the click itself; the buttons are given a moment to follow
    // before they are checked.
    EXPECT_EQ(controller.index(), 1);
    settle(10ms);
    EXPECT_TRUE(tabSelected(DesktopAppBar::dashboardTabKey));
    EXPECT_FALSE(tabSelected(DesktopAppBar::creatorTabKey));
    ASSERT_NE(find(DesktopAppBar::reorderKey), nullptr);
    EXPECT_EQ(find(DesktopAppBar::reorderKey)->toolTip().isEmpty(), false);
    // The old row is hidden at once and deleted when the turn ends.
    for (auto *old : bar->actions()->findChildren<CreatorAppBarContainer *>())
        EXPECT_FALSE(old->isVisible());
    // Deferred deletions are delivered here by hand, because findChild also finds hidden widgets
    // and would still return the old row.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(bar->actions()->findChild<CreatorAppBarContainer *>(), nullptr);

    // An animation step leaves the row as it is.
    auto *before = find(DesktopAppBar::reorderKey);
    controller.notifyAnimationStep();
    settle(10ms);
    // The same pointer means that the row was not rebuilt. Rebuilding on every animation step
    // would replace buttons while the user may be pressing one.
    EXPECT_EQ(find(DesktopAppBar::reorderKey), before);

    // Moved from outside: the buttons follow.
    controller.animateTo(0);
    // From here on the change has to reach the bar through the controller alone, since no button
    // was clicked.
    settle(10ms);
    EXPECT_TRUE(tabSelected(DesktopAppBar::creatorTabKey));
    EXPECT_EQ(find(DesktopAppBar::reorderKey), nullptr);
}

// The Dashboard tab shows the scroll container, made anew by a size button;
// the reorder button reaches the view's DashboardBloc.
TEST_F(ShellTest, DashboardTabShowsTheContainerAndTheAppBarDrivesItsHolders)
{
    startToBaseView({1280, 800});
    ASSERT_TRUE(waitUntil([&] { return find(DesktopAppBar::dashboardTabKey) != nullptr; }, 2s));
    auto *dashboard = find(DesktopAppBar::dashboardTabKey);
    QTest::mouseClick(dashboard, Qt::LeftButton, {}, dashboard->rect().center());
    // The tabs come once the device manager's initialisation has ended.
    ASSERT_TRUE(waitUntil([&] { return find<DashboardTabPage>(DashboardTabPage::objectKey) != nullptr; }, 5s));
    auto *page = find<DashboardTabPage>(DashboardTabPage::objectKey);
    // The page can exist before its container does, so the two are awaited separately.
    ASSERT_TRUE(waitUntil([&] { return page->container() != nullptr; }, 2s));
    auto *first = page->container();
    EXPECT_EQ(first->objectName(), QString::fromLatin1(DahsboardScrollContainer::objectKey));
    EXPECT_EQ(providers().chainPanelSizeCubit().state(), DashboardPathSize::m);

    auto *large = find(DesktopAppBar::sizeButtonKey(QStringLiteral("L")));
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large->toolTip(), QStringLiteral("Large"));
    QTest::mouseClick(large, Qt::LeftButton, {}, large->rect().center());
    // The cubit changes within the click, while the page rebuilds later and has to be awaited.
    EXPECT_EQ(providers().chainPanelSizeCubit().state(), DashboardPathSize::l);
    // Two builds are the first one and the one for the new size. The count is used because a new
    // container could get the freed address of the old one, which makes comparing pointers
    // unreliable.
    ASSERT_TRUE(waitUntil([&] { return page->builds() == 2; }, 2s));
    EXPECT_NE(page->container(), nullptr);
    // The selected size shows its white text on its fill.
    ASSERT_TRUE(waitUntil([&] { return find(DesktopAppBar::sizeButtonKey(QStringLiteral("L"))) != nullptr; }, 2s));
    // Fetched by its key again, as the button clicked above may have been replaced when the size
    // changed.
    const QImage shown = find(DesktopAppBar::sizeButtonKey(QStringLiteral("L")))->grab().toImage();
    // A point near the left edge, outside the square searched for text below. Lightness runs from
    // 0 to 255, so a value under 128 is a dark fill that cannot be mistaken for the white counted
    // next.
    const QColor fill = shown.pixelColor(4, 14);
    EXPECT_LT(fill.lightness(), 128) << fill.name().toStdString();
    int white = 0;
    // Searches the 16 x 16 square from (6, 6) to (21, 21). Each comparison adds 0 or 1, and more
    // than 4 bright pixels are taken as text, which leaves room for differences in font rendering.
    for (int y = 6; y < 22; ++y)
        for (int x = 6; x < 22; ++x)
            white += shown.pixelColor(x, y).lightness() > 230;
    EXPECT_GT(white, 4);
    // The page scrolls down with the kit's bar, not the platform's.
    CustomScrollBar *bar = nullptr;
    // The page may contain other bars of this kind, so the right one is picked by the name of the
    // scroll area it wraps.
    for (auto *b : page->findChildren<CustomScrollBar *>())
        if (b->child()->objectName() == QStringLiteral("dashboard_tab_scroll"))
            bar = b;
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->orientation(), Qt::Vertical);
    EXPECT_FALSE(bar->child()->verticalScrollBar()->isVisible());

    auto &bloc = providers().dashboardBloc();
    // Read before the click. Any higher number afterwards shows that the bloc produced a new
    // state; the size of the step is left open.
    const auto before = bloc.state().sequence;
    auto *reorder = find(DesktopAppBar::reorderKey);
    ASSERT_NE(reorder, nullptr);
    QTest::mouseClick(reorder, Qt::LeftButton, {}, reorder->rect().center());
    EXPECT_TRUE(waitUntil([&] { return bloc.state().sequence > before; }, 2s));
}

// Presses 3 pixels from the left edge and moves dx pixels to the right in a single step. The
// release comes at the same point as the move, so the distance stays dx.
void dragFromEdge(QWidget *edge, int dx)
{
    QTest::mousePress(edge, Qt::LeftButton, {}, QPoint(3, 200));
    QTest::mouseMove(edge, QPoint(3 + dx, 201));
    QTest::mouseRelease(edge, Qt::LeftButton, {}, QPoint(3 + dx, 201));
}

// The File section appears from 960 pixels up, inclusive: 960 shows it and 959 does not. The tab
// buttons of the app bar are still hidden at exactly 960, so the two limits do not overlap by
// accident of rounding.
TEST_F(ShellTest, DrawerOpensByEdgeDragAndShowsFileOnlyWhenWide)
{
    struct Case {
        QSize size;
        bool file;
    };
    for (const auto c : {Case{{1280, 800}, true}, Case{{960, 800}, true}, Case{{959, 800}, false}}) {
        SCOPED_TRACE(c.size.width());
        auto &view = startToBaseView(c.size);
        // Sets the width of the view itself, so that the case at the limit is exact to the pixel.
        view.resize(c.size.width(), view.height());
        auto *edge = find(BaseView::drawerEdgeKey);
        ASSERT_NE(edge, nullptr);
        // A drag of 2 pixels must leave the drawer shut and one of 60 must open it; the exact
        // threshold in between is not fixed here.
        dragFromEdge(edge, 2);  // too short
        EXPECT_EQ(ClientDrawer::openOn(&view), nullptr);
        dragFromEdge(edge, 60);
        auto *drawer = ClientDrawer::openOn(&view);
        ASSERT_NE(drawer, nullptr);
        // A section that is not shown is still built, so findChild returns it and only its
        // visibility differs.
        EXPECT_EQ(drawer->findChild<QWidget *>(ClientDrawer::sectionKey(QStringLiteral("File")))->isVisible(), c.file);
        EXPECT_FALSE(drawer->findChild<QWidget *>(ClientDrawer::sectionKey(QStringLiteral("Pages")))->isVisible());
        EXPECT_FALSE(drawer->findChild<QWidget *>(ClientDrawer::itemKey(QStringLiteral("MORVI Update")))->isVisibleTo(drawer));
        for (const char *always : {"Mode", "About", "Add host", "Export log file", "Exit MORVI"})
            EXPECT_TRUE(drawer->findChild<QWidget *>(ClientDrawer::sectionKey(QString::fromLatin1(always)))->isVisible()) << always;
        // A tap beside the panel closes it.
        QTest::mouseClick(drawer, Qt::LeftButton, {}, QPoint(view.width() - 20, 300));
        // The drawer's widget reaches across the view, beyond the visible panel: the tap 20 pixels
        // from the right edge goes to the drawer and still counts as beside the panel.
        settle();
        EXPECT_EQ(ClientDrawer::openOn(&view), nullptr);
        // The app is torn down before the window, and the next width starts with a new shell. The
        // view, edge and drawer of this round must not be touched after this.
        app.reset();
        window.reset();
    }
}

// The title is the part of a section that takes the tap; its key is the section's key with
// "_title" added. The drawer must not be null.
QWidget *sectionTitle(ClientDrawer *drawer, const char *title)
{
    return drawer->findChild<QWidget *>(ClientDrawer::sectionKey(QString::fromLatin1(title)) + QStringLiteral("_title"));
}

// Tries "Add host" from the drawer and from the menu. Without a host it must not stack a second
// dialog, and with one it has to offer Cancel, since the user then has something to go back to.
TEST_F(ShellTest, AddHostOpensNoSecondDialogAndFollowsTheCancelRule)
{
    auto &view = startToBaseView();
    ASSERT_TRUE(waitUntil([&] { return manualDialog() != nullptr; }, 2s));
    // With the host-list dialog open: nothing more, and the drawer closes.
    view.openDrawer();
    auto *drawer = ClientDrawer::openOn(&view);
    ASSERT_NE(drawer, nullptr);
    auto *addHost = sectionTitle(drawer, "Add host");
    QTest::mouseClick(addHost, Qt::LeftButton, {}, addHost->rect().center());
    settle();
    EXPECT_EQ(ClientDrawer::openOn(&view), nullptr);
    // The tap closed the drawer but found the dialog already open, so the count stays at 1.
    EXPECT_EQ(openDialogs(ManualIpDialog::manualIpDialogKey), 1);

    // Once a host is known, the menu's command offers Cancel.
    auto &manager = app->deviceManager();
    manager.addHost(QStringLiteral("127.0.0.1"), 65000);
    ASSERT_TRUE(waitUntil([&] { return manualDialog() == nullptr; }, 2s));
    auto *menu = find<MacOSMenuBar>(MacOSMenuBar::objectKey);
    ASSERT_NE(menu, nullptr);
    // trigger() runs the command as if it had been chosen, without opening the menu on screen.
    menu->action(MacOSMenuBar::addHostKey)->trigger();
    ASSERT_TRUE(waitUntil([&] { return manualDialog() != nullptr; }, 1s));
    ASSERT_NE(cancelButton(manualDialog()), nullptr);
    QTest::mouseClick(cancelButton(manualDialog()), Qt::LeftButton);
    // Cancel closes the dialog while the host stays known, so the next attempt starts under the
    // same rule.
    ASSERT_TRUE(waitUntil([&] { return manualDialog() == nullptr; }, 1s));
    // The drawer's entry does the same.
    view.openDrawer();
    // Opening the drawer again may create new widgets, so the title is looked up afresh.
    addHost = sectionTitle(ClientDrawer::openOn(&view), "Add host");
    QTest::mouseClick(addHost, Qt::LeftButton, {}, addHost->rect().center());
    ASSERT_TRUE(waitUntil([&] { return manualDialog() != nullptr; }, 1s));
    EXPECT_NE(cancelButton(manualDialog()), nullptr);
}

// Checks the texts of the menu and that the version entry is inert in both places, the menu and
// the drawer. The log-file entry serves as the contrast: it does open a dialog.
TEST_F(ShellTest, MenuBarItemsAndVersionEntriesDoNothingWhenChosen)
{
    auto &view = startToBaseView();
    auto *menu = find<MacOSMenuBar>(MacOSMenuBar::objectKey);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(window->menuBar(), menu);
    QStringList titles;
    for (auto *a : menu->actions())
        titles << a->text();
    EXPECT_EQ(titles, (QStringList{"File", "About"}));
    EXPECT_EQ(menu->action(MacOSMenuBar::addHostKey)->text(), QStringLiteral("Add Host Manually"));
    EXPECT_EQ(menu->action(MacOSMenuBar::exportLogKey)->text(), QStringLiteral("Export Log File"));
    EXPECT_EQ(menu->action(MacOSMenuBar::changelogKey)->text(), QStringLiteral("Changelog"));
    auto *version = menu->action(MacOSMenuBar::versionKey);
    EXPECT_EQ(version->text(), QStringLiteral("v1.2.3"));
    EXPECT_FALSE(version->isEnabled());
    // QAction ignores trigger() while it is disabled, so this must change nothing.
    version->trigger();
    settle();
    EXPECT_TRUE(window->findChildren<DialogHost *>().size() <= 1);  // only the host-list dialog

    menu->action(MacOSMenuBar::exportLogKey)->trigger();
    EXPECT_EQ(openDialogs(LogFileDialog::objectKey), 1);
    // Closed here so that the count of 0 at the end speaks for the version entry alone.
    DialogHost::find(window.get(), QString::fromLatin1(LogFileDialog::objectKey))->close();

    view.openDrawer();
    auto *drawer = ClientDrawer::openOn(&view);
    auto *about = sectionTitle(drawer, "About");
    // The tap on the title opens the section, which brings its entries within reach of the next
    // tap.
    QTest::mouseClick(about, Qt::LeftButton, {}, about->rect().center());
    auto *entry = drawer->findChild<QWidget *>(ClientDrawer::itemKey(QStringLiteral("v1.2.3")));
    ASSERT_NE(entry, nullptr);
    QTest::mouseClick(entry, Qt::LeftButton, {}, entry->rect().center());
    settle();
    EXPECT_EQ(ClientDrawer::openOn(&view), drawer);  // still open, nothing opened
    EXPECT_EQ(openDialogs(LogFileDialog::objectKey), 0);
}

// A text field takes Q as typing: the Command watch still sees it first.
TEST_F(ShellTest, MetaQOpensTheClosingDialogWhileATextFieldHasFocus)
{
    auto &view = startToBaseView();
    ASSERT_TRUE(waitUntil([&] { return manualDialog() != nullptr; }, 2s));
    app->deviceManager().addHost(QStringLiteral("127.0.0.1"), 65000);
    ASSERT_TRUE(waitUntil([&] { return manualDialog() == nullptr; }, 2s));
    auto *field = new QLineEdit(&view);
    // A child added to a parent that is already visible stays hidden until it is shown, and a
    // hidden field cannot take the focus.
    field->show();
    field->setFocus();
    settle();
    // Without this the keys below could pass through some other widget and the test would prove
    // nothing about text fields.
    ASSERT_EQ(QApplication::focusWidget(), field);
    QTest::keyPress(field, Qt::Key_Meta);
    QTest::keyClick(field, Qt::Key_Q, Qt::MetaModifier);
    ASSERT_TRUE(waitUntil([&] { return openDialogs(DialogWithChoices::objectKey) == 1; }, 1s));
    // The Q that opened the dialog must not also have been typed.
    EXPECT_EQ(field->text(), QString());
    QTest::mouseClick(find<QPushButton>(DialogWithChoices::choiceKey(QStringLiteral("No"))), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return openDialogs(DialogWithChoices::objectKey) == 0; }, 1s));
    QTest::keyRelease(field, Qt::Key_Meta);
    EXPECT_FALSE(view.isCommandHeld());
    field->setFocus();
    // The counterpart: with Command up the same field does take the letter, so its empty text
    // above was due to the shortcut and not to a field that receives no keys.
    QTest::keyClick(field, Qt::Key_Q);
    settle();
    EXPECT_EQ(field->text(), QStringLiteral("q"));
    EXPECT_EQ(openDialogs(DialogWithChoices::objectKey), 0);
}

// Command released while the closing dialog is open, and the dialog then
// dismissed without a choice: the flag is down, so a plain Q (typed into a
// text field or not) asks nothing.
TEST_F(ShellTest, CommandReleasedWhileTheClosingDialogIsOpenIsNoLongerHeld)
{
    auto &view = startToBaseView();
    ASSERT_TRUE(waitUntil([&] { return manualDialog() != nullptr; }, 2s));
    app->deviceManager().addHost(QStringLiteral("127.0.0.1"), 65000);
    ASSERT_TRUE(waitUntil([&] { return manualDialog() == nullptr; }, 2s));
    auto *field = new QLineEdit(&view);
    field->show();
    struct Case {
        const char *what;
        bool insideTheDialog;  // the key-up goes to the dialog's focus, or to the field behind it
    } cases[] = {{"aimed into the dialog", true}, {"aimed behind the dialog", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        field->clear();
        field->setFocus();
        settle();
        QTest::keyPress(field, Qt::Key_Meta);
        QTest::keyClick(field, Qt::Key_Q, Qt::MetaModifier);
        ASSERT_TRUE(waitUntil([&] { return openDialogs(DialogWithChoices::objectKey) == 1; }, 1s));
        auto *host = DialogHost::find(window.get(), QString::fromLatin1(DialogWithChoices::objectKey));
        ASSERT_NE(host, nullptr);
        // Taken after the dialog has opened, when the focus has already moved into it.
        QWidget *upTarget = c.insideTheDialog ? QApplication::focusWidget() : field;
        ASSERT_NE(upTarget, nullptr);
        // Confirms that the receiver is on the side this case names; otherwise both rounds could
        // test the same path.
        ASSERT_EQ(host->isAncestorOf(upTarget) || upTarget == host, c.insideTheDialog);
        QTest::keyRelease(upTarget, Qt::Key_Meta);
        // Checked while the dialog is still open, so the key-up alone has lowered the flag.
        EXPECT_FALSE(view.isCommandHeld());
        // A tap outside the dialog: gone without a choice.
        QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(2, 2));
        ASSERT_TRUE(waitUntil([&] { return openDialogs(DialogWithChoices::objectKey) == 0; }, 1s));
        field->setFocus();
        settle();
        // With the flag still up, the "q" would be taken as the quit key: the text would end as
        // "e" and the closing dialog would open.
        QTest::keyClicks(field, "eq");
        settle();
        EXPECT_EQ(field->text(), QStringLiteral("eq"));
        EXPECT_EQ(openDialogs(DialogWithChoices::objectKey), 0);
        // The same key once more, sent to the view itself, where no text field can swallow it.
        QTest::keyClick(&view, Qt::Key_Q);
        settle();
        EXPECT_EQ(openDialogs(DialogWithChoices::objectKey), 0);
    }
    EXPECT_TRUE(exits.empty());
}

// The root reads the changelog at start; the menu's "Changelog" shows it in
// a 380 x 265 box, and the close button ends it.
TEST_F(ShellTest, ChangelogFromTheMenuShowsTheTextReadAtStartAndCloses)
{
    startToBaseView();
    ASSERT_TRUE(waitUntil([&] { return app->changelogBloc().state().isLoaded(); }, 2s));
    EXPECT_FALSE(app->changelogBloc().state().text().isEmpty());
    // Both ways lead to the same object, so the dialog shows what was loaded at start and no
    // second copy is read.
    EXPECT_EQ(&app->providers().changelogBloc(), &app->changelogBloc());
    auto *menu = find<MacOSMenuBar>(MacOSMenuBar::objectKey);
    menu->action(MacOSMenuBar::changelogKey)->trigger();
    settle();
    auto *host = DialogHost::find(window.get(), QString::fromLatin1(ShellCommands::changelogDialogName));
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->content()->size(), QSize(380, 265));
    auto *text = host->findChild<QTextBrowser *>(QString::fromLatin1(ChangelogWidget::textName));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isVisible());
    // The bloc having text is not enough; it has to arrive in the browser as well.
    EXPECT_FALSE(text->toMarkdown().trimmed().isEmpty());
    settle();
    // Checked after another settle, because laying out the text can still move the scroll position
    // once the dialog is up.
    EXPECT_EQ(text->verticalScrollBar()->value(), 0);  // read from the first line
    auto *close = host->findChild<QWidget *>(QString::fromLatin1(ChangelogWidget::closeButtonName));
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
    ASSERT_TRUE(waitUntil([&] { return openDialogs(ShellCommands::changelogDialogName) == 0; }, 1s));
    // The build label takes no room in the body.
    auto *info = window->findChild<BuildInfo *>();
    ASSERT_NE(info, nullptr);
    // An empty size means that the width or the height is not positive, so the label can exist
    // without pushing the body aside.
    EXPECT_TRUE(info->size().isEmpty());
}

}  // namespace

// While a dialog is open the keyboard is the dialog's: Tab goes round its own
// widgets, typing and the quit keys reach nothing behind it, also when a
// widget behind took the focus.
TEST_F(ShellTest, KeysReachOnlyTheOpenDialog)
{
    startToBaseView();
    ASSERT_TRUE(waitUntil([&] { return manualDialog() != nullptr; }, 2s));
    // The panel is built once the body shows, which may come after the dialog.
    ASSERT_TRUE(waitUntil([&] { return find("panel_search") != nullptr; }, 10s));
    auto *search = find("panel_search")->findChild<QLineEdit *>();
    ASSERT_NE(search, nullptr);
    struct Case {
        const char *name;
        const char *content;
        std::function<void()> open;
    };
    // The name is for the trace, the content key finds the dialog, and open brings it up. The
    // manual host dialog must stay first: it is already open, so its open does nothing, and the
    // later rows add a host that makes it go away.
    const Case cases[] = {
        {"manual host dialog", ManualIpDialog::manualIpDialogKey, [] {}},
        {"closing dialog", DialogWithChoices::objectKey,
         [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier); }},
        {"confirmation dialog", ConfirmationDialog::objectKey,
         [&] { ConfirmationDialog::show(window.get(), QStringLiteral("Warning"), QStringLiteral("Sure?"), [] {}); }},
        {"log-file dialog", LogFileDialog::objectKey, [&] { LogFileDialog::show(window.get(), providers().baseBloc()); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (QString::fromLatin1(c.content) != QString::fromLatin1(ManualIpDialog::manualIpDialogKey)) {
            // The others open over the window once a host is there.
            if (app->deviceManager().hosts().isEmpty()) {
                // Runs for the second row only; the host then stays known for the rows after it.
                app->deviceManager().addHost(QStringLiteral("127.0.0.1"), 65000);
                ASSERT_TRUE(waitUntil([&] { return app->deviceManager().hosts().size() == 1 && manualDialog() == nullptr; }, 2s));
            }
            // Gives the view the focus before opening, since the closing dialog's row sends
            // Control+Q to whatever has the focus.
            baseView()->setFocus();
            ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == baseView(); }, 2s));
        }
        c.open();
        ASSERT_TRUE(waitUntil([&] { return openDialogs(c.content) == 1; }, 2s));
        // Turns null when the host is deleted, which the checks below use to tell an open dialog
        // from one that is gone.
        QPointer<DialogHost> host(DialogHost::find(window.get(), QString::fromLatin1(c.content)));
        ASSERT_TRUE(host);
        // True only for a widget within the dialog; a missing focus widget counts as outside.
        auto inside = [&] { return QApplication::focusWidget() && host->isAncestorOf(QApplication::focusWidget()); };
        ASSERT_TRUE(waitUntil(inside, 2s));
        for (int i = 0; i < 12; ++i) {
            // Two steps forward and one back, repeated four times, which ends 4 steps ahead. The
            // focus is checked after each key, so leaving the dialog in either direction shows at
            // the step where it happens.
            QTest::keyClick(QApplication::focusWidget(), i % 3 == 2 ? Qt::Key_Backtab : Qt::Key_Tab);
            ASSERT_TRUE(inside()) << i;
        }
        // Something behind takes the focus: its keys still go to the dialog.
        search->setFocus();
        // The letters are aimed at the search field directly, yet its text must stay empty and the
        // focus must end up inside the dialog again.
        QTest::keyClicks(search, "ab");
        EXPECT_EQ(search->text(), QString());
        EXPECT_TRUE(inside());
        // The quit keys under the dialog open nothing more.
        const int closing = openDialogs(DialogWithChoices::objectKey);
        // The number of closing dialogs was read first because it depends on the row: 1 when the
        // closing dialog itself is under test, 0 otherwise. Neither quit key may change it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
        QTest::keyPress(QApplication::focusWidget(), Qt::Key_Meta);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::MetaModifier);
        QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Meta);
        QCoreApplication::processEvents();
        EXPECT_EQ(openDialogs(DialogWithChoices::objectKey), closing);
        // The quit keys must not have dismissed the open dialog either.
        EXPECT_TRUE(host && !host->isClosing());
        EXPECT_TRUE(exits.empty());
        host->close();
        // Delivers the deferred deletion, so that the pointer to the host becomes null and the
        // next row does not start with the old dialog still in the window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(waitUntil([&] { return openDialogs(DialogWithChoices::objectKey) == 0 && !host; }, 2s));
    }
}
