/*
 * Runs a DeviceManager with real host repositories against a simulated device in the same process,
 * over loopback sockets. A test starts a SimHost, sets its faults, builds a manager and runs its
 * init, then brings the host in through the fake DNS-SD service or addHost. Results arrive through
 * the event loop, so they are awaited with waitUntil before they are checked. The settings must be
 * changed before the manager is built, since they are handed to its constructor.
 */
#include "device_manager_fixture.h"

#include "async/dispatcher.h"
#include "feature/host/application/repository/host_repository_online.h"
#include "libmorvi/infrastructure/websocket/connection_settings.h"
#include "sim/sim_host.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>

using testing_support::waitUntil;

namespace {

// A real host repository against the simulator over loopback, through the queue.
class DeviceManagerSimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The init list and the services are static and outlive a test, so whatever an earlier one
        // left there is removed first.
        DeviceManager::_hostInitList().clear();
        PlatformServices::instance().clear();
        PlatformServices::instance().add<DnsSdService>(QStringLiteral("FakeDnsSd"), dnsSd);
        // Creates the connection settings, which the tests then alter through the arrow operator.
        // With a single attempt per host, a failure reaches the manager quickly.
        auto &s = settings.connection.emplace();
        s.attempts = 1;
        s.readyTimeout = 1500ms;
        s.retryPause = 10ms;
        s.closeTimeout = 500ms;
    }
    void TearDown() override
    {
        // Hosts point into their manager, so they are closed while it still exists. The loop goes
        // over a copy, which stays as it is if closing a host changes the manager's own list.
        if (manager)
            for (const auto &h : QList(manager->hosts()))
                testing_support::runTask(h->close(), 10s);
        manager.reset();
        sim.reset();
        // Lets the event loop deal with what the teardown left queued before the services go.
        testing_support::spin(30ms);
        PlatformServices::instance().clear();
    }

    // A simulated host's settings at 127.<this process>.<net>.<last>, with
    // the usual modules when it has a serial number.
    static morvi::sim::HostConfig hostConfig(int net, int last, const QString &serialNumber = {})
    {
        morvi::sim::HostConfig cfg;
        // Process ids that differ modulo 50 give separate addresses, so parallel test runs keep
        // apart. With process id 1234 the second octet is 150 + 34 = 184 and the port is 30000 +
        // 234 * 30 = 37020. The highest possible port is 59970, still within 16 bits.
        cfg.address = QHostAddress(QStringLiteral("127.%1.%2.%3").arg(150 + ::getpid() % 50).arg(net).arg(last));
        cfg.port = quint16(30000 + (::getpid() % 1000) * 30);
        cfg.staticIpPort = -1;
        if (!serialNumber.isEmpty()) {
            cfg.serialNumber = serialNumber;
            cfg.modules = morvi::sim::defaultModules();
        }
        return cfg;
    }

    // A manager of real hosts that counts each host it makes (one per attempt).
    std::unique_ptr<DeviceManager> countingManager(int &attempts) const
    {
        // The count is held by reference, so the caller's variable has to live as long as the
        // manager makes hosts. The real factory is fetched once and kept in the lambda.
        return std::make_unique<DeviceManager>(
            [&attempts, online = HostRepositoryOnline::factory()](const HostRepositoryArgs &args) {
                ++attempts;
                return online(args);
            },
            settings);
    }

    // The manager's timings, its hosts' connection timings among them.
    DeviceManagerSettings settings = fastSettings();
    std::shared_ptr<FakeDnsSd> dnsSd = std::make_shared<FakeDnsSd>();
    std::unique_ptr<morvi::sim::SimHost> sim;
    std::unique_ptr<DeviceManager> manager;
    LogCapture log;
};

TEST_F(DeviceManagerSimTest, DiscoveredSimulatedHostConnectsThroughTheQueue)
{
    const morvi::sim::HostConfig cfg = hostConfig(7, 2, QStringLiteral("SIM-DM-1"));
    const QString address = cfg.address.toString();
    sim = std::make_unique<morvi::sim::SimHost>(cfg);
    ASSERT_TRUE(sim->start());

    // With an empty factory the manager makes real hosts of its own.
    manager = std::make_unique<DeviceManager>(HostRepositoryFactory{}, settings);
    std::vector<Prompt> prompts;
    // Subscribed before init, so that the first prompt cannot be missed.
    auto sub = manager->promptRepository().promptStream().listen([&](const Prompt &p) { prompts.push_back(p); });
    runInit(*manager);
    dnsSd->publish({service(cfg.serialNumber, cfg.port, {address})});
    ASSERT_TRUE(waitUntil([&] { return manager->hosts().size() == 1; }, 15s)) << log.messages().join("\n").toStdString();
    const auto host = manager->hosts()[0];
    EXPECT_EQ(host->serialNumber(), cfg.serialNumber);
    EXPECT_EQ(host->index(), 0);
    const QString url = QStringLiteral("ws://%1:%2/v0").arg(address).arg(cfg.port);
    EXPECT_EQ(host->deviceUrl(), url);
    // The prompt need not have arrived when the host is listed, so it gets a wait of its own.
    ASSERT_TRUE(waitUntil([&] { return !prompts.empty(); }, 2s));
    EXPECT_EQ(prompts[0], (Prompt{QStringLiteral("Successfully connected to ") + url + QLatin1Char('.'), PromptType::success}));
    EXPECT_TRUE(manager->unconnectableHosts().isEmpty());
    EXPECT_TRUE(manager->isSerialNumberPresentInTheList(cfg.serialNumber));
    ASSERT_TRUE(waitUntil([&] { return !manager->moduleRepositories().isEmpty(); }, 10s));
}

// The hosts and modules a manager made point into it: when it goes it
// closes them, a host still starting and its starting modules among them.
TEST_F(DeviceManagerSimTest, AManagerThatGoesClosesItsHostsAndTheirStartingModules)
{
    const morvi::sim::HostConfig cfg = hostConfig(9, 2, QStringLiteral("SIM-DM-3"));
    const QString address = cfg.address.toString();
    sim = std::make_unique<morvi::sim::SimHost>(cfg);
    ASSERT_TRUE(sim->start());
    // Modules that do not answer hold the host in its starting state, which is the state the
    // manager has to be destroyed in.
    for (auto *m : sim->modules())
        m->faults().silent = true;
    // Longer than the waits below, so it is the manager's end that closes the connections and not
    // a request timing out.
    settings.connection->requestTimeout = 60s;

    manager = std::make_unique<DeviceManager>(HostRepositoryFactory{}, settings);
    runInit(*manager);
    manager->addHost(address, cfg.port);
    // The host waits for its modules before it is listed.
    const auto modules = sim->modules();
    // Guards the call of first() below, which needs a list that is not empty.
    ASSERT_FALSE(modules.isEmpty());
    // A connection seen by the simulated module proves that the module is starting; destroying the
    // manager earlier would leave that path untested.
    ASSERT_TRUE(waitUntil([&] { return !modules.first()->connections().isEmpty(); }, 15s)) << log.messages().join("\n").toStdString();
    EXPECT_TRUE(manager->hosts().isEmpty());

    manager.reset();
    // Judged from the simulator's side, since the manager can no longer be asked. The modules
    // belong to sim, which is still there.
    EXPECT_TRUE(waitUntil(
        [&] {
            for (auto *m : modules)
                if (!m->connections().isEmpty())
                    return false;
            return sim->connections().isEmpty();
        },
        10s));
}

// A host that drops while its init reads the slots is not listed dead: it
// counts as a failed connection and the reconnection lists it live.
TEST_F(DeviceManagerSimTest, HostDroppedDuringInitIsRetriedNotListedClosed)
{
    const morvi::sim::HostConfig cfg = hostConfig(8, 2, QStringLiteral("SIM-DM-2"));
    const QString address = cfg.address.toString();
    sim = std::make_unique<morvi::sim::SimHost>(cfg);
    ASSERT_TRUE(sim->start());
    // The fault is not taken back before the reconnection, so the later wait succeeds only if it
    // does not hit that connection as well.
    sim->faults().closeOn.insert(morvi::sim::slotONo(3));

    manager = std::make_unique<DeviceManager>(HostRepositoryFactory{}, settings);
    runInit(*manager);
    manager->addHost(address, cfg.port);
    // Waiting for this line shows that the drop took place. Without it, the live host at the end
    // could as well come from a first connection that went through.
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("closed while initializing")); }, 15s))
        << log.messages().join("\n").toStdString();
    EXPECT_TRUE(manager->hosts().isEmpty());
    EXPECT_TRUE(manager->knownHosts().contains(DeviceUrl(address, cfg.port)));

    ASSERT_TRUE(waitUntil([&] { return manager->hosts().size() == 1; }, 15s)) << log.messages().join("\n").toStdString();
    // The cast gives access to the real host's state and fails if the manager made a host of
    // another class.
    const auto host = std::dynamic_pointer_cast<HostRepositoryOnline>(manager->hosts()[0]);
    ASSERT_TRUE(host);
    EXPECT_FALSE(host->isClosed());
    EXPECT_TRUE(manager->unconnectableHosts().isEmpty());
}

// A host that times out is not kept for reconnection; one that refuses is.
// The real host repository, against a peer that never answers the handshake.
TEST_F(DeviceManagerSimTest, ATimedOutHostIsNotKeptForReconnection)
{
    // The first case has to sit out this time, so it is kept short.
    settings.connection->readyTimeout = 300ms;
    const struct {
        const char *name;
        bool hold;  // accept TCP, never answer the handshake; else refuse
        bool kept;
    } cases[] = {{"handshake never answered", true, false}, {"connection refused", false, true}};
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own last octet, so nothing left from the previous address can count
        // for this one.
        const morvi::sim::HostConfig cfg = hostConfig(9, 2 + n++);
        const QString address = cfg.address.toString();
        sim = std::make_unique<morvi::sim::SimHost>(cfg);
        ASSERT_TRUE(sim->start());
        // Held handshakes accept the connection and then stay silent until readyTimeout, while
        // refusing fails the connection at once. Both reach the failure callback, and only the
        // refused address stays in knownHosts.
        if (c.hold)
            sim->setHoldHandshakes(true);
        else
            sim->setRefusing(true);
        manager = std::make_unique<DeviceManager>(HostRepositoryFactory{}, settings);
        runInit(*manager);
        bool failed = false;
        manager->addHost(address, cfg.port, std::nullopt, {}, [&](std::exception_ptr) { failed = true; });
        ASSERT_TRUE(waitUntil([&] { return failed; }, 10s)) << log.messages().join("\n").toStdString();
        EXPECT_EQ(manager->knownHosts().contains(DeviceUrl(address, cfg.port)), c.kept);
        EXPECT_FALSE(manager->unconnectableHosts().isEmpty());
        // The manager goes before the simulator, and both before the next case, so that no retry
        // runs on into it.
        manager.reset();
        sim.reset();
        testing_support::spin(30ms);
    }
}

// A device that answered and then failed is told once per episode, naming it
// and what failed; an address nobody answers on is not told.
TEST_F(DeviceManagerSimTest, AHostThatFailsAfterConnectingIsToldOnce)
{
    // In the first case a request goes unanswered, and its failure comes only when this time is
    // over.
    settings.connection->requestTimeout = 500ms;
    const struct {
        const char *name;
        std::function<void(morvi::sim::SimHost &)> fault;
        bool told;
        bool kept;
    } cases[] = {
        {"one request never answered", [](morvi::sim::SimHost &s) { s.faults().dropNext = 1; }, true, false},
        {"closed after every handshake", [](morvi::sim::SimHost &s) { s.faults().closeAfterHandshake = true; }, true, true},
        {"connection refused", [](morvi::sim::SimHost &s) { s.setRefusing(true); }, false, true},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const morvi::sim::HostConfig cfg = hostConfig(10, 2 + n++);
        const QString address = cfg.address.toString();
        sim = std::make_unique<morvi::sim::SimHost>(cfg);
        ASSERT_TRUE(sim->start());
        c.fault(*sim);
        int attempts = 0;
        manager = countingManager(attempts);
        QList<Prompt> prompts;
        auto sub = manager->promptRepository().promptStream().listen([&](const Prompt &p) { prompts << p; });
        runInit(*manager);
        int failures = 0;
        manager->addHost(address, cfg.port, std::nullopt, {}, [&](std::exception_ptr) { ++failures; });
        ASSERT_TRUE(waitUntil([&] { return failures >= 1; }, 10s)) << log.messages().join("\n").toStdString();
        const DeviceUrl url(address, cfg.port);
        EXPECT_EQ(manager->knownHosts().contains(url), c.kept);
        // A kept host is retried: the retries tell nothing more, and its
        // failure is logged once.
        if (c.kept)
            ASSERT_TRUE(waitUntil([&] { return attempts >= 4; }, 10s));
        const QString failed = QStringLiteral("DeviceManager._enqueueHostInitialization failed for ") + address;
        bool turned = false;
        // Gives work that is already queued a turn, so a prompt still on its way is counted below.
        morvi::post([&] { turned = true; });
        ASSERT_TRUE(waitUntil([&] { return turned; }, 2s));
        if (c.told) {
            ASSERT_EQ(prompts.size(), 1);
            EXPECT_TRUE(prompts[0].message.startsWith(QStringLiteral("Unable to connect to ") + url.url() + QStringLiteral(": ")))
                << prompts[0].message.toStdString();
            EXPECT_EQ(prompts[0].type, PromptType::error);
            EXPECT_EQ(log.messages(LogLevel::error).filter(QStringLiteral("DeviceManager.onHostInitFailed: Unable to connect to ")).size(), 1);
        } else {
            EXPECT_TRUE(prompts.isEmpty());
        }
        // Holds for the refused address as well: it gets its one line in the log even though the
        // user is not prompted.
        EXPECT_EQ(log.messages(LogLevel::error).filter(failed).size(), 1);
        // The listener writes to a list local to this case, so it is cancelled before that list
        // goes.
        sub.cancel();
        manager.reset();
        sim.reset();
        testing_support::spin(30ms);
        // The filter for the onHostInitFailed line names no address, so lines from an earlier case
        // would be counted again.
        log.records.clear();
    }
}

// An address that keeps failing is told once per episode: its first failure,
// again when it fails another way, and again after it has connected. The
// retries in between, and the connection's own attempts, write nothing.
TEST_F(DeviceManagerSimTest, AnAddressThatKeepsFailingIsToldOncePerEpisode)
{
    // These are the tries within one host's connection. The local attempts below counts hosts
    // made, so one step of it can cover three tries.
    settings.connection->attempts = 3;  // as the app has it
    settings.connection->readyTimeout = 1000ms;
    const morvi::sim::HostConfig cfg = hostConfig(11, 2, QStringLiteral("SIM-DM-11"));
    const QString address = cfg.address.toString();
    const QString hostUrl = DeviceUrl(address, cfg.port).url();
    sim = std::make_unique<morvi::sim::SimHost>(cfg);
    ASSERT_TRUE(sim->start());
    // Started and then set to refuse, so the address is known but nobody listens on it. That also
    // leaves the port free for the server used further down.
    ASSERT_TRUE(sim->setRefusing(true));
    int attempts = 0;
    manager = countingManager(attempts);
    runInit(*manager);
    // Lines about this address (the module slots' lines name their own ports).
    const auto lines = [&] {
        QStringList out;
        for (const auto &r : log.records)
            if (r.message.contains(hostUrl) || r.message.contains(address + QLatin1Char(':') + QString::number(cfg.port)))
                out << logLevelName(r.level) + QStringLiteral(": ") + r.message;
        return out;
    };
    const QString connectFailed = QStringLiteral("error: HostRepositoryOnline - init(): connectionRepository failed for ") + hostUrl;
    const QString managerFailed = QStringLiteral("error: DeviceManager._enqueueHostInitialization failed for ") + address;
    const auto count = [&](const QString &start) { return lines().filter(start).size(); };
    // Enough retries seen after the first failure, and their failures handled.
    const auto retried = [&](int more) {
        // Counted from where the number stands now: with 4 attempts so far and 3 more asked for,
        // it waits for the seventh. The posted turn then lets failures already queued be handled.
        const int until = attempts + more;
        ASSERT_TRUE(waitUntil([&] { return attempts >= until; }, 20s)) << lines().join("\n").toStdString();
        bool turned = false;
        morvi::post([&] { turned = true; });
        ASSERT_TRUE(waitUntil([&] { return turned; }, 2s));
    };

    manager->addHost(address, cfg.port);
    retried(4);
    {
        SCOPED_TRACE("refused, retried");
        const QStringList told = lines();
        const QStringList starts{QStringLiteral("debug: HostRepositoryOnline - init(): Initializing connectionRepository for ") + hostUrl,
                                 connectFailed, managerFailed};
        // Four hosts were made but only three lines may exist, which shows that the retries are
        // silent. The size is asserted first because the loop indexes told by the expected lines.
        ASSERT_EQ(told.size(), starts.size()) << told.join("\n").toStdString();
        for (int i = 0; i < starts.size(); ++i)
            EXPECT_TRUE(told[i].startsWith(starts[i])) << told[i].toStdString();
    }

    {
        SCOPED_TRACE("another way: each connection ends at once");
        // Takes over the port of the refusing simulator. The connection is now accepted and then
        // reset, so the address fails in a different way than before.
        QTcpServer hangUp;
        ASSERT_TRUE(hangUp.listen(cfg.address, cfg.port));
        QObject::connect(&hangUp, &QTcpServer::newConnection, &hangUp, [&] {
            while (auto *socket = hangUp.nextPendingConnection()) {
                socket->abort();
                // Deleted later, as the code is still inside a handler of the server that owns the
                // socket.
                socket->deleteLater();
            }
        });
        const int before = count(connectFailed);
        retried(3);
        EXPECT_EQ(count(connectFailed), before + 1) << lines().join("\n").toStdString();
        // One line for the refusal and one for the new kind of failure.
        EXPECT_EQ(count(managerFailed), 2) << lines().join("\n").toStdString();
        // Frees the port, which the simulator needs again in the next step.
        hangUp.close();
    }

    {
        SCOPED_TRACE("connected, then refused again");
        ASSERT_TRUE(sim->setRefusing(false));
        ASSERT_TRUE(waitUntil([&] { return manager->hosts().size() == 1; }, 20s)) << lines().join("\n").toStdString();
        const int before = count(connectFailed);
        // New connections are refused before the existing ones are cut, so the host cannot come
        // straight back and stay in the list.
        ASSERT_TRUE(sim->setRefusing(true));
        sim->abortConnections();
        ASSERT_TRUE(waitUntil([&] { return manager->hosts().isEmpty(); }, 20s));
        retried(4);
        EXPECT_EQ(count(connectFailed), before + 1) << lines().join("\n").toStdString();
        // The successful connection ended the episode, so the same refusal as at the start is told
        // again and makes the third line.
        EXPECT_EQ(count(managerFailed), 3) << lines().join("\n").toStdString();
    }
}

}  // namespace
