// morvi-screens: starts the app's screens headless against an in-process
// simulated host and writes one PNG per screen.
//
// To add a screen, write one function that brings the window to it and
// append it to screens() below; it is taken in order, after the ones before.
//
// Usage: morvi-screens [--out DIR] [--verbose]   (default docs/screens; --verbose
//        also prints the app's debug lines)
//        morvi-screens --live module-dialog
//   --live opens the window on the display (not offscreen) with the
//   simulated host behind it and one module dialog open, the two-board
//   module of slot 5, and runs until the window is closed. For trying the
//   screens by hand; headless runs never pass it.
#include "screen_fakes.h"

#include "core/services/hive/hive_service.h"
#include "core/services/store_adapters/store_adapters.h"
#include "core/startup/package_info_service.h"
#include "core/startup/platform_utils.h"
#include "feature/base/base_bloc.h"
#include "feature/base/presentation/app_providers.h"
#include "feature/base/presentation/base_main_body.h"
#include "feature/base/presentation/base_view.h"
#include "feature/base/presentation/client_app_bar.h"
#include "feature/base/presentation/client_drawer.h"
#include "feature/base/presentation/dialogs.h"
#include "feature/base/presentation/shell_commands.h"
#include "presentation_2/theme.h"
#include "feature/dashboard/application/chain_panel_size_cubit.h"
#include "feature/dashboard/presentation/dahsboard_scroll_container.h"
#include "feature/dashboard/presentation/dashboard_path_widget.h"
#include "feature/dashboard/presentation/dashboard_tab_page.h"
#include "feature/creator/application/creator_bloc.h"
#include "feature/creator/presentation/app_bar/clear_menu.h"
#include "feature/creator/presentation/app_bar/creator_app_bar_widgets.h"
#include "feature/creator/presentation/meter/creator_module_meter.h"
#include "feature/creator/presentation/path_dialog/path_dialog.h"
#include "feature/device_manager/device_manager.h"
#include "feature/widgets/svg_icon_button.h"
#include "feature/device_manager/presentation/manual_ip_dialog.h"
#include "feature/panel/presentation/module_library.h"
#include "feature/panel/presentation/panel.h"
#include "feature/setup/presentation/setup_page.h"
#include "presentation_2/search_text_field.h"
#include "feature/gang/domain/gang_label.h"
#include "feature/gang_2/gang_bloc/gang_bloc.h"
#include "feature/gang_2/presentation/gang_setup.h"
#include "feature/module/presentation/dialog/module_dialog_context.h"
#include "feature/widgets/morvi_dialog_box.h"
#include "presentation_2/widgets/close_dialog_button.h"
#include "presentation_2/widgets/gang/gang_item.h"
#include "presentation_2/widgets/title_text.h"
#include "feature/prompt/prompt_snackbar.h"
#include "feature/rive/global_keys.h"
#include "libmorvi/application/changelog/changelog_bloc.h"
#include "libmorvi/infrastructure/data/host_data_repository.h"
#include "feature/module/presentation/dialog/module_dialog_v2.h"
#include "feature/module/presentation/widget/module_widget.h"
#include "feature/preset/application/module_preset_list_bloc.h"
#include "morvi_app.h"
#include "presentation_2/dialog_host.h"
#include "sim/sim_host.h"
#include "feature/snapshot/application/snapshot_bloc.h"
#include "feature/snapshot/presentation/snapshot_section.h"

#include <QApplication>
#include <QPointer>
#include <QBoxLayout>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVariantAnimation>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

using namespace std::chrono_literals;

namespace {

// The simulated host lives on a loopback address of its own, so it never
// meets a simulator started by hand on 127.0.0.1:65000.
const QString kSimAddress = QStringLiteral("127.0.0.77");
// Shared by the simulated hosts and by the addresses nobody answers on; they differ by loopback
// address alone.
constexpr quint16 kSimPort = 46000;
// Every screen has to hand the window back at this size: main() compares after each one and counts
// a different size as a failure. A screen that resizes must therefore put this back before it
// returns.
const QSize kWindowSize(1280, 800);

// What a screen function works with. The plain pointers are borrowed from main(), which fills them
// in as the objects come to life: app and sim are still null while the first start-up tasks run,
// and those need waitUntil() alone. The window and its dialogs carry over from one screen to the
// next, so each function must leave them as the next one expects.
struct Context {
    QMainWindow *window = nullptr;
    MorviApp *app = nullptr;
    screens::WindowManager *windows = nullptr;
    morvi::sim::SimHost *sim = nullptr;
    QString tempDir;
    // Owned here and not by the screen function, so a host stays alive when its screen throws
    // halfway; main() stops whatever is in the list once the app is gone.
    std::vector<std::unique_ptr<morvi::sim::SimHost>> extraSims;  // hosts a screen added

    // Spins the event loop until pred() holds, at most `timeout`.
    bool waitUntil(const std::function<bool()> &pred, std::chrono::milliseconds timeout = 10s) const
    {
        // The condition is tested before the first round of events, so one that already holds
        // returns at once, and it is tested once more after the deadline, so a change made by the
        // last round still counts. The result is a plain bool: a caller that needs the condition
        // has to throw by itself.
        QDeadlineTimer deadline(timeout);
        while (!pred()) {
            if (deadline.hasExpired())
                return pred();
            // Spinning here is what lets the app, the simulated host and the timers make progress,
            // since they all run on this thread's event loop. Blocking or sleeping instead would
            // stop the very thing being waited for.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }
    void settle(std::chrono::milliseconds time = 150ms) const
    {
        // Unlike waitUntil() this has no condition and takes its full time. It is for things with
        // no state to ask about, such as animations and repaints; where there is a state to test,
        // waitUntil() is quicker and tells a failure from a slow machine.
        QDeadlineTimer deadline(time);
        while (!deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    template<typename T = QWidget>
    T *find(const QString &name) const
    {
        // Searches by object name through the whole tree under the window and gives null when no
        // child has both that name and type T. Dialogs are found this way too, because they are
        // children of the window and not windows of their own.
        return window->findChild<T *>(name);
    }
    QImage grab() const { return window->grab().toImage(); }
};

using ScreenFn = std::function<QImage(Context &)>;
// One picture to write: the file name inside the output folder and the function that takes it. A
// function reports failure by throwing; main() prints the text beside the file name and goes on
// with the next screen.
struct Screen {
    QString file;
    ScreenFn take;
};

// ---- the screens, in order -------------------------------------------------

QImage loadingPage(Context &c)
{
    // Kept short because the app brings up the manual host dialog by itself soon after the start,
    // and a longer wait could catch that instead of the loading page.
    c.settle(50ms);
    return c.grab();
}

QImage manualHostDialog(Context &c)
{
    // Nothing here asks for the dialog. The app has to open it by itself, with no host known,
    // within the default 10 seconds.
    if (!c.waitUntil([] { return GlobalKeys::getKey(QString::fromLatin1(ManualIpDialog::manualIpDialogKey))->widget() != nullptr; }))
        throw std::runtime_error("the manual host dialog did not open");
    c.settle(300ms);
    return c.grab();
}

// Fills a field through key events, as a user would, so the field's own input handling runs. Text
// already in it is selected and deleted first, which makes the result exactly `text` whatever the
// field was filled with before.
void typeInto(Context &c, const char *name, const QString &text)
{
    auto *field = c.find<QLineEdit>(QString::fromLatin1(name));
    if (!field)
        throw std::runtime_error(std::string("no field ") + name);
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

QImage creatorWithHost(Context &c)
{
    typeInto(c, ManualIpDialog::ipAddressFieldName, kSimAddress);
    typeInto(c, ManualIpDialog::portFieldName, QString::number(kSimPort));
    auto *discover = c.find<QPushButton>(QString::fromLatin1(ManualIpDialog::discoverButtonName));
    if (!discover)
        throw std::runtime_error("no Discover button");
    QTest::mouseClick(discover, Qt::LeftButton);
    auto &manager = c.app->deviceManager();
    // A listed host is not enough, because its modules arrive separately and later screens look up
    // the ones in slots 1, 3 and 5. The wait therefore asks for one host and at least three
    // modules, and gets 20 seconds instead of the usual 10.
    if (!c.waitUntil([&] { return manager.hosts().size() == 1 && manager.moduleRepositories().size() >= 3; }, 20s))
        throw std::runtime_error("the simulated host did not connect");
    c.waitUntil([] { return GlobalKeys::getKey(QString::fromLatin1(ManualIpDialog::manualIpDialogKey))->widget() == nullptr; });
    c.settle(500ms);
    return c.grab();
}

// Two placed modules as the creator publishes them: "Path 1" (slot 1) and
// "Path 2" (slot 5), the first one zoomed in through its button.
void placeDashboardPaths(Context &c)
{
    auto &manager = c.app->deviceManager();
    const auto host = manager.hosts().value(0);
    if (!host)
        throw std::runtime_error("no host");
    QList<Path> paths;
    int index = 0;
    // Going through the slots on the outside fixes the order whatever order the host lists its
    // modules in: slot 1 gets pathIndex 0 and "Path 1", slot 5 gets pathIndex 1 and "Path 2". The
    // label reads index after the increment, hence the one-based number. A slot with no module is
    // skipped without using up a number.
    for (int slot : {1, 5}) {
        for (const auto &m : host->moduleRepositories()) {
            if (m->slotNumber() != slot)
                continue;
            Path p;
            p.hostPathIndex = host->index();
            p.pathIndex = index++;
            p.label = QStringLiteral("Path %1").arg(index);
            p.moduleRepositories = {m};
            paths << p;
        }
    }
    manager.creatorPathStream().add(paths);
}

// The creator with the simulated host's modules placed in columns, as
// library drops on the placeholder put them.
QImage creatorWithModules(Context &c)
{
    auto &creator = c.app->creatorBloc();
    const auto modules = c.app->deviceManager().moduleRepositories();
    for (int i = 0; i < modules.size() && i < 4; ++i) {
        // Read afresh for each drop, after the one before had time to land, so the index handed
        // over is the one just past the last column and the module goes to the end. With no
        // columns yet it is 0.
        const int paths = int(creator.state().data.paths.size());
        creator.add(CreatorModuleDragAccepted(modules[i], true, std::nullopt, std::nullopt, paths, 0, false));
        c.settle(300ms);
    }
    c.settle(800ms);
    return c.grab();
}

// The first module's levels held at the alert point: its meter glows.
QImage creatorMeterAlert(Context &c)
{
    auto *module = c.sim->module(1);
    if (!module)
        throw std::runtime_error("no simulated module in slot 1");
    module->holdMeterLevel(90.0);
    // Looked up again on every poll, since the shadow widget need not exist when the wait starts.
    CreatorModuleMeterPulsingShadow *glow = nullptr;
    const bool glowing = c.waitUntil([&] {
        glow = c.window->findChild<CreatorModuleMeterPulsingShadow *>();
        // Finding the shadow is not enough, because its blur radius changes with the pulse.
        // Waiting for a radius of 8 or more keeps the picture from being taken while the glow is
        // too narrow to see.
        return glow && glow->blurRadius() >= 8;
    });
    const QImage shot = c.grab();
    // The level is released before the failure is thrown, so a meter that did not glow does not
    // leave the module held at 90 for the screens after this one.
    module->holdMeterLevel(std::nullopt);
    if (!glowing)
        throw std::runtime_error("no meter glows at the alert point");
    return shot;
}

// A placed module's dialog, as a tap on its grid tile opens it.
// The dialog of a placed column, as a tap on its grid tile opens it.
DialogHost *openPlacedModuleDialog(Context &c, int column)
{
    // value() turns a column out of range into an empty Path, and with it a null module, so
    // callers check the column or get it from columnOfSlot() first. Settling and closing are left
    // to the caller, which owns neither the dialog nor its module.
    const Path path = c.app->creatorBloc().state().data.paths.value(column);
    ModuleDialogConfig config;
    config.module = path.moduleRepositories.value(0);
    config.openedFromCreator = true;
    config.creatorPathIndex = column;
    // The names move up one level here: the config's hostPathIndex takes the path's pathIndex, and
    // its hostIndex takes the path's hostPathIndex. Copying the fields by equal name would swap
    // the meaning of the two numbers.
    config.hostPathIndex = path.pathIndex;
    config.hostIndex = path.hostPathIndex;
    config.row = 0;
    auto *host = ModuleDialogV2::open(c.window, config, c.app->providers().moduleDialogCreator());
    if (!host)
        throw std::runtime_error("the module dialog did not open");
    return host;
}

QImage moduleDialogForColumn(Context &c, int column)
{
    const auto paths = c.app->creatorBloc().state().data.paths;
    // Checked before opening, because a column can be empty or hold a null module, and
    // openPlacedModuleDialog() would pass that straight on to the dialog.
    if (column >= paths.size() || paths[column].moduleRepositories.isEmpty() || !paths[column].moduleRepositories.first())
        throw std::runtime_error("no module placed in that column");
    auto *host = openPlacedModuleDialog(c, column);
    c.settle(1200ms);  // the faceplate is read and drawn
    // Taken while the dialog is still open; closing it afterwards does not touch the image.
    QImage shot = c.grab();
    host->close();
    c.settle();
    return shot;
}

// The placed column whose first module sits in the slot (the creator puts a
// module under the input of its slot, so columns can be empty).
int columnOfSlot(Context &c, int slot)
{
    // Looks at the first module of each column and not at those further down, and does not compare
    // hosts, so with two hosts placed the leftmost match wins. A missing module throws here, which
    // means a returned column can be used as an index without a check for -1.
    const auto paths = c.app->creatorBloc().state().data.paths;
    for (int i = 0; i < paths.size(); ++i)
        if (!paths[i].moduleRepositories.isEmpty() && paths[i].moduleRepositories.first() &&
            paths[i].moduleRepositories.first()->slotNumber() == slot)
            return i;
    throw std::runtime_error("the module of slot " + std::to_string(slot) + " is not placed");
}

// The simulator's two-board module.
int twoBoardColumn(Context &c)
{
    // Slot 5 holds it in the simulator's default modules; this is the one place that ties the
    // two-board screens to that slot.
    return columnOfSlot(c, 5);
}

QImage moduleDialogMono(Context &c)
{
    return moduleDialogForColumn(c, columnOfSlot(c, 1));
}
QImage moduleDialogStereo(Context &c)
{
    return moduleDialogForColumn(c, columnOfSlot(c, 3));
}

// Closes the named dialog once its picture is taken.
QImage closeOpenDialog(Context &c, const char *contentName, QImage shot)
{
    // Callers pass c.grab() as the argument for `shot`. Arguments are evaluated before the body
    // runs, so the picture still shows the dialog that is closed here. A dialog that is already
    // gone is no error: the picture is returned just the same.
    if (auto *host = DialogHost::find(c.window, QString::fromLatin1(contentName)))
        host->close();
    c.settle();
    return shot;
}

// The module dialog's "Save Module Preset" dialog, a name typed in.
QImage modulePresetSave(Context &c)
{
    auto *host = openPlacedModuleDialog(c, columnOfSlot(c, 1));
    c.settle(600ms);
    auto *save = c.find(QStringLiteral("module_dialog_save_preset_button"));
    if (!save)
        throw std::runtime_error("no Save Module Preset button");
    QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
    c.settle(200ms);
    auto *field = c.find<QLineEdit>(QStringLiteral("preset_save_name_field"));
    if (!field)
        throw std::runtime_error("the preset save dialog did not open");
    // The name is typed but never saved: the dialog is closed without its Save button. The preset
    // list is therefore still without this entry when presetDialogSelection() later saves one
    // under the same name.
    QTest::keyClicks(field, QStringLiteral("Warm Vocal"));
    c.settle(100ms);
    // The save dialog goes first and the module dialog it was opened from after it, the reverse of
    // the order in which they came up.
    QImage shot = closeOpenDialog(c, "preset_save_dialog_box", c.grab());
    host->close();
    c.settle();
    return shot;
}

// The two-board module's dialog on its second board, switched by its tab.
template<typename T>
void runToEnd(QCoro::Task<T> task, const Context &c);

// The stereo module split into its halves: "Link" asks before it joins them.
QImage moduleDialogLinkQuestion(Context &c)
{
    const int column = columnOfSlot(c, 3);
    // The module itself is kept, not its column, because splitting changes what the creator holds
    // and the same module has to be joined again at the end.
    const ModuleRepositoryPtr stereo = c.app->creatorBloc().state().data.paths.value(column).moduleRepositories.value(0);
    runToEnd(stereo->setIsStereo(false), c);
    c.settle(800ms);
    // The column is looked up again after the split instead of reusing `column`, as the creator
    // may have laid out its paths anew in the meantime.
    auto *host = openPlacedModuleDialog(c, columnOfSlot(c, 3));
    c.settle(1200ms);  // the faceplate is read and drawn
    auto *link = c.find<SvgIconButton>(QStringLiteral("module_dialog_stereo_link_button"));
    if (!link || !link->isActive())
        throw std::runtime_error("no active Link button");
    QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
    if (!c.waitUntil([&] { return DialogHost::find(c.window, QString::fromLatin1(ConfirmationDialog::objectKey)) != nullptr; }, 3s))
        throw std::runtime_error("the Link question did not open");
    c.settle(300ms);
    QImage shot = closeOpenDialog(c, ConfirmationDialog::objectKey, c.grab());
    host->close();
    c.settle();
    // The question was closed without an answer, so the module is still split. It is joined again
    // here because presetDialogStereo() needs a placed stereo module and would otherwise find
    // none.
    runToEnd(stereo->setIsStereo(true), c);
    c.settle(800ms);
    return shot;
}

// Takes the simulator's module of the slot away (its connection dropped and
// refused) until `back`, waiting for the host's stand-in; `back` lets it in
// again and waits for the live module.
struct AwayModule {
    Context &c;
    int slot;
    bool isAway() const
    {
        for (const auto &m : c.app->deviceManager().moduleRepositories())
            if (m && m->slotNumber() == slot)
                return !m->isLive();
        return false;
    }
    void away()
    {
        auto *module = c.sim->module(slot);
        // Refusing comes before dropping the connections. The other way round, the app could
        // reconnect in between and the module would never be seen as away.
        module->setRefusing(true);
        module->abortConnections();
        if (!c.waitUntil([&] { return isAway(); }, 15s))
            throw std::runtime_error("the module of slot " + std::to_string(slot) + " did not go away");
        c.settle(300ms);
    }
    // No destructor calls this, so each screen that calls away() must also call back() before it
    // returns, or the slot stays refused for the screens that follow.
    void back()
    {
        c.sim->module(slot)->setRefusing(false);
        if (!c.waitUntil([&] { return !isAway(); }, 15s))
            throw std::runtime_error("the module of slot " + std::to_string(slot) + " did not come back");
        c.settle(500ms);
    }
};

// The mono module's dialog while the module is away: it says so, shows the
// last values dimmed and offers only what sends nothing to it.
QImage moduleDialogAway(Context &c)
{
    AwayModule module{c, 1};
    module.away();
    auto *host = openPlacedModuleDialog(c, columnOfSlot(c, 1));
    c.settle(800ms);
    QImage shot = c.grab();
    // The dialog is closed before the module returns, so it does not have to switch over to the
    // live module while it is being torn down.
    host->close();
    c.settle();
    module.back();
    return shot;
}

QImage moduleDialogTwoBoards(Context &c)
{
    auto *host = openPlacedModuleDialog(c, twoBoardColumn(c));
    // Board tabs are numbered from 0, so art_board_tab_1 is the second board. The tabs are not
    // there the moment the dialog opens, hence the wait before the click.
    if (!c.waitUntil([&] { return c.find(QStringLiteral("art_board_tab_1")) != nullptr; }, 5s))
        throw std::runtime_error("no board tabs");
    auto *tab = c.find(QStringLiteral("art_board_tab_1"));
    QTest::mouseClick(tab, Qt::LeftButton, {}, tab->rect().center());
    c.settle(800ms);
    QImage shot = c.grab();
    // Back to the first board, which the dashboard shows later.
    if (auto *first = c.find(QStringLiteral("art_board_tab_0")))
        QTest::mouseClick(first, Qt::LeftButton, {}, first->rect().center());
    c.settle();
    host->close();
    c.settle();
    return shot;
}

QImage dashboardTab(Context &c)
{
    auto *tab = c.find(QString::fromLatin1(DesktopAppBar::dashboardTabKey));
    if (!tab)
        throw std::runtime_error("no Dashboard tab button");
    QTest::mouseClick(tab, Qt::LeftButton, {}, tab->rect().center());
    placeDashboardPaths(c);
    auto *page = c.find<DashboardTabPage>(QString::fromLatin1(DashboardTabPage::objectKey));
    // Two columns is the number placeDashboardPaths() publishes for slots 1 and 5. The paths
    // travel through a stream to the page, so the columns are waited for and not read straight
    // after the call.
    if (!page || !c.waitUntil([&] { return page->container() && page->container()->row()->columns().size() == 2; }, 5s))
        throw std::runtime_error("the dashboard columns did not show");
    auto *zoom = page->container()->row()->columns()[0]->labelBar()->zoomButton();
    QTest::mouseClick(zoom, Qt::LeftButton, {}, zoom->rect().center());
    if (!c.waitUntil(
            [&] {
                // The columns are fetched again on each poll, because zooming may rebuild them.
                // The zoom shows as a first column whose size differs from the common panel size
                // in the cubit, which is what an unzoomed column has.
                const auto columns = page->container()->row()->columns();
                return columns.size() == 2 && columns[0]->size() != c.app->providers().chainPanelSizeCubit().state();
            },
            5s))
        throw std::runtime_error("the first column did not zoom");
    c.settle(800ms);  // faceplates drawn, meters moving
    QImage shot = c.grab();
    // The next screens expect the Creator tab, so the function goes back there once its picture is
    // taken.
    auto *creator = c.find(QString::fromLatin1(DesktopAppBar::creatorTabKey));
    QTest::mouseClick(creator, Qt::LeftButton, {}, creator->rect().center());
    c.settle();
    return shot;
}

// A row wider than the window, scrolled sideways and the tab scrolled down
// as far as it goes: the row's bar at the bottom of what is seen.
QImage dashboardRow(Context &c, QSize windowSize, const QString &sizeLabel)
{
    // Window size, size button, scroll position and tab are all changed for this picture. The
    // lines after the grab put back the size button, the tab and the window; an early throw skips
    // them, and main() then has to correct the window size.
    c.window->resize(windowSize);
    auto *tab = c.find(QString::fromLatin1(DesktopAppBar::dashboardTabKey));
    if (!tab)
        throw std::runtime_error("no Dashboard tab button");
    QTest::mouseClick(tab, Qt::LeftButton, {}, tab->rect().center());
    c.settle();
    auto *size = c.find(DesktopAppBar::sizeButtonKey(sizeLabel));
    if (!size)
        throw std::runtime_error("no size button");
    QTest::mouseClick(size, Qt::LeftButton, {}, size->rect().center());
    const auto host = c.app->deviceManager().hosts().value(0);
    if (!host)
        throw std::runtime_error("no host");
    // Throws on a missing slot instead of returning null, so the column table below can be written
    // out without checks.
    const auto inSlot = [&](int slot) {
        for (const auto &m : host->moduleRepositories())
            if (m->slotNumber() == slot)
                return m;
        throw std::runtime_error("no module in slot " + std::to_string(slot));
    };
    // Four columns with 1, 3, 1 and 1 modules. The same modules are used several times, since the
    // simulator has too few for a row this wide, and the column of three makes the tab tall enough
    // to scroll down.
    const QList<ModuleCells> columns{{inSlot(1)}, {inSlot(3), inSlot(5), inSlot(1)}, {inSlot(5)}, {inSlot(1)}};
    QList<Path> paths;
    for (int i = 0; i < columns.size(); ++i) {
        Path p;
        p.hostPathIndex = host->index();
        p.pathIndex = i;
        p.label = QStringLiteral("Path %1").arg(i + 1);
        p.moduleRepositories = columns[i];
        paths << p;
    }
    c.app->deviceManager().creatorPathStream().add(paths);
    auto *page = c.find<DashboardTabPage>(QString::fromLatin1(DashboardTabPage::objectKey));
    // dashboardTab() published two columns earlier, so the count of four tells the new row from
    // the old one still on show.
    if (!page || !c.waitUntil([&] { return page->container() && page->container()->row()->columns().size() == 4; }, 5s))
        throw std::runtime_error("the dashboard columns did not show");
    c.settle(300ms);
    auto *row = page->container()->scrollController();
    // Halfway along, so the picture has columns cut off on both sides and the bar's handle in its
    // middle. The range is known once the columns are laid out, which is why the settle comes
    // first.
    row->setValue(row->maximum() / 2);
    auto *down = page->findChild<QScrollArea *>(QStringLiteral("dashboard_tab_scroll"))->verticalScrollBar();
    down->setValue(down->maximum());
    c.settle(800ms);  // faceplates drawn, meters moving
    QImage shot = c.grab();
    // Back to size M, so the picture taken with L does not change the panel size for the screens
    // after it.
    QTest::mouseClick(c.find(DesktopAppBar::sizeButtonKey(QStringLiteral("M"))), Qt::LeftButton);
    auto *creator = c.find(QString::fromLatin1(DesktopAppBar::creatorTabKey));
    QTest::mouseClick(creator, Qt::LeftButton, {}, creator->rect().center());
    c.window->resize(kWindowSize);
    c.settle();
    return shot;
}

QImage drawer(Context &c)
{
    auto *edge = c.find(QString::fromLatin1(BaseView::drawerEdgeKey));
    if (!edge)
        throw std::runtime_error("no drawer edge");
    // A drag on the window's edge strip, from x 4 to x 60: 56 pixels to the right with 2 pixels of
    // drift downwards. Press, move and release go to the same widget, as they do when the mouse is
    // held down.
    QTest::mousePress(edge, Qt::LeftButton, {}, QPoint(4, 300));
    QTest::mouseMove(edge, QPoint(60, 302));
    QTest::mouseRelease(edge, Qt::LeftButton, {}, QPoint(60, 302));
    if (!c.waitUntil([&] { return c.find(QString::fromLatin1(ClientDrawer::objectKey)) != nullptr; }, 2s))
        throw std::runtime_error("the drawer did not open");
    // Open the sections that have entries.
    for (const char *title : {"File", "Mode", "About"})
        if (auto *t = c.find(ClientDrawer::sectionKey(QString::fromLatin1(title)) + QStringLiteral("_title")))
            QTest::mouseClick(t, Qt::LeftButton, {}, t->rect().center());
    c.settle();
    QImage shot = c.grab();
    // The wait above has already found a widget under this name, so the lookup gives the open
    // drawer. It has to be closed here because it would cover the screens that follow.
    static_cast<ClientDrawer *>(c.find(QString::fromLatin1(ClientDrawer::objectKey)))->closeDrawer();
    c.settle();
    return shot;
}

void clickTab(Context &c, const char *key);

// The panel's Gangs tab, opened by its tab as a user does.
GangPanel *showGangPanel(Context &c)
{
    clickTab(c, PanelBarTabs::gangsKey);
    GangPanel *panel = nullptr;
    // The panel has to be visible as well as found, since a panel on a tab that is not showing
    // would be found too. The pointer is set inside the condition, so it holds the match of the
    // last poll.
    if (!c.waitUntil([&] { return (panel = c.window->findChild<GangPanel *>()) != nullptr && panel->isVisible(); }, 3s))
        throw std::runtime_error("the Gangs tab shows no gang panel");
    c.settle(300ms);
    return panel;
}

// Back to the Library tab, where the other screens expect the panel.
void leaveGangPanel(Context &c)
{
    clickTab(c, PanelBarTabs::libraryKey);
    c.settle();
}

// Has to run before gangsTab(): the gang made there is never removed, so the empty tab can be seen
// up to that point and not after it.
QImage gangsTabEmpty(Context &c)
{
    showGangPanel(c);
    QImage shot = c.grab();
    leaveGangPanel(c);
    return shot;
}

QImage gangsTab(Context &c)
{
    // The gang made here stays for the rest of the run. gangDialogPage() clicks its tile,
    // gang_item_001.
    auto &manager = c.app->deviceManager();
    QStringList serials;
    QString guid;
    for (const auto &m : manager.moduleRepositories())
        if (m->slotNumber() == 1 || m->slotNumber() == 5) {
            serials << m->serialNumber();
            // Overwritten by each match, so the last one decides. That is enough because the
            // modules of slots 1 and 5 are of the same model, and a gang is made for one model.
            guid = m->modelGuid().string();
        }
    c.app->gangBloc().createGang(guid, serials);
    // createGang() returns before the gang exists: it shows up in the bloc's state once the host
    // has answered.
    if (!c.waitUntil([&] { return !c.app->gangBloc().state().gangs.isEmpty(); }, 5s))
        throw std::runtime_error("the gang did not come back from the host");
    showGangPanel(c);
    QImage shot = c.grab();
    leaveGangPanel(c);
    return shot;
}

QImage gangDialogPage(Context &c, bool addPage)
{
    // The add page lists the model's modules in no gang: a third channel
    // module, in slot 6 for this picture only.
    const auto slotSix = [&] {
        for (const auto &m : c.app->deviceManager().moduleRepositories())
            if (m->slotNumber() == 6)
                return m->riveData() && !m->riveData()->isEmpty();
        return false;
    };
    if (addPage) {
        // Inserted before the panel and its dialog are opened, so the add page already has a
        // module to offer when it is built.
        c.sim->insertModule(6, *morvi::sim::modulePreset(QStringLiteral("channel")));
        if (!c.waitUntil(slotSix, 10s))
            throw std::runtime_error("the module in slot 6 did not arrive");
    }
    auto *panel = showGangPanel(c);
    auto *item = panel->findChild<GangItem *>(QStringLiteral("gang_item_001"));
    if (!item)
        throw std::runtime_error("no gang tile");
    QTest::mouseClick(item, Qt::LeftButton, {}, item->rect().center());
    c.settle(200ms);
    if (addPage) {
        auto *add = c.find(QStringLiteral("gang_add_button"));
        if (!add)
            throw std::runtime_error("no Add Gang button");
        QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
        c.settle(400ms);
    }
    // Both pages belong to the same dialog, so one name closes it whichever page is showing.
    QImage shot = closeOpenDialog(c, "single_gang_setup_dialog", c.grab());
    leaveGangPanel(c);
    if (addPage) {
        // Slot 6 is emptied again and the list is waited for, so the screens that follow see the
        // same modules as before.
        c.sim->removeModule(6);
        c.waitUntil([&] { return !slotSix(); }, 10s);
        c.settle(300ms);
    }
    return shot;
}

QImage gangDialogEdit(Context &c)
{
    return gangDialogPage(c, false);
}
QImage gangDialogAdd(Context &c)
{
    return gangDialogPage(c, true);
}

// The module dialog's "Gangs", opened by its gang button.
QImage moduleGangsDialog(Context &c)
{
    auto &creator = c.app->creatorBloc();
    const auto paths = creator.state().data.paths;
    if (paths.isEmpty() || paths.first().moduleRepositories.isEmpty() || !paths.first().moduleRepositories.first())
        throw std::runtime_error("no module placed in the first column");
    // Held through a QPointer because the Gangs dialog is opened and closed while this one is
    // still referred to. If it has been deleted by then the pointer reads null and the close below
    // is skipped.
    QPointer<DialogHost> dialog = openPlacedModuleDialog(c, 0);
    c.settle(600ms);
    auto *gangButton = c.find(QStringLiteral("module_dialog_gang_button"));
    if (!gangButton)
        throw std::runtime_error("the module dialog has no gang button");
    QTest::mouseClick(gangButton, Qt::LeftButton, {}, gangButton->rect().center());
    if (!c.waitUntil([&] { return DialogHost::find(c.window, QStringLiteral("gang_setup_dialog")) != nullptr; }, 3s))
        throw std::runtime_error("the Gangs dialog did not open");
    c.settle(300ms);
    QImage shot = closeOpenDialog(c, "gang_setup_dialog", c.grab());
    if (dialog)
        dialog->close();
    c.settle();
    return shot;
}

QImage closingDialog(Context &c)
{
    // The close control, as the window manager reports it.
    c.windows->requestClose();
    if (!c.waitUntil([&] { return DialogHost::find(c.window, QString::fromLatin1(DialogWithChoices::objectKey)) != nullptr; }, 2s))
        throw std::runtime_error("the closing dialog did not open");
    c.settle(300ms);
    // Closed without picking a choice, so the app carries on. In a headless run the exit callback
    // set in main() does nothing anyway.
    return closeOpenDialog(c, DialogWithChoices::objectKey, c.grab());
}

QImage logFileDialog(Context &c)
{
    LogFileDialog::show(c.window, c.app->providers().baseBloc());
    c.settle(300ms);
    return closeOpenDialog(c, LogFileDialog::objectKey, c.grab());
}

QImage confirmationDialog(Context &c)
{
    // The callback is empty, so even a confirmed question would change nothing; the picture is of
    // the dialog alone.
    ConfirmationDialog::show(c.window, shell_theme::text::warning, shell_theme::text::stereoQuestion, [] {});
    c.settle(300ms);
    return closeOpenDialog(c, ConfirmationDialog::objectKey, c.grab());
}

QImage changelogDialog(Context &c)
{
    auto &bloc = c.app->changelogBloc();
    // The changelog is read in the background, so the dialog is opened after that has finished and
    // shows the text instead of a waiting state.
    if (!c.waitUntil([&] { return bloc.state().isLoaded(); }, 5s))
        throw std::runtime_error("the changelog was not read");
    ShellCommands::showChangelog(c.window, c.app->providers());
    c.settle(300ms);
    return closeOpenDialog(c, ShellCommands::changelogDialogName, c.grab());
}

QImage errorSnackbar(Context &c)
{
    // The message is put straight into the prompt repository, with no connection tried, so the
    // picture does not depend on a timeout.
    c.app->deviceManager().promptRepository().addPrompt(Prompt{QStringLiteral("Unable to connect: 127.0.0.9:65000"), PromptType::error});
    auto *bar = c.find<PromptSnackbar>(QStringLiteral("prompt_snackbar"));
    if (!bar || !c.waitUntil([&] { return bar->currentPrompt().has_value(); }, 2s))
        throw std::runtime_error("the snack bar did not show");
    c.settle(300ms);
    return c.grab();
}

// ---- the creator's dialogs ---------------------------------------------------

QImage pathDialog(Context &c)
{
    CreatorBloc &bloc = c.app->providers().creatorBloc();
    // The dialog needs a path at index 0. When the creator is empty one is added first, so this
    // screen does not depend on modules having been placed.
    if (bloc.state().data.paths.isEmpty()) {
        bloc.add(CreatorEmptyPathAdded());
        c.waitUntil([&] { return !bloc.state().data.paths.isEmpty(); }, 2s);
    }
    if (!openPathDialog(c.window, bloc, 0))
        throw std::runtime_error("the path dialog did not open");
    c.settle(300ms);
    // The dialog is left open on purpose of the next screen: pathDialogDelete() looks it up and
    // closes it, so the two have to stay next to each other in allScreens().
    return c.grab();
}

void clickTab(Context &c, const char *key)
{
    auto *tab = c.find(QString::fromLatin1(key));
    if (!tab)
        throw std::runtime_error(std::string("no tab ") + key);
    QTest::mouseClick(tab, Qt::LeftButton, {}, tab->rect().center());
}

QImage libraryFiltered(Context &c)
{
    auto *search = c.find<SearchTextField>(QStringLiteral("panel_search"));
    if (!search)
        throw std::runtime_error("no panel search field");
    // Typed with blanks around it and in capitals, through key events on the inner line edit. The
    // library counts as filtered when exactly one group titled H1 is left, so a second group or
    // none at all keeps the wait going until it fails.
    QTest::keyClicks(search->lineEdit(), QStringLiteral(" STEREO "));
    if (!c.waitUntil([&] {
            auto *library = c.find<ModuleLibrary>(QString::fromLatin1(ModuleLibrary::objectKey));
            return library && library->groupTitles() == QStringList{QStringLiteral("H1")};
        }))
        throw std::runtime_error("the library did not filter");
    c.settle(400ms);
    return c.grab();
}

SetupPage *setupPage(Context &c)
{
    // Every setup screen starts here and clicks the tab again, so each one works whichever tab the
    // panel was on. None of them goes back to the Library tab.
    clickTab(c, PanelBarTabs::setupKey);
    SetupPage *page = nullptr;
    if (!c.waitUntil([&] { return (page = c.find<SetupPage>(QString::fromLatin1(SetupPage::objectKey))) && !page->cards().isEmpty(); }))
        throw std::runtime_error("the setup page shows no card");
    return page;
}

QImage setupInfoOpen(Context &c)
{
    auto *page = setupPage(c);
    auto *card = page->cards().first();
    QTest::mouseClick(card->card()->infoLink(), Qt::LeftButton);
    c.settle(600ms);
    QImage shot = c.grab();
    // The same link closes the info again. Without this the next setup pictures would show the
    // first card unfolded.
    QTest::mouseClick(card->card()->infoLink(), Qt::LeftButton);
    c.settle(400ms);
    return shot;
}

// The Setup card while the mono module is away: its tile and dot dimmed.
QImage setupModuleAway(Context &c)
{
    setupPage(c);
    AwayModule module{c, 1};
    module.away();
    QImage shot = c.grab();
    module.back();
    return shot;
}

QImage setupRedPanel(Context &c)
{
    auto *page = setupPage(c);
    // A host nobody answers for: its card fails to connect.
    c.app->deviceManager().addHost(QStringLiteral("127.0.0.79"), kSimPort, QStringLiteral("SIM-SCREENS-2"));
    HostSetupMain *failed = nullptr;
    if (!c.waitUntil(
            [&] {
                // The host cards are searched on each poll by their status label, as the new card
                // appears and changes its status while the wait runs. Giving up on a connection
                // takes time, hence the 40 seconds.
                for (auto *card : page->cards())
                    if (card->card()->status() && card->card()->status()->label() == QStringLiteral("IP Unconnected"))
                        failed = card->card();
                return failed != nullptr;
            },
            40s))
        throw std::runtime_error("no card turned unconnected");
    QTest::mouseClick(failed->status(), Qt::LeftButton);
    if (!failed->isErrorOpen())
        throw std::runtime_error("the red panel did not open");
    c.settle(300ms);
    // The red panel stays open, because setupRedPanelNarrow() takes a second picture of it.
    return c.grab();
}

// The open red panel in a 1024-wide window, where the card is wider than
// the page.
QImage setupRedPanelNarrow(Context &c)
{
    auto *page = setupPage(c);
    // Checks for the state left by setupRedPanel() instead of making it again. If that screen
    // failed, this one fails with its own message and does not write a picture without the panel.
    bool open = false;
    for (auto *card : page->cards())
        open = open || card->card()->isErrorOpen();
    if (!open)
        throw std::runtime_error("no red panel open");
    c.window->resize(1024, kWindowSize.height());
    c.settle(300ms);
    const QImage shot = c.grab();
    // The full size has to be back before returning, since main() compares it with kWindowSize.
    c.window->resize(kWindowSize);
    c.settle();
    return shot;
}

QImage pathDialogDelete(Context &c)
{
    // Continues with the dialog pathDialog() left open. When it is missing, `trash` becomes null
    // through the conditional and one check covers both a missing dialog and a missing button.
    auto *host = DialogHost::find(c.window, QString::fromLatin1(path_dialog::dialogKey));
    auto *trash = host ? host->content()->findChild<QWidget *>(QString::fromLatin1(path_dialog::deleteKey)) : nullptr;
    if (!trash)
        throw std::runtime_error("no path dialog to delete from");
    QTest::mouseClick(trash, Qt::LeftButton, {}, trash->rect().center());
    c.settle(300ms);
    const QImage shot = c.grab();
    // Closed straight after the picture with no further click, and this is also what ends the
    // dialog opened by the screen before.
    host->close();
    c.settle();
    return shot;
}

QImage clearMenu(Context &c)
{
    auto *clear = c.find(QString::fromLatin1(CreatorAppBarWidgets::clearKey));
    if (!clear)
        throw std::runtime_error("no Clear button");
    QTest::mouseClick(clear, Qt::LeftButton, {}, clear->rect().center());
    c.settle(300ms);
    // The menu is closed without choosing an entry, so the creator's paths stay as they are.
    return closeOpenDialog(c, ClearMenu::objectKey, c.grab());
}

QImage setupUpdatingIp(Context &c)
{
    auto *page = setupPage(c);
    auto *card = page->cards().first()->card();
    auto *address = card->address();
    QTest::mouseClick(address->display(), Qt::LeftButton);
    // The click swaps the shown address for an edit field, which gets the focus a little later.
    // Typing before that would go to a field that is not ready for it.
    c.waitUntil([&] { return address->field()->hasFocus(); }, 2s);
    address->field()->selectAll();
    QTest::keyClicks(address->field(), QStringLiteral("127.0.0.78"));
    auto *send = c.find(QString::fromLatin1(SetupActionsRow::sendKey));
    if (!send)
        throw std::runtime_error("no Send IPs to Host button");
    QTest::mouseClick(send, Qt::LeftButton, {}, send->rect().center());
    if (!c.waitUntil([&] { return card->status() && card->status()->label() == QStringLiteral("Updating IP"); }))
        throw std::runtime_error("the card did not show Updating IP");
    // The host restarts at its new address: the simulator stops answering at
    // the old one, so the card waits. The host left the list, so the shell
    // asks for a host; the page is the subject.
    // Dialogs closed by earlier screens are deleted first: nothing here runs
    // the outer event loop that deletes them, and a gang dialog still alive
    // would answer the gang list emptying with its closed section's callback.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The main simulator is not started again, so from here on no host answers. Screens that need
    // a live host or its modules have to come earlier in allScreens(); the two after this one do
    // without.
    c.sim->stopAll();
    c.settle(300ms);
    ShellCommands::closeManualIpDialog();
    c.settle(300ms);
    // Checked a second time because the host has gone and a dialog has been closed since the
    // status first appeared. The picture is worth taking if the card kept its status through both
    // and is still on show.
    if (!card->status() || card->status()->label() != QStringLiteral("Updating IP") || !card->status()->isVisible())
        throw std::runtime_error("the card did not stay at Updating IP");
    return c.grab();
}

// After setup-updating-ip: the new address turns out to be one nobody
// answers on, so the change fails at once, and the field takes another
// address for the retry (shown edited, not yet retried).
QImage setupIpUpdateFailed(Context &c)
{
    auto *page = setupPage(c);
    auto *card = page->cards().first()->card();
    // The same address that setupUpdatingIp() typed and sent, which ties the attempt to the card
    // waiting for it. Nothing listens there, so the card goes from "Updating IP" to "IP Update
    // Failed".
    c.app->deviceManager().addHost(QStringLiteral("127.0.0.78"), kSimPort);
    if (!c.waitUntil([&] { return card->status() && card->status()->label() == QStringLiteral("IP Update Failed"); }, 40s))
        throw std::runtime_error("the card did not show IP Update Failed");
    auto *address = card->address();
    if (address->isReadOnly())
        throw std::runtime_error("the failed card's field takes no address");
    QTest::mouseClick(address->display(), Qt::LeftButton);
    c.waitUntil([&] { return address->field()->hasFocus(); }, 2s);
    address->field()->selectAll();
    QTest::keyClicks(address->field(), QStringLiteral("127.0.0.80"));
    // Taking the focus away ends the edit, so the card shows the new address without having been
    // told to retry. The check below makes sure that editing alone did not change the status.
    address->field()->clearFocus();
    c.settle(300ms);
    if (!card->status() || card->status()->label() != QStringLiteral("IP Update Failed"))
        throw std::runtime_error("the card did not stay at IP Update Failed while edited");
    return c.grab();
}

// ---- the creator with two simulated hosts -------------------------------------

// A second simulated host joins for this screen and leaves after it, so the
// screens after it see one host as before.
template<typename T>
void runToEnd(QCoro::Task<T> task, const Context &c);

QImage creatorTwoHosts(Context &c)
{
    const QString address = QStringLiteral("127.0.0.75");
    morvi::sim::HostConfig config;
    config.address = QHostAddress(address);
    config.port = kSimPort;
    config.staticIpPort = -1;
    config.serialNumber = QStringLiteral("SIM-SCREENS-B");
    config.modules = morvi::sim::defaultModules();
    for (auto &m : config.modules)
        m.metering = true;
    // Moved into the context before it is started, so the host outlives this function even if a
    // later step throws.
    c.extraSims.push_back(std::make_unique<morvi::sim::SimHost>(config));
    auto *second = c.extraSims.back().get();
    if (!second->start())
        throw std::runtime_error("second simulated host: " + second->errorString().toStdString());
    auto &manager = c.app->deviceManager();
    auto &creator = c.app->creatorBloc();
    auto *creatorTab = c.find(QString::fromLatin1(DesktopAppBar::creatorTabKey));
    if (creatorTab)
        QTest::mouseClick(creatorTab, Qt::LeftButton, {}, creatorTab->rect().center());
    // Starts from an empty creator, so the columns in the picture are those placed below and the
    // first of them has index 0 for the label and 48V.
    creator.add(CreatorCleared(CreatorClearType::system));
    manager.addHost(address, kSimPort);
    // Finds a host by address once it has three or more modules, so a host that is still loading
    // counts as not there. The return type is spelled out because the two returns, a host pointer
    // and nullptr, would not agree on one.
    auto hostAt = [&](const QString &at) -> HostRepositoryPtr {
        for (const auto &h : manager.hosts())
            if (h->address() == at && h->moduleRepositories().size() >= 3)
                return h;
        return nullptr;
    };
    // The result is not used, as both hosts are fetched and checked right after; a timeout ends in
    // the throw below.
    c.waitUntil([&] { return hostAt(address) && hostAt(kSimAddress); }, 20s);
    const HostRepositoryPtr hostA = hostAt(kSimAddress);
    const HostRepositoryPtr hostB = hostAt(address);
    if (!hostA || !hostB)
        throw std::runtime_error("the second simulated host did not connect");
    auto inSlot = [](const HostRepositoryPtr &h, int slot) -> ModuleRepositoryPtr {
        for (const auto &m : h->moduleRepositories())
            if (m->slotNumber() == slot)
                return m;
        throw std::runtime_error("no module in a slot to place");
    };
    // Each drop lands before the next one reads the column count.
    auto place = [&](const ModuleRepositoryPtr &m) {
        const int paths = int(creator.state().data.paths.size());
        creator.add(CreatorModuleDragAccepted(m, true, std::nullopt, std::nullopt, paths, 0, false));
        // Waits for the column count to go up. With 2 columns the module is dropped at index 2 and
        // the wait ends at 3 or more.
        c.waitUntil([&] { return int(creator.state().data.paths.size()) > paths; }, 20s);
        c.settle(300ms);
    };
    // The first host: a channel and the stereo module; the second: a
    // side-chained channel and its stereo module split into its halves.
    place(inSlot(hostA, 1));
    place(inSlot(hostA, 3));
    place(inSlot(hostB, 1));
    const auto stereoB = inSlot(hostB, 3);
    place(stereoB);
    // Split after it has been placed. It is not joined again, because its host leaves at the end
    // of this screen.
    runToEnd(stereoB->setIsStereo(false), c);
    c.settle(500ms);
    creator.add(CreatorModuleSideChainUpdated(inSlot(hostB, 1)->deviceUrl(), 1, 0xFF00B0FF));
    // The first column gets a label and 48V.
    creator.add(CreatorPathTitleChanged(QStringLiteral("Kick"), 0));
    // The event carries the mute state, so false switches 48V on, which the wait below confirms by
    // is48VOn. The second argument is the column.
    creator.add(Creator48VMuteChanged(false, 0));
    if (!c.waitUntil([&] { return creator.state().data.paths.value(0).is48VOn; }, 20s))
        throw std::runtime_error("48V did not come on");
    c.settle(1200ms);
    const QImage shot = c.grab();

    // The creator is emptied first, so no column refers to a module of the host that is about to
    // go. It stays empty afterwards: a later screen that needs placed modules has to place them
    // itself, as moduleSideChainPopup() does.
    creator.add(CreatorCleared(CreatorClearType::system));
    c.settle(1000ms);
    runToEnd(hostB->close(), c);
    manager.removeHost(address, kSimPort, true);
    c.waitUntil([&] { return manager.hosts().size() == 1; }, 5s);
    second->stopAll();
    c.settle(500ms);
    return shot;
}

// ---- presets: Load Module Preset and Paste to Multiple Modules --------------

void clickNamed(Context &c, const QString &name)
{
    // Finds, clicks in the middle and settles briefly; a missing widget throws with its name in
    // the message. Suited to buttons whose effect is waited for separately by the caller.
    auto *w = c.find(name);
    if (!w)
        throw std::runtime_error("no " + name.toStdString());
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    c.settle(100ms);
}

// The module dialog of the first placed mono (or stereo) module, open for
// the preset screens.
// The dialog of the first placed module that is (or is not) stereo.
DialogHost *openFirstPlacedModuleDialog(Context &c, bool stereo)
{
    const auto paths = c.app->creatorBloc().state().data.paths;
    for (int column = 0; column < paths.size(); ++column) {
        const auto &modules = paths[column].moduleRepositories;
        // The order of the tests matters: an empty column and a null module are ruled out before
        // isStereo() is asked.
        if (modules.isEmpty() || !modules.first() || modules.first()->isStereo() != stereo)
            continue;
        auto *host = openPlacedModuleDialog(c, column);
        c.settle(1200ms);
        return host;
    }
    throw std::runtime_error(stereo ? "no stereo module placed" : "no mono module placed");
}

// Saves the module's present values under `name` through the save dialog.
void savePresetThroughDialog(Context &c, const QString &name)
{
    auto &list = c.app->modulePresetListBloc();
    // Counted before the save so the new entry shows as growth. A save that does not make the list
    // longer runs into the timeout, so each call needs a name that has not been used yet.
    const auto before = list.state().modulePresets.size();
    clickNamed(c, QStringLiteral("module_dialog_save_preset_button"));
    typeInto(c, "preset_save_name_field", name);
    clickNamed(c, QStringLiteral("preset_save_button"));
    if (!c.waitUntil([&] { return list.state().modulePresets.size() > before; }, 5s))
        throw std::runtime_error("the preset " + name.toStdString() + " was not saved");
}

// Opens Load Module Preset from the open module dialog and selects `name`.
void loadDialogWithSelection(Context &c, const QString &name)
{
    clickNamed(c, QStringLiteral("module_dialog_load_preset_button"));
    if (!c.waitUntil([&] { return c.find(QStringLiteral("preset_dialog")) != nullptr; }, 3s))
        throw std::runtime_error("the preset dialog did not open");
    const auto &all = c.app->modulePresetListBloc().state().modulePresets;
    // The row widgets are named by position in the full preset list, so the name is turned into
    // its index first. A name that is not there leaves -1, and the click then throws "no
    // preset_row_-1".
    int index = -1;
    for (qsizetype i = 0; i < all.size(); ++i)
        if (all[i]->fileName == name)
            index = int(i);
    clickNamed(c, QStringLiteral("preset_row_%1").arg(index));
    if (!c.waitUntil([&] { return c.find(QStringLiteral("preset_selected_preview")) != nullptr; }, 3s))
        throw std::runtime_error("the selected preview did not show");
    c.settle(1200ms);  // both previews drawn
}

void closeAllDialogs(Context &c)
{
    // Dialog hosts are direct children of the window, so the search does not go deeper.
    // findChildren() returns a list of its own, which closing a host does not alter, so the loop
    // can go through all of them.
    for (auto *host : c.window->findChildren<DialogHost *>(QString(), Qt::FindDirectChildrenOnly))
        host->close();
    c.settle(300ms);
}

QImage presetDialogSelection(Context &c)
{
    openFirstPlacedModuleDialog(c, false);
    // The three presets stay in the list after this screen. presetPasteDialog() selects "Bright
    // Lead" without saving it, so it has to come later.
    for (const char *name : {"Warm Vocal", "Bright Lead", "Vocals Soft"})
        savePresetThroughDialog(c, QString::fromLatin1(name));
    loadDialogWithSelection(c, QStringLiteral("Bright Lead"));
    QImage shot = c.grab();
    closeAllDialogs(c);
    return shot;
}

QImage presetDialogStereo(Context &c)
{
    openFirstPlacedModuleDialog(c, true);
    savePresetThroughDialog(c, QStringLiteral("Stereo Bus"));
    loadDialogWithSelection(c, QStringLiteral("Stereo Bus"));
    // The part buttons belong to stereo modules, so finding one confirms that the dialog was
    // opened for the right kind before the picture is taken.
    if (!c.find(QStringLiteral("preset_part_right_button")))
        throw std::runtime_error("no part buttons for the stereo module");
    QImage shot = c.grab();
    closeAllDialogs(c);
    return shot;
}

// From a selection, "Paste to Multiple Modules" with one tile marked.
QImage presetPasteDialog(Context &c)
{
    openFirstPlacedModuleDialog(c, false);
    loadDialogWithSelection(c, QStringLiteral("Bright Lead"));
    clickNamed(c, QStringLiteral("preset_paste_multiple_button"));
    if (!c.waitUntil([&] { return c.find(QStringLiteral("preset_paste_module_tile_0")) != nullptr; }, 3s))
        throw std::runtime_error("the paste dialog shows no tile");
    // Prefers the second tile and takes the first when there is just one, whose presence the wait
    // above has established.
    auto *cell = c.find(QStringLiteral("preset_paste_module_tile_1"));
    if (!cell)
        cell = c.find(QStringLiteral("preset_paste_module_tile_0"));
    // The click has to land on the module drawn inside the tile, not on the cell around it.
    auto *tile = cell->findChild<ModuleWidget *>();
    if (!tile)
        throw std::runtime_error("a paste tile holds no module");
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    c.settle(1000ms);
    QImage shot = c.grab();
    closeAllDialogs(c);
    return shot;
}

// The snapshot strip under the tabs, three times: a tile selected, delete
// mode, and the loading highlight of a running selection.
QImage snapshotStrip(Context &c)
{
    auto *section = c.find<SnapshotSection>(QString::fromLatin1(SnapshotSection::objectKey));
    // The file dialog service is the fake put in by registerFakes(). The cast reaches its list of
    // prepared answers, and gives null if another service is registered.
    auto *dialogs = dynamic_cast<screens::AnsweringFileDialogs *>(PlatformServices::instance().get<FileDialogService>());
    if (!section || !dialogs)
        throw std::runtime_error("no snapshot strip");
    for (const char *name : {"Live%20Set", "Rehearsal", "Drums and a very long snapshot name", "Mixdown"}) {
        const auto before = section->list()->items().size();
        // The answer is queued before the click, because the save asks for its file name during
        // the click and nobody is there to type one. The names include a long one and one with a
        // percent escape, to show how the tiles handle them.
        dialogs->saveAnswers << c.tempDir + QStringLiteral("/documents/") + QString::fromLatin1(name) + QStringLiteral(".json");
        QTest::mouseClick(section->findChild<QWidget *>(QString::fromLatin1(SnapshotSection::saveKey)), Qt::LeftButton);
        // Its tile, however long the save takes on a loaded machine.
        c.waitUntil([&] { return section->list()->items().size() > before; }, 5s);
    }
    // Exactly four, so the strip must have been empty at the start; entries left by an earlier
    // screen would fail this check.
    if (section->list()->items().size() != 4)
        throw std::runtime_error("the snapshots were not saved");
    // The loading look is caught while the selection runs, mid-sweep.
    QImage loading;
    // The loading state is over too quickly to be polled for, so it is caught from inside the
    // bloc's notification. The first one is kept: once `loading` holds an image, later
    // notifications return early.
    auto sub = section->bloc().listen([&](const SnapshotState &s) {
        if (!s.is(SnapshotStateKind::loading) || !loading.isNull())
            return;
        for (auto *item : section->list()->items())
            if (item->shimmer())
                item->shimmer()->setCurrentTime(SnapshotItem::shimmerPeriodMs * 45 / 100);
        loading = section->grab().toImage();
    });
    auto *tile = section->findChild<QWidget *>(QStringLiteral("snapshot_item_1"));
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    // Loaded alone could still be true with a selection running, so the wait also asks that
    // loading has finished.
    c.waitUntil([&] { return c.app->creatorBloc().state().data.isSnapshotLoaded && !c.app->creatorBloc().state().data.isSnapshotLoading; },
                10s);
    c.settle(300ms);
    // The listener refers to local variables, so it must not outlive this function, and the grabs
    // below must not set it off again.
    sub.cancel();
    const QImage selected = section->grab().toImage();
    auto *del = section->findChild<QWidget *>(QString::fromLatin1(SnapshotSection::deleteModeKey));
    QTest::mouseClick(del, Qt::LeftButton);
    c.settle(100ms);
    const QImage deleting = section->grab().toImage();
    // The same button leaves delete mode again, so the strip is back to normal after the second
    // picture.
    QTest::mouseClick(del, Qt::LeftButton);
    c.settle(100ms);
    if (loading.isNull())
        throw std::runtime_error("no loading state seen");
    // Three pictures of the same widget stacked in one image. With a strip of height h they are
    // drawn at y 0, h and 2h, which fills the sheet exactly as long as the strip keeps its height.
    QImage sheet(selected.width(), selected.height() * 3, QImage::Format_ARGB32);
    sheet.fill(Qt::black);
    QPainter p(&sheet);
    int y = 0;
    for (const QImage &shot : {selected, deleting, loading}) {
        p.drawImage(0, y, shot);
        y += shot.height();
    }
    return sheet;
}

// ---- the module dialog's side-chain popup -------------------------------------

// Slot 1's module (an auxiliary input) placed, slot 5's column feeding bus 1,
// and the popup opened by the dialog's Side Chain button. The editor is
// cleared before and after, as after the two-host screen before it.
QImage moduleSideChainPopup(Context &c)
{
    auto *creatorTab = c.find(QString::fromLatin1(DesktopAppBar::creatorTabKey));
    if (creatorTab)
        QTest::mouseClick(creatorTab, Qt::LeftButton, {}, creatorTab->rect().center());
    auto &creator = c.app->creatorBloc();
    creator.add(CreatorCleared(CreatorClearType::system));
    c.settle(500ms);
    const HostRepositoryPtr host = c.app->deviceManager().hosts().value(0);
    if (!host)
        throw std::runtime_error("no host");
    // Slot 1 is placed before slot 5, whatever order the host lists them in. Both are needed: one
    // module takes the side chain and the other's column feeds it.
    for (int slot : {1, 5})
        for (const auto &m : host->moduleRepositories())
            if (m->slotNumber() == slot) {
                const int paths = int(creator.state().data.paths.size());
                creator.add(CreatorModuleDragAccepted(m, true, std::nullopt, std::nullopt, paths, 0, false));
                // Waits for this very module to turn up in a column instead of counting columns,
                // because placing one can add empty columns as well.
                c.waitUntil(
                    [&] {
                        for (const auto &p : creator.state().data.paths)
                            if (p.moduleRepositories.contains(m))
                                return true;
                        return false;
                    },
                    5s);
                c.settle(300ms);
            }
    const int chained = columnOfSlot(c, 1);
    // Names slot 5's column as the one feeding bus 1. Columns come from columnOfSlot() because
    // placement does not have to follow the order of the drops.
    creator.add(CreatorPathDetailsProccessed(host->url(), std::nullopt, std::nullopt, std::nullopt, 1, columnOfSlot(c, 5), QString()));
    // The bus list counts from 0, so bus 1 is entry 0. The wait is needed since the Side Chain
    // button becomes active when there is a bus with a path feeding it.
    if (!c.waitUntil([&] { return host->hostCreatorData().busses.value(0).pathIndex.has_value(); }, 5s))
        throw std::runtime_error("bus 1 has no feeding path");
    auto *dialog = openPlacedModuleDialog(c, chained);
    c.settle(1000ms);  // the faceplate is read and drawn
    auto *button = c.find<SvgIconButton>(QStringLiteral("module_dialog_sidechain_button"));
    if (!button || !button->isActive())
        throw std::runtime_error("no active Side Chain button");
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    if (!c.waitUntil([&] { return DialogHost::find(c.window, QStringLiteral("side_chain_selection_dialog")) != nullptr; }, 3s))
        throw std::runtime_error("the side-chain popup did not open");
    c.settle(300ms);
    QImage shot = closeOpenDialog(c, "side_chain_selection_dialog", c.grab());
    dialog->close();
    c.settle();
    creator.add(CreatorCleared(CreatorClearType::system));
    c.settle(500ms);
    return shot;
}

// The order is part of the design, as several screens build on what an earlier one left behind.
// The empty Gangs tab comes before the gang is made, the path dialog before its delete view, the
// red panel before its narrow view, and the IP update before its failure. Moving or dropping an
// entry means checking what its neighbours rely on.
std::vector<Screen> allScreens()
{
    return {
        {QStringLiteral("loading.png"), loadingPage},
        {QStringLiteral("manual-host-dialog.png"), manualHostDialog},
        {QStringLiteral("main-creator.png"), creatorWithHost},
        {QStringLiteral("creator-modules.png"), creatorWithModules},
        {QStringLiteral("creator-meter-alert.png"), creatorMeterAlert},
        {QStringLiteral("module-dialog.png"), moduleDialogMono},
        {QStringLiteral("module-dialog-stereo.png"), moduleDialogStereo},
        {QStringLiteral("module-dialog-link.png"), moduleDialogLinkQuestion},
        {QStringLiteral("module-dialog-boards.png"), moduleDialogTwoBoards},
        {QStringLiteral("module-dialog-away.png"), moduleDialogAway},
        {QStringLiteral("module-preset-save.png"), modulePresetSave},
        {QStringLiteral("preset-dialog-selection.png"), presetDialogSelection},
        {QStringLiteral("preset-dialog-stereo.png"), presetDialogStereo},
        {QStringLiteral("preset-paste-dialog.png"), presetPasteDialog},
        {QStringLiteral("main-dashboard.png"), dashboardTab},
        {QStringLiteral("main-dashboard-row-1280.png"), [](Context &c) { return dashboardRow(c, kWindowSize, QStringLiteral("M")); }},
        {QStringLiteral("main-dashboard-row-1600.png"), [](Context &c) { return dashboardRow(c, QSize(1600, 1000), QStringLiteral("L")); }},
        {QStringLiteral("gangs-tab-empty.png"), gangsTabEmpty},
        {QStringLiteral("gangs-tab.png"), gangsTab},
        {QStringLiteral("gang-dialog-edit.png"), gangDialogEdit},
        {QStringLiteral("gang-dialog-add.png"), gangDialogAdd},
        {QStringLiteral("module-dialog-gangs.png"), moduleGangsDialog},
        {QStringLiteral("drawer.png"), drawer},
        {QStringLiteral("closing-dialog.png"), closingDialog},
        {QStringLiteral("log-file-dialog.png"), logFileDialog},
        {QStringLiteral("confirmation-dialog.png"), confirmationDialog},
        {QStringLiteral("changelog-dialog.png"), changelogDialog},
        {QStringLiteral("error-snackbar.png"), errorSnackbar},
        {QStringLiteral("creator-path-dialog.png"), pathDialog},
        {QStringLiteral("creator-path-dialog-delete.png"), pathDialogDelete},
        {QStringLiteral("creator-clear-menu.png"), clearMenu},
        {QStringLiteral("creator-two-hosts.png"), creatorTwoHosts},
        {QStringLiteral("module-sidechain-popup.png"), moduleSideChainPopup},
        {QStringLiteral("library-filtered.png"), libraryFiltered},
        {QStringLiteral("setup-info-open.png"), setupInfoOpen},
        {QStringLiteral("setup-module-away.png"), setupModuleAway},
        {QStringLiteral("setup-red-panel.png"), setupRedPanel},
        {QStringLiteral("setup-red-panel-1024.png"), setupRedPanelNarrow},
        {QStringLiteral("setup-updating-ip.png"), setupUpdatingIp},
        {QStringLiteral("setup-ip-update-failed.png"), setupIpUpdateFailed},
        {QStringLiteral("snapshot-strip.png"), snapshotStrip},
    };
}

// ---- live -------------------------------------------------------------------

// What --live <name> brings up before handing the window to the user.
std::vector<ScreenFn> liveSteps(const QString &name)
{
    // Uses the same functions as the headless run and drops their pictures. An unknown name gives
    // an empty list, which main() takes as the sign to refuse it, so a new live screen needs an
    // entry here and its name in the help texts.
    if (name == QLatin1String("module-dialog"))
        return {loadingPage, manualHostDialog, creatorWithHost, creatorWithModules, [](Context &c) {
                    // Leaves the dialog open for the user, where the headless screens close
                    // theirs; the empty image is there to fit the ScreenFn type.
                    openPlacedModuleDialog(c, twoBoardColumn(c));
                    return QImage();
                }};
    return {};
}

bool isLiveRun(int argc, char **argv)
{
    // Reads argv directly because the platform has to be chosen before QApplication exists, and
    // the command line parser runs after that. Both spellings count, "--live NAME" and
    // "--live=NAME"; 7 is the length of "--live=".
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--live") == 0 || qstrncmp(argv[i], "--live=", 7) == 0)
            return true;
    return false;
}

// ---- set-up -----------------------------------------------------------------

bool isBlank(const QImage &image)
{
    if (image.isNull() || image.width() < 2 || image.height() < 2)
        return true;
    // Compares a grid of every seventh pixel with the top left one. A picture of 1280 by 800 is
    // tested at 183 times 115 points, 21045 instead of about a million. One differing point is
    // enough, while a detail that falls between the grid points is not seen.
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            if (image.pixel(x, y) != first)
                return false;
    return true;
}

void registerFakes(QMainWindow *window, const QString &root, std::shared_ptr<screens::WindowManager> windows)
{
    auto &r = PlatformServices::instance();
    // Cleared first, so none but the fakes below can answer. This has to happen before
    // PlatformUtils::init() and before the app is built, since both take their services from this
    // registry.
    r.clear();
    r.add<ConnectivityService>(QStringLiteral("connectivity"), std::make_shared<screens::WiredConnectivity>());
    r.add<FileDialogService>(QStringLiteral("file_dialogs"),
                             std::make_shared<screens::AnsweringFileDialogs>(root + QStringLiteral("/documents")));
    r.add<DnsSdService>(QStringLiteral("dnssd"), std::make_shared<screens::QuietDnsSd>());
    r.add<PackageInfoProvider>(QStringLiteral("package_info"), std::make_shared<screens::FixedPackageInfo>());
    // Everything the app stores goes below the temporary folder, so a run neither reads nor
    // changes the files of an installed app.
    r.add<DirectoryService>(QStringLiteral("directories"), std::make_shared<screens::FixedDirectories>(root));
    r.add<PreferencesService>(QStringLiteral("preferences"), std::make_shared<MemoryPreferencesService>());
    r.add<WindowManagerService>(QStringLiteral("window_manager"), windows);
    (void)window;
}

template<typename T>
void runToEnd(QCoro::Task<T> task, const Context &c)
{
    bool done = false;
    // The inner coroutine turns the end of the task into a flag that waitUntil() can test. Task
    // and flag are passed as parameters, not captured, because parameters live in the coroutine's
    // own frame while captures belong to the lambda object.
    auto wrap = [](QCoro::Task<T> t, bool &flag) -> QCoro::Task<> {
        co_await t;
        flag = true;
    };
    // Kept in a named variable so the coroutine stays alive during the wait; a temporary would be
    // destroyed at the end of this statement.
    auto running = wrap(std::move(task), done);
    c.waitUntil([&] { return done; }, 5s);
}

// ---- quiet output ------------------------------------------------------------

// The app's console lines (debug and info) and the offscreen platform's
// "propagateSizeHints" notice drown the list of written files; --verbose
// shows them.
bool g_verbose = false;
// The handler that was active before quietMessageHandler(), as returned when that was installed.
// Messages that are let through go to it, so they look the same as without the filter.
QtMessageHandler g_defaultHandler = nullptr;

void quietMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Debug and info lines count as chatter, and among the warnings just this one text. Other
    // warnings and the critical and fatal messages are passed on whether or not --verbose is
    // given.
    const bool chatter = type == QtDebugMsg || type == QtInfoMsg ||
        (type == QtWarningMsg && message == QLatin1String("This plugin does not support propagateSizeHints()"));
    if (g_verbose || !chatter)
        g_defaultHandler(type, context, message);
}

bool hasFlag(int argc, char **argv, const char *flag)
{
    // Exact matches only, by hand and not through the parser, because the message handler needs
    // the answer before QApplication and its parser exist.
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], flag) == 0)
            return true;
    return false;
}

}  // namespace

int main(int argc, char **argv)
{
    g_verbose = hasFlag(argc, argv, "--verbose");
    // Installed before QApplication, so messages from the platform's start-up are filtered as
    // well.
    g_defaultHandler = qInstallMessageHandler(quietMessageHandler);
    if (g_verbose)
        QLoggingCategory::setFilterRules(QStringLiteral("morvi.debug.debug=true"));  // the app's debug lines
    const bool live = isLiveRun(argc, argv);
    // A platform already set in the environment is kept, and a live run takes the normal display.
    // This has to come before QApplication is made, which is when the platform is loaded.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !live)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("MORVI Control"));
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Folder for the PNGs."), QStringLiteral("dir"),
                                 QStringLiteral("docs/screens"));
    parser.addOption(outOption);
    QCommandLineOption liveOption(
        QStringLiteral("live"), QStringLiteral("Open the window on the display at this screen and run until it is closed (module-dialog)."),
        QStringLiteral("screen"));
    parser.addOption(liveOption);
    // The parser is told of the option so it accepts it and lists it in the help; the value itself
    // was read by hasFlag() above.
    parser.addOption(QCommandLineOption(QStringLiteral("verbose"), QStringLiteral("Also print the app's debug lines.")));
    parser.process(app);
    const QString liveName = parser.value(liveOption);
    if (live && liveSteps(liveName).empty()) {
        std::fprintf(stderr, "--live: unknown screen \"%s\" (module-dialog)\n", qPrintable(liveName));
        return 2;
    }
    // Reached when the environment asks for offscreen, since a live run does not set it. The
    // window would be open with nobody able to see or close it.
    if (live && QGuiApplication::platformName() == QLatin1String("offscreen")) {
        std::fprintf(stderr, "--live needs a display; the platform is offscreen\n");
        return 2;
    }
    const QString out = parser.value(outOption);
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(out));
        // Exit codes: 2 when the run could not be set up, 1 when at least one screen failed, 0
        // when all were written.
        return 2;
    }

    // Made before the window and the app, so the folder is removed after both are gone.
    QTemporaryDir temp;
    QDir().mkpath(temp.path() + QStringLiteral("/documents"));
    QMainWindow window;
    window.setObjectName(QStringLiteral("main_window"));
    // One object in two roles: the app gets it as its window manager service, and the context
    // keeps it so that closingDialog() can send a close request.
    auto windows = std::make_shared<screens::WindowManager>(&window);
    registerFakes(&window, temp.path(), windows);

    Context c;
    c.window = &window;
    c.windows = windows.get();
    c.tempDir = temp.path();
    // The app and the simulator do not exist yet at this point; runToEnd() gets by with the event
    // loop alone.
    runToEnd(PlatformUtils::init(), c);
    runToEnd(PackageInfoService::init(), c);
    HiveService::instance().initWithDirectory(temp.path() + QStringLiteral("/support/hive"), registerStoreAdapters);

    morvi::sim::HostConfig config;
    config.address = QHostAddress(kSimAddress);
    config.port = kSimPort;
    config.staticIpPort = HostDataRepositoryWebSocket::staticIpPort;
    config.serialNumber = QStringLiteral("SIM-SCREENS-1");
    config.modules = morvi::sim::defaultModules();
    // Metering is switched on for each module so the meters in the pictures have levels to show.
    for (auto &m : config.modules)
        m.metering = true;
    config.modules[1].portNames[2] = QStringLiteral("auxiliary");  // slot 1 takes a side chain
    morvi::sim::SimHost sim(config);
    if (!sim.start()) {
        std::fprintf(stderr, "simulated host: %s\n", qPrintable(sim.errorString()));
        return 2;
    }
    c.sim = &sim;

    int failures = 0;
    {
        MorviAppOptions options;
        options.lifecycle = std::make_shared<ManualAppLifecycleSource>();
        // Does nothing, so an exit asked for by the app cannot end a headless run before its last
        // picture.
        options.shell.exit = [](int) {};
        if (live)  // "Yes" in the closing dialog ends the live run
            options.shell.exit = [](int code) { QCoreApplication::exit(code); };
        auto root = std::make_unique<MorviApp>(&window, options);
        c.app = root.get();
        // The size is set before the app builds its widgets, so they are laid out for it from the
        // start.
        window.resize(kWindowSize);
        root->build();
        window.show();
        if (live) {
            for (const auto &step : liveSteps(liveName)) {
                try {
                    step(c);
                } catch (const std::exception &e) {
                    std::fprintf(stderr, "--live %s: %s\n", qPrintable(liveName), e.what());
                    ++failures;
                    // Later steps build on earlier ones, so the first failure ends the sequence,
                    // and the event loop below is not entered.
                    break;
                }
            }
            if (failures == 0)
                QApplication::exec();  // until the window is closed
        }
        // A live run gets an empty list here and writes no pictures; it goes straight on to the
        // shutdown.
        for (const auto &screen : live ? std::vector<Screen>{} : allScreens()) {
            QImage image;
            try {
                image = screen.take(c);
            } catch (const std::exception &e) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(screen.file), e.what());
                ++failures;
                // A failed screen does not end the run. The ones after it are still tried, though
                // those that build on it are likely to fail with messages of their own, so the
                // first message printed is the one to look at.
                continue;
            }
            // The main window keeps its size: content scrolls or fits.
            if (window.size() != kWindowSize) {
                std::fprintf(stderr, "%s: the window grew to %dx%d\n", qPrintable(screen.file), window.width(), window.height());
                ++failures;
                // Put back at once, so one screen's wrong size is not counted against the next one
                // too.
                window.resize(kWindowSize);
                continue;
            }
            const QString path = out + QLatin1Char('/') + screen.file;
            if (isBlank(image) || !image.save(path)) {
                std::fprintf(stderr, "%s: blank or not written\n", qPrintable(screen.file));
                ++failures;
                continue;
            }
            // Read back: what was written must decode.
            if (QImage(path).isNull()) {
                std::fprintf(stderr, "%s: does not decode\n", qPrintable(screen.file));
                ++failures;
                continue;
            }
            // Written files go to standard output and failures to standard error, so the list can
            // be used by itself.
            std::printf("%s\n", qPrintable(path));
        }
        // The connections are closed while the app and the simulator are both still running,
        // because closing is a task that needs the event loop and the other end.
        for (const auto &host : root->deviceManager().hosts())
            runToEnd(host->close(), c);
        // The app goes before the simulator, the store and the platform services it uses, which
        // are taken down in the lines below. Resetting those first would leave the app's
        // destructors without them.
        root.reset();
    }
    sim.stopAll();
    for (auto &extra : c.extraSims)
        extra->stopAll();
    HiveService::instance().reset();
    PlatformServices::instance().clear();
    return failures == 0 ? 0 : 1;
}
