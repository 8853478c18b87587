/*
 * Exercises the application root as a whole: which state holders it makes and when, the way from
 * loading page to tabs, the reaction to lifecycle changes, and the saving of the window size. The
 * tests change the fixture's options before start(), then steer the running root through fakes for
 * lifecycle, windows and preferences. Results arrive through the event loop, so they are mostly
 * awaited with a time limit. The lifecycle test replaces the fake hosts with a simulated one on a
 * loopback address.
 */
#include "shell_fixture.h"
#include "support/sim_timings.h"

#include "feature/base/presentation/base_main_body.h"
#include "feature/base/presentation/client_tab_controller.h"
#include "feature/creator/application/creator_grid_size_cubit.h"
#include "feature/creator/application/creator_module_drag_bloc.h"
#include "feature/dashboard/application/dashboard_rive_board_scroll_cubit.h"
#include "feature/device_manager/device_manager_initialization_bloc.h"
#include "libmorvi/infrastructure/websocket/connection_settings.h"
#include "sim/sim_host.h"

#include <QApplication>
#include <QStackedWidget>
#include <QStyle>

#include <unistd.h>

using namespace std::chrono_literals;
using testing_support::spin;
using testing_support::waitUntil;

namespace {

TEST_F(ShellTest, RootMakesItsMembersOnceAndTheLazyHoldersOnFirstRequest)
{
    start();
    EXPECT_EQ(app->clientTabController().index(), 0);
    EXPECT_EQ(ClientTabController::length, 2);
    ASSERT_NE(app->baseBloc(), nullptr);
    // Addresses are compared here and in the next lines, so the checks prove that it is one shared
    // object and not merely an equal one.
    EXPECT_EQ(&app->baseBloc()->deviceManager(), &app->deviceManager());
    EXPECT_EQ(&providers().baseBloc(), app->baseBloc());
    EXPECT_EQ(&providers().deviceManager(), &app->deviceManager());
    EXPECT_EQ(&providers().deviceManagerInitializationBloc(), &app->devicManagerInitBloc());
    // Only the holders made at once exist before a screen asks.
    EXPECT_EQ(providers().created(), (QStringList{"DashboardZoomCubit", "ChainPanelSizeCubit", "SetupHostsBloc"}))
        << providers().created().join(',').toStdString();
    // This request leaves no entry in created(): the second list below grows from three names to
    // six, by just the three holders asked for after this line.
    EXPECT_EQ(&providers().panelBloc(), &app->panelBloc());
    auto *drag = &providers().creatorModuleDragBloc();
    auto *grid = &providers().creatorGridSizeCubit();
    auto *scroll = &providers().dashboardRiveBoardScrollCubit();
    // A second request must give the pointer from the first; a new object each time would lose the
    // state that screens share.
    EXPECT_EQ(drag, &providers().creatorModuleDragBloc());
    EXPECT_EQ(grid, &providers().creatorGridSizeCubit());
    EXPECT_EQ(scroll, &providers().dashboardRiveBoardScrollCubit());
    EXPECT_EQ(providers().created(),
              (QStringList{"DashboardZoomCubit", "ChainPanelSizeCubit", "SetupHostsBloc", "CreatorModuleDragBloc", "CreatorGridSizeCubit",
                           "DashboardRiveBoardScrollCubit"}));
    // The base state holder got the empty log file name at once.
    ASSERT_TRUE(waitUntil([&] { return app->baseBloc()->state().logFileName.isEmpty(); }, 1s));
    // A default-constructed QLocale reports the application-wide default, so this checks a global
    // setting and not one of the window.
    EXPECT_EQ(QLocale().name(), QStringLiteral("en_US"));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor::fromRgba(0xFF061011));
    EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
}

TEST_F(ShellTest, InitialisationEndIsKeptForTheMainBody)
{
    start();
    ASSERT_TRUE(waitUntil([&] { return app->deviceManagerInit().isCompleted(); }, 5s));
    EXPECT_FALSE(app->deviceManagerInit().hasFailed());
    // The loading page may still be waiting for its precache and delay.
    ASSERT_TRUE(waitUntil([&] { return baseView() != nullptr; }, 5s));
    auto &view = *baseView();
    // The base view may be created after initialisation has already ended. Reaching the tabs all
    // the same shows that a view that comes late still learns of the end.
    ASSERT_TRUE(waitUntil([&] { return view.mainBody()->isShowingTabs(); }, 2s));
}

TEST_F(ShellTest, LifecycleStoresOnPauseAndReconnectsOnlyAfterPause)
{
    // A real host against the simulator over loopback.
    options.hostFactory = {};
    const testing_support::SimTimings timings;
    morvi::sim::HostConfig cfg;
    // The second number comes from the process id, so that test runs side by side rarely share an
    // address. It lies between 150 and 199: process 12345 gives 12345 % 50 = 45 and so
    // 127.195.9.3.
    const QString address = QStringLiteral("127.%1.9.3").arg(150 + ::getpid() % 50);
    cfg.address = QHostAddress(address);
    // Ports go in steps of 20 from 31000 up to 50980, which fits in 16 bits. Process 12345 gives
    // 345 * 20 + 31000 = 37900.
    cfg.port = quint16(31000 + (::getpid() % 1000) * 20);
    cfg.staticIpPort = -1;
    cfg.serialNumber = QStringLiteral("SIM-SHELL-1");
    cfg.modules = morvi::sim::defaultModules();
    auto sim = std::make_unique<morvi::sim::SimHost>(cfg);
    ASSERT_TRUE(sim->start());
    start();
    auto &manager = app->deviceManager();
    manager.addHost(address, cfg.port);
    ASSERT_TRUE(waitUntil([&] { return manager.hosts().size() == 1; }, 15s));
    // Read while the host is connected, because the list is empty later on when this URL is
    // compared with the stored one.
    const QString url = manager.hosts()[0]->deviceUrl();
    // Opens the box and reads it afresh on each call, so that every comparison sees what is stored
    // at that moment.
    auto hostBox = [] {
        QStringList out;
        for (const auto &v : HiveService::instance().openBox(QStringLiteral("hostBox"))->values())
            out << v.toText();
        return out;
    };

    lifecycle->set(AppLifecycleState::paused);
    ASSERT_TRUE(waitUntil([&] { return app->lastLifecycleState() == AppLifecycleState::paused; }, 1s));
    EXPECT_EQ(hostBox(), QStringList{url});

    // The host goes away while paused; an inactive step and a resume bring nothing back.
    testing_support::runTask(manager.hosts()[0]->close(), 10s);
    ASSERT_TRUE(waitUntil([&] { return manager.hosts().isEmpty(); }, 5s));
    // The inactive step makes the state just before the resume "inactive" and not "paused". That
    // is the difference to the second round below, where resumed follows paused directly and the
    // host is brought back.
    lifecycle->set(AppLifecycleState::inactive);
    lifecycle->set(AppLifecycleState::resumed);
    ASSERT_TRUE(waitUntil([&] { return app->lastLifecycleState() == AppLifecycleState::resumed; }, 1s));
    // No re-initialisation ran: it would have taken the stored host out of the
    // box. (Counting hosts here would race the reconnect tick, which brings a
    // dropped host back as soon as a connection is quick enough.)
    spin(300ms);
    EXPECT_EQ(hostBox(), QStringList{url});

    // Paused, then resumed: the stored host reconnects.
    lifecycle->set(AppLifecycleState::paused);
    lifecycle->set(AppLifecycleState::resumed);
    EXPECT_TRUE(waitUntil([&] { return manager.hosts().size() == 1; }, 15s));
    for (const auto &h : manager.hosts())
        testing_support::runTask(h->close(), 10s);
    // The root goes first, so that it is not left running against a simulator that has vanished.
    // The short spin lets events that are still queued run out.
    app.reset();
    sim.reset();
    spin(30ms);
}

TEST_F(ShellTest, QtApplicationStatesMapOntoTheLifecycle)
{
    struct Case {
        Qt::ApplicationState qt;
        AppLifecycleState state;
    };
    // Suspended and hidden both count as paused, so four Qt states map onto three of ours.
    for (const auto &c :
         {Case{Qt::ApplicationSuspended, AppLifecycleState::paused}, Case{Qt::ApplicationHidden, AppLifecycleState::paused},
          Case{Qt::ApplicationInactive, AppLifecycleState::inactive}, Case{Qt::ApplicationActive, AppLifecycleState::resumed}}) {
        SCOPED_TRACE(int(c.qt));
        EXPECT_EQ(QtAppLifecycleSource::fromQt(c.qt), c.state);
    }
}

TEST_F(ShellTest, EveryResizePassWritesTheGeometryAndReportsTheSize)
{
    auto &view = startToBaseView({1280, 800});
    (void)view;
    auto &drag = providers().creatorModuleDragBloc();
    // The starting size must have arrived before the passes begin, or a late report of it could
    // mix with the first one.
    ASSERT_TRUE(waitUntil([&] { return drag.state().mainWindowSize() == QSizeF(1280, 800); }, 2s));
    // The steps change the width alone, the height alone, both, and the height alone again,
    // starting from 1280 x 800.
    const QList<QSize> passes{{1300, 800}, {1300, 850}, {1310, 860}, {1310, 870}};
    for (const QSize size : passes) {
        // Packs the size into one readable number: 1300 x 800 is shown as 13000800.
        SCOPED_TRACE(size.width() * 10000 + size.height());
        // Writes are counted because the value alone proves nothing: the first pass keeps the
        // height at 800, so an unwritten height would look the same as one written again.
        const int before = fakes.preferences->writes.count(QStringLiteral("windowHeight"));
        fakes.windows->currentSize = size;
        window->resize(size);
        ASSERT_TRUE(waitUntil([&] { return fakes.preferences->writes.count(QStringLiteral("windowHeight")) > before; }, 2s));
        EXPECT_EQ(fakes.preferences->getDouble(QStringLiteral("windowHeight")), size.height());
        // The width has no wait of its own, so this relies on it being stored by the time the
        // height is.
        EXPECT_EQ(fakes.preferences->getDouble(QStringLiteral("windowWidth")), size.width());
        // Height-only changes are reported too.
        ASSERT_TRUE(waitUntil([&] { return drag.state().mainWindowSize() == QSizeF(size); }, 2s));
    }
}

// The precache and the delay, each finishing first.
TEST_F(ShellTest, LoadingPageWaitsForThePrecacheAndTheDelay)
{
    for (const bool precacheFirst : {true, false}) {
        SCOPED_TRACE(precacheFirst);
        // The lambda below holds a copy, and completing this object has to release the task that
        // waits on the copy, so the two share one state.
        morvi::Completer<> precache;
        // A coroutine lambda reaches its captures through the lambda object, which must therefore
        // outlive the waiting task. Storing it in the options keeps it alive.
        options.shell.precache = [precache]() -> QCoro::Task<> { co_await precache; };
        // Long beside the spins below, so that a loaded machine cannot let
        // the delay run out early.
        options.shell.loadingDelay = 600ms;
        start();
        auto *loading = find<LoadingPage>(LoadingPage::objectKey);
        ASSERT_NE(loading, nullptr);
        EXPECT_EQ(LoadingPage::logoSize({1280, 800}), QSize(429, 267));
        EXPECT_EQ(LoadingPage::logoSize({499, 800}), QSize(86, 53));
        QElapsedTimer clock;
        clock.start();
        if (precacheFirst) {
            spin(20ms);
            precache.complete();
            spin(60ms);
            EXPECT_EQ(baseView(), nullptr);  // the delay is still running
            ASSERT_TRUE(waitUntil([&] { return baseView() != nullptr; }, 2s));
            // The clock starts only after start() has returned, when part of the 600 ms may
            // already have passed. The bound is 10 ms lower to allow for that.
            EXPECT_GE(clock.elapsed(), 590);
        } else {
            spin(700ms);
            EXPECT_EQ(baseView(), nullptr);  // the delay is over, the icons are not
            precache.complete();
            ASSERT_TRUE(waitUntil([&] { return baseView() != nullptr; }, 2s));
        }
        // The root holds a plain pointer to the window, so it has to go first. It must also be
        // gone before the next round, since start() replaces the window before it makes a new
        // root.
        app.reset();
        window.reset();
    }
}

TEST_F(ShellTest, TabSwitchKeepsTheCreatorTab)
{
    auto &view = startToBaseView();
    ASSERT_TRUE(waitUntil([&] { return view.mainBody()->isShowingTabs(); }, 2s));
    auto *creator = view.mainBody()->creatorTab();
    auto *tabs = view.mainBody()->tabs();
    app->clientTabController().animateTo(1);
    // Checked without any waiting, so the index has to change within animateTo() itself.
    EXPECT_EQ(tabs->currentIndex(), 1);
    app->clientTabController().animateTo(0);
    EXPECT_EQ(tabs->currentIndex(), 0);
    // The same pointer after going there and back proves that the tab was kept and not built anew,
    // which would drop what it holds.
    EXPECT_EQ(view.mainBody()->creatorTab(), creator);
    EXPECT_EQ(tabs->widget(0), creator);
}

}  // namespace
