/*
 * Runs the dashboard end to end in two ways. The first test connects a device manager to a
 * simulated host, places one module and follows data in both directions: meter readings up to the
 * column and a knob drag back down to the module. The second uses scripted hosts and a Hive
 * directory that outlasts the dashboard objects, tearing them down and building them again to see
 * what comes back from storage.
 */
#include "dashboard_fixture.h"
#include "support/sim_timings.h"
#include "device_manager_fixture.h"

#include "core/platform/platform_services.h"
#include "core/services/hive/hive_service.h"
#include "feature/dashboard/application/chain_repository_hive.h"
#include "feature/dashboard/presentation/dashboard_meter.h"
#include "feature/dashboard/presentation/dashboard_module_control.h"
#include "feature/dashboard/presentation/dashboard_path_widget.h"
#include "feature/module/presentation/rive/module_rive_board.h"
#include "feature/widgets/svg_icon_button.h"
#include "libmorvi/infrastructure/websocket/connection_settings.h"
#include "sim/sim_host.h"
#include "sim/sim_module.h"

#include <QtEndian>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using testing_support::spin;
using testing_support::waitUntil;

namespace {

// A simulated host over loopback with a metering channel in slot 1: the
// module placed on "Path 1" is a live column.
TEST(DashboardSim, PlacedModuleIsALiveColumnWithMovingMeterAndWorkingKnob)
{
    DeviceManager::_hostInitList().clear();
    PlatformServices::instance().clear();
    PlatformServices::instance().add<DnsSdService>(QStringLiteral("FakeDnsSd"), std::make_shared<FakeDnsSd>());
    auto preferences = std::make_shared<MemoryPreferencesService>();
    PlatformServices::instance().add<PreferencesService>(QStringLiteral("preferences"), preferences);
    const testing_support::SimTimings timings;
    LogCapture log;

    morvi::sim::HostConfig cfg;
    // Address and port come from the process id, so that test processes running side by side
    // rarely meet. With id 1234 the second octet is 150 + 34 = 184 and the port 36000 + 334 * 30 =
    // 46020; the highest port, 62970, still fits in quint16.
    const QString address = QStringLiteral("127.%1.26.2").arg(150 + ::getpid() % 50);
    cfg.address = QHostAddress(address);
    cfg.port = quint16(36000 + (::getpid() % 900) * 30);
    cfg.staticIpPort = -1;
    cfg.serialNumber = QStringLiteral("SIM-DASH-1");
    cfg.modules = morvi::sim::defaultModules();
    cfg.modules[1].metering = true;
    cfg.modules[1].meteringIntervalMs = 40;
    auto sim = std::make_unique<morvi::sim::SimHost>(cfg);
    ASSERT_TRUE(sim->start());

    auto manager = std::make_unique<DeviceManager>(HostRepositoryFactory{}, fastSettings());
    runInit(*manager);
    auto chain = std::make_shared<MemoryChainRepository>();
    DashboardBloc bloc(*manager, chain);
    ChainPanelSizeCubit size;
    DashboardZoomCubit zoom(std::make_unique<MemoryZoomRepository>());
    DashboardRiveBoardScrollCubit scroll;

    manager->addHost(address, cfg.port);
    ASSERT_TRUE(waitUntil([&] { return manager->hosts().size() == 1; }, 15s)) << log.messages().join("\n").toStdString();
    const auto host = manager->hosts()[0];
    ModuleRepositoryPtr channel;
    // Being listed is not enough: the search repeats until the module in slot 1 also has board
    // data and a metering file.
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const auto &m : host->moduleRepositories())
                if (m->slotNumber() == 1 && m->riveData() && !m->riveData()->isEmpty() && m->meteringRiveFile())
                    channel = m;
            return channel != nullptr;
        },
        15s));

    // The creator publishes its paths after the module is placed.
    Path placed;
    placed.hostPathIndex = host->index();
    placed.pathIndex = 0;
    placed.label = QStringLiteral("Path 1");
    placed.moduleRepositories = {channel};
    manager->creatorPathStream().add({placed});
    ASSERT_TRUE(waitUntil([&] { return bloc.state().titles == QStringList{"Path 1"} && !bloc.runningHandlers(); }, 5s));

    auto container = std::make_unique<DahsboardScrollContainer>(DashboardHolders{&bloc, &size, &zoom, &scroll});
    container->resize(1000, 900);
    container->show();
    ASSERT_TRUE(waitUntil([&] { return container->row()->columns().size() == 1; }, 3s));
    auto *column = container->row()->columns()[0];
    EXPECT_EQ(column->label(), QStringLiteral("Path 1"));
    ASSERT_EQ(column->controls().size(), 1);
    auto *meter = column->meter();
    ASSERT_NE(meter, nullptr);
    ASSERT_TRUE(meter->isValueBound());
    // With no reading yet this is 0. Inside the wait a missing reading falls back to `first`, so
    // it does not pass for movement.
    const double first = meter->value().value_or(0);
    EXPECT_TRUE(waitUntil([&] { return meter->value().value_or(first) != first; }, 3s)) << "the meter did not move";

    // The default gain knob sits at x 160 of the 400 × 200 board.
    auto *board = column->controls()[0]->board();
    ASSERT_TRUE(waitUntil([&] { return board->scene() != nullptr; }, 3s));
    const QRectF art = board->artboardRect();
    // Scales the knob's board position to the size drawn: 160 of 400 is 0.4 of the width, so an
    // artboard drawn 200 wide has it 80 from its left edge.
    const QPointF knob(art.left() + art.width() * 160 / 400, art.top() + art.height() / 2);
    ASSERT_TRUE(board->hitTest(knob).has_value());
    auto *simModule = sim->module(1);
    // Counts the SetSetting commands that have reached the simulated module. The test compares
    // this with the count before the drag, so earlier ones do not matter.
    auto setSettings = [&] {
        int n = 0;
        for (const auto &c : simModule->commands(1002))
            if (c.method.level == 5 && c.method.index == 2)
                ++n;
        return n;
    };
    const int before = setSettings();
    sendMouse(board, QEvent::MouseButtonPress, knob);
    QPointF at = knob;
    for (int i = 0; i < 4; ++i) {
        at += QPointF(0, -4);
        sendMouse(board, QEvent::MouseMove, at);
        spin(25ms);
    }
    sendMouse(board, QEvent::MouseButtonRelease, at);
    EXPECT_TRUE(waitUntil([&] { return setSettings() > before; }, 3s)) << "no SetSetting reached the module";

    // The container goes first because it was given pointers to the bloc and the cubits. Hosts are
    // closed while the manager and the simulated host still exist.
    container.reset();
    bloc.close();
    zoom.close();
    size.close();
    scroll.close();
    for (const auto &h : QList(manager->hosts()))
        testing_support::runTask(h->close(), 10s);
    manager.reset();
    sim.reset();
    spin(30ms);
    PlatformServices::instance().clear();
}

// Reorder, zoom and size survive a quit straight after; a corrupt order
// loses only the order.
class DashboardRestartTest : public DashboardScreenTest {
protected:
    // Does not call the base version: start() builds the holders, so that they can be built again
    // within one test. The preferences must be registered before that.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        HiveService::instance().reset();
        HiveService::instance().initWithDirectory(dir.path() + QStringLiteral("/hive"), {});
        PlatformServices::instance().add<PreferencesService>(QStringLiteral("preferences"), preferences);
    }
    void TearDown() override
    {
        stop();
        HiveService::instance().reset();
        PlatformServices::instance().clear();
    }
    void start()
    {
        sizeHolder = std::make_unique<ChainPanelSizeCubit>();
        zoom = std::make_unique<DashboardZoomCubit>(std::make_unique<DashboardZoomRepositoryHive>());
        bloc = std::make_unique<DashboardBloc>(*hosts.manager, std::make_shared<ChainRepositoryHive>());
        spin(20ms);
    }
    // Quit at once: nothing waited for.
    void stop()
    {
        // The container goes before the objects it points to. The null checks let stop() run twice
        // in a row or before start(), as when a restart or TearDown follows an earlier stop().
        container.reset();
        if (bloc)
            bloc->close();
        if (zoom)
            zoom->close();
        if (sizeHolder)
            sizeHolder->close();
        bloc.reset();
        zoom.reset();
        sizeHolder.reset();
    }
    // Reopens the same directory, so zoom and order have to come back from its files. The
    // preferences object stays registered, so the size comes back from memory.
    void restartOnTheSameDirectory()
    {
        stop();
        HiveService::instance().reset();
        HiveService::instance().initWithDirectory(dir.path() + QStringLiteral("/hive"), {});
        start();
    }
    QList<Path> paths() { return {dashboardPath(0, 0, "A", {m1}), dashboardPath(0, 1, "B", {m2}), dashboardPath(0, 2, "C", {m3})}; }
    std::shared_ptr<FakeModuleRepository> m1 = faceplateModule(1, 1), m2 = faceplateModule(2, 2), m3 = faceplateModule(3, 3);
    QTemporaryDir dir;
};

TEST_F(DashboardRestartTest, ReorderZoomAndSizeAreKeptAndACorruptOrderIsLogged)
{
    start();
    publish(paths());
    auto &view = show(QSize(1400, 900));
    ASSERT_TRUE(waitUntil([&] { return view.row()->columns().size() == 3; }, 2s));
    auto *handle = view.row()->columns()[0]->labelBar()->handle();
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(10, 10));
    // The pointer ends 786 px (2 * 343 + 100) right of where it started, far enough to carry A
    // past B and C, which gives B, C, A.
    QTest::mouseMove(handle, QPoint(10 + 2 * 343 + 100, 10));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(10 + 2 * 343 + 100, 10));
    ASSERT_TRUE(waitUntil([&] { return bloc->state().titles == QStringList{"B", "C", "A"}; }, 2s));
    // The columns may follow the new order later than the bloc; until A is the third column, index
    // 2 could give another path's zoom button.
    ASSERT_TRUE(waitUntil([&] { return view.row()->columns().size() == 3 && view.row()->columns()[2]->label() == "A"; }, 2s));
    auto *button = view.row()->columns()[2]->labelBar()->zoomButton();
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    ASSERT_TRUE(waitUntil([&] { return zoom->state() == QStringList{"A"}; }, 1s));
    sizeHolder->emit(DashboardPathSize::l);
    ASSERT_TRUE(waitUntil(
        [&] {
            return PlatformServices::instance().require<PreferencesService>().getString(DashboardSizeRepositorySharedPrefs::key) ==
                DashboardPathSizes::name(DashboardPathSize::l);
        },
        2s));

    restartOnTheSameDirectory();
    // The paths arrive as A, B, C again, so the order B, C, A checked below can come only from
    // storage.
    publish(paths());
    ASSERT_TRUE(waitUntil([&] { return zoom->state() == QStringList{"A"}; }, 2s));
    EXPECT_EQ(bloc->state().titles, (QStringList{"B", "C", "A"}));
    ASSERT_TRUE(waitUntil([&] { return sizeHolder->state() == DashboardPathSize::l; }, 2s));

    // A text where the order's list belongs.
    stop();
    // The dashboard is stopped before this, so no running bloc can write a proper list over the
    // text.
    HiveService::instance().openBox(ChainRepositoryHive::boxName)->put(ChainRepositoryHive::key, morvi::box::Value("B,C,A"));
    // Drops earlier messages, so the error found below belongs to this restart.
    log.clear();
    restartOnTheSameDirectory();
    publish(paths());
    EXPECT_EQ(bloc->state().titles, (QStringList{"A", "B", "C"}));
    EXPECT_TRUE(log.messages(LogLevel::error)
                    .contains(QStringLiteral("ChainRepositoryHive.getChainOrderData: Chain order list is not of expected type.")))
        << log.messages().join("\n").toStdString();
    // Zoom has its own box and the size its own service, so the bad order leaves both as they
    // were.
    ASSERT_TRUE(waitUntil([&] { return zoom->state() == QStringList{"A"}; }, 2s));
    EXPECT_EQ(sizeHolder->state(), DashboardPathSize::l);
}

}  // namespace
