/*
 * Runs one simulated host on a loopback address, connects it through a real DeviceManager and
 * waits until four state holders have caught up with it. The holders are built before the host is
 * added, so they have to pick it up while running. Each wait polls a condition up to a time limit
 * instead of sleeping. Teardown goes from consumers back to the source: the holders close first,
 * then the hosts, the manager and last the simulator.
 */
#include "device_manager_fixture.h"
#include "support/sim_timings.h"

#include "feature/creator/application/creator_app_bar_bloc.h"
#include "feature/dashboard/application/dashboard_bloc.h"
#include "feature/panel/application/all_hosts_bloc.h"
#include "feature/panel/application/panel_bloc.h"
#include "libmorvi/infrastructure/websocket/connection_settings.h"
#include "sim/sim_host.h"

#include <gtest/gtest.h>

#include <unistd.h>

using testing_support::waitUntil;

namespace {

class NoChainOrder : public ChainRepository {
public:
    QCoro::Task<QStringList> getChainOrderData() override { co_return QStringList{}; }
    QCoro::Task<void> setChainOrderData(QStringList) override { co_return; }
};

}  // namespace

// A simulated host over loopback, connected through the device manager,
// reaches every app-wide state holder that follows the host list.
TEST(HoldersSim, ConnectedHostReachesPanelLibraryAppBarAndDashboard)
{
    // The init list and the service registry are shared by the whole process, so both are emptied
    // before this test fills them.
    DeviceManager::_hostInitList().clear();
    PlatformServices::instance().clear();
    auto dnsSd = std::make_shared<FakeDnsSd>();
    PlatformServices::instance().add<DnsSdService>(QStringLiteral("FakeDnsSd"), dnsSd);
    const testing_support::SimTimings timings;
    LogCapture log;

    morvi::sim::HostConfig cfg;
    const QString address = QStringLiteral("127.%1.9.2").arg(150 + ::getpid() % 50);
    cfg.address = QHostAddress(address);
    cfg.port = quint16(31000 + (::getpid() % 1000) * 30);
    cfg.staticIpPort = -1;
    cfg.serialNumber = QStringLiteral("SIM-HOLDERS-1");
    cfg.modules = morvi::sim::defaultModules();
    auto sim = std::make_unique<morvi::sim::SimHost>(cfg);
    ASSERT_TRUE(sim->start());

    auto manager = std::make_unique<DeviceManager>(HostRepositoryFactory{}, fastSettings());
    runInit(*manager);
    PanelBloc panel(*manager);
    AllHostsBloc allHosts(*manager);
    CreatorAppBarBloc appBar(*manager);
    DashboardBloc dashboard(*manager, std::make_shared<NoChainOrder>());

    manager->addHost(address, cfg.port);
    ASSERT_TRUE(waitUntil([&] { return manager->hosts().size() == 1; }, 15s)) << log.messages().join("\n").toStdString();
    const auto host = manager->hosts()[0];
    // Modules arrive after the host itself. Without this wait the next one could pass at once by
    // comparing two empty lists.
    ASSERT_TRUE(waitUntil([&] { return !host->moduleRepositories().isEmpty(); }, 15s));

    ASSERT_TRUE(waitUntil([&] { return panel.state().moduleRepositories == host->moduleRepositories(); }, 10s));
    QList<int> slots;
    for (const auto &m : panel.state().moduleRepositories)
        slots << m->slotNumber();
    EXPECT_TRUE(std::is_sorted(slots.begin(), slots.end()));
    ASSERT_TRUE(waitUntil([&] { return allHosts.state().hosts == manager->hosts(); }, 10s));
    EXPECT_EQ(allHosts.state().hosts[0]->serialNumber(), cfg.serialNumber);
    ASSERT_TRUE(waitUntil(
        [&] { return appBar.state().kind() != CreatorAppBarState::Kind::initial && appBar.state().data().hosts.size() == 1; }, 10s));
    EXPECT_EQ(appBar.state().data().hosts[0], host);
    ASSERT_TRUE(waitUntil([&] { return dashboard.state().sequence > 0 && dashboard.runningHandlers() == 0; }, 10s));

    panel.close();
    allHosts.close();
    appBar.close();
    dashboard.close();
    // Walks a copy, so the loop stays valid even if closing a host changes the manager's own list.
    for (const auto &h : QList(manager->hosts()))
        testing_support::runTask(h->close(), 10s);
    manager.reset();
    sim.reset();
    testing_support::spin(30ms);
    PlatformServices::instance().clear();
}
