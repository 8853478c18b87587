/*
 * Drives a real DeviceManager with fake hosts and a fake DNS-SD service, then checks which hosts
 * become connected, unconnectable or known and what is logged or prompted. A test picks a mode per
 * "address:port" in the farm before the attempt it should affect, then feeds the manager through
 * addHost() or publish(). Results arrive on the event loop, so waitUntil() polls for them and
 * spin() gives unwanted work time to show up. The static _hostInitList() and the PlatformServices
 * singleton outlive a test and are therefore reset around it. Three tests near the end use
 * DiscoveryServiceNsd or AsyncMethodQueue directly, without a manager.
 */
#include "device_manager_fixture.h"
#include "fakes/fake_module_repository.h"

#include "core/services/hive/hive_service.h"
#include "feature/device_manager/device_manager_initialization_bloc.h"
#include "feature/device_manager/discovery_service.h"

#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using testing_support::spin;
using testing_support::waitUntil;

namespace {

// Takes the completer by value so that the suspended coroutine owns its copy; a reference could
// dangle while it waits. The queue test relies on copies sharing one state: completing the
// original resumes the waiter.
QCoro::Task<void> waitFor(morvi::Completer<void> gate)
{
    co_await gate;
}

// An exception_ptr cannot be inspected in place, so it is rethrown and the matching handler gives
// the answer. The pointer must not be null, because std::rethrow_exception has undefined behaviour
// then. Types derived from HostInstanceDuplicatedException count as a match too.
bool holdsDuplicate(const std::exception_ptr &e)
{
    try {
        std::rethrow_exception(e);
    } catch (const HostInstanceDuplicatedException &) {
        return true;
    } catch (...) {
        return false;
    }
}

class DeviceManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The list is static, so entries left by an earlier manager would still be there for this
        // one.
        DeviceManager::_hostInitList().clear();
        dnsSd = std::make_shared<FakeDnsSd>();
        PlatformServices::instance().clear();
        // The registry and the fixture share one fake, which lets a test publish services and
        // count starts after the manager has picked it up. It must be registered before the
        // manager is initialized.
        PlatformServices::instance().add<DnsSdService>(QStringLiteral("FakeDnsSd"), dnsSd);
    }
    void TearDown() override
    {
        // The manager goes first, while the services and the farm it works with still exist. The
        // list is cleared last, so that whatever the manager leaves in it is gone as well.
        manager.reset();
        PlatformServices::instance().clear();
        DeviceManager::_hostInitList().clear();
    }
    // Builds the manager without initializing it, so a test can subscribe to streams or read the
    // state before runInit(). A second call destroys the previous manager and leaves earlier
    // references to it dangling.
    DeviceManager &make(DeviceManagerSettings settings = fastSettings())
    {
        manager = std::make_unique<DeviceManager>(farm.factory(), settings);
        return *manager;
    }
    DeviceManager &started(DeviceManagerSettings settings = fastSettings())
    {
        auto &m = make(settings);
        runInit(m);
        return m;
    }
    // Compares the complete ordered list, so an extra host or a wrong order fails just as a
    // missing host does. Keys read "address:port", with IPv6 addresses in brackets. On a timeout
    // it returns false, hence the ASSERT_TRUE around its calls.
    bool connected(const QStringList &keys)
    {
        return waitUntil([&] { return hostKeys(manager->hosts()) == keys; }, 5s);
    }

    LogCapture log;
    HostFarm farm;
    std::shared_ptr<FakeDnsSd> dnsSd;
    // Declared last and so destroyed first, ahead of the farm whose factory it was built with.
    std::unique_ptr<DeviceManager> manager;
};

// The port also selects the path through the test. 65000 % 10 is 0, so the service counts as a
// host and is announced twice; 65001 % 10 is 1, so a single announcement must bring the warning
// and no host may be made.
struct DiscoveryWarningCase {
    const char *name;
    int port;
    FakeHost::Mode mode;
    bool waitConnected;  // announce again only after the host joined
    const char *warning;
};

class DeviceManagerDiscoveryWarning : public DeviceManagerTest, public ::testing::WithParamInterface<DiscoveryWarningCase> {};

TEST_P(DeviceManagerDiscoveryWarning, WarnsOnce)
{
    const auto &c = GetParam();
    const QString warning = QString::fromUtf8(c.warning);
    farm.modes[QStringLiteral("127.0.0.2:%1").arg(c.port)] = c.mode;
    started();
    const auto list = std::vector<DnsSdServiceInfo>{service(QStringLiteral("SN1"), c.port, {QStringLiteral("127.0.0.2")})};
    dnsSd->publish(list);
    if (c.port % 10 == 0) {
        // The second announcement has to meet a host that already exists, so the first must have
        // produced one before the list is published again.
        ASSERT_TRUE(waitUntil([&] { return farm.made.size() == 1; }, 2s));
        // A held host does not join the list until it is released, so waiting for it here would
        // time out.
        if (c.waitConnected) {
            ASSERT_TRUE(connected({QStringLiteral("127.0.0.2:65000")}));
        }
        dnsSd->publish(list);
    }
    ASSERT_TRUE(waitUntil([&] { return log.messages(LogLevel::warning).contains(warning); }, 2s))
        << log.messages().join("\n").toStdString();
    // The repeated announcement must not create a second host beside the first.
    EXPECT_LE(farm.made.size(), 1);
    if (c.port % 10 != 0) {
        EXPECT_TRUE(farm.made.isEmpty());
    }
    // Opens the gate of each host, so that a held init is not left waiting when the fixture is
    // torn down.
    for (auto &h : farm.made)
        h->release.complete();
}

// The expected texts are compared as whole messages, including the function name and the L number
// in them. A change to either in the manager's logging has to be repeated here.
INSTANTIATE_TEST_SUITE_P(
    Discovery, DeviceManagerDiscoveryWarning,
    ::testing::Values(
        DiscoveryWarningCase{"module_port", 65001, FakeHost::Mode::succeed, false,
                             "DeviceManager._onDiscover(L502): Discovered service is not a host: ws://127.0.0.2:65001/v0."},
        DiscoveryWarningCase{"again_while_connecting", 65000, FakeHost::Mode::hold, false,
                             "DeviceManager._onDiscover(L519): Host already exists or is initializing: ws://127.0.0.2:65000/v0."},
        DiscoveryWarningCase{"again_after_connecting", 65000, FakeHost::Mode::succeed, true,
                             "DeviceManager._onDiscover(L519): Host already exists or is initializing: ws://127.0.0.2:65000/v0."}),
    [](const auto &info) { return std::string(info.param.name); });

// The hold mode keeps the first attempt pending, so the second call finds the same address and
// port in use. Its onComplete has run by the time addHost() returns: the count is checked without
// a turn of the event loop.
TEST_F(DeviceManagerTest, AddHostWhileConnectingWarnsAndCompletesAtOnce)
{
    farm.modes[QStringLiteral("127.0.0.2:65000")] = FakeHost::Mode::hold;
    auto &m = started();
    int completes = 0;
    int errors = 0;
    m.addHost(
        QStringLiteral("127.0.0.2"), 65000, std::nullopt, [&] { ++completes; }, [&](std::exception_ptr) { ++errors; });
    m.addHost(
        QStringLiteral("127.0.0.2"), 65000, std::nullopt, [&] { ++completes; }, [&](std::exception_ptr) { ++errors; });
    EXPECT_EQ(completes, 1);
    EXPECT_TRUE(log.messages(LogLevel::warning)
                    .contains(QStringLiteral("DeviceManager.addHost: Host is already connecting or connected: 127.0.0.2:65000.")));
    // Releasing the host once init has been entered makes sure that a pending attempt is what gets
    // finished.
    ASSERT_TRUE(waitUntil([&] { return farm.made.size() == 1 && farm.made[0]->initCalls == 1; }, 2s));
    farm.made[0]->release.complete();
    ASSERT_TRUE(connected({QStringLiteral("127.0.0.2:65000")}));
    // Neither a success nor a failure runs onComplete.
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(errors, 0);
}

TEST_F(DeviceManagerTest, RefusedHostIsUnconnectableKnownClosedAndRetried)
{
    // A refusal proves that the address was reached, and the test expects such a host to be kept
    // as known and tried again by the reconnect timer.
    farm.modes[QStringLiteral("127.0.0.3:65000")] = FakeHost::Mode::refuse;
    auto &m = started();
    std::vector<QList<HostIdentity>> lists;
    auto sub = m.unconnectableHostsStream().listen([&](const QList<HostIdentity> &l) { lists.push_back(l); });
    int errors = 0;
    m.addHost(QStringLiteral("127.0.0.3"), 65000, QStringLiteral("SN3"), {}, [&](std::exception_ptr) { ++errors; });
    // Four attempts are the caller's own plus at least three retries, enough to show that the
    // retries repeat neither the callback, the list nor the log entry.
    ASSERT_TRUE(waitUntil([&] { return farm.count(QStringLiteral("127.0.0.3:65000")) >= 4; }, 5s));
    ASSERT_TRUE(waitUntil([&] { return !lists.empty(); }, 2s));
    EXPECT_EQ(errors, 1);  // the caller hears of its own attempt only
    EXPECT_EQ(m.unconnectableHosts(), QList<HostIdentity>{HostIdentity(QStringLiteral("127.0.0.3"), QStringLiteral("SN3"))});
    // The retries change nothing: the list went out once, the failure was logged once.
    EXPECT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists.back(), m.unconnectableHosts());
    EXPECT_EQ(log.messages(LogLevel::error)
                  .filter(QStringLiteral("DeviceManager._enqueueHostInitialization failed for 127.0.0.3:65000"))
                  .size(),
              1);
    EXPECT_EQ(log.messages(LogLevel::error).size(), 1) << log.messages(LogLevel::error).join("\n").toStdString();
    EXPECT_TRUE(m.knownHosts().contains(DeviceUrl(QStringLiteral("127.0.0.3"), 65000)));
    EXPECT_TRUE(m.hosts().isEmpty());
    // Every failed attempt's host is closed, not left with its connection open.
    ASSERT_TRUE(waitUntil(
        [&] {
            // The newest host is left out because its attempt may still be running. With four
            // hosts made, indexes 0 to 2 must each have been closed exactly once. The size is read
            // afresh on each poll, since the retries go on adding hosts.
            for (int i = 0; i + 1 < farm.made.size(); ++i)
                if (farm.made[i]->closeCalls != 1)
                    return false;
            return true;
        },
        2s));
    EXPECT_TRUE(log.contains(QStringLiteral("DeviceManager._enqueueHostInitialization failed for 127.0.0.3:65000 (serial: SN3). Error: "),
                             LogLevel::error));
}

// Uses the default settings, not the fast ones. The delay doubles from 2 s, so failure 5 gives 32
// s; failure 6 would give 64 s and is held at 60 s. The case of 1000 failures checks that the
// doubling does not overflow on a long outage.
TEST_F(DeviceManagerTest, RetryDelayGrowsToItsLimit)
{
    DeviceManagerSettings s;
    const std::vector<std::pair<int, std::chrono::milliseconds>> cases = {{1, 2s},  {2, 4s},  {3, 8s},  {4, 16s},
                                                                          {5, 32s}, {6, 60s}, {7, 60s}, {1000, 60s}};
    for (const auto &[failures, delay] : cases)
        EXPECT_EQ(s.retryDelay(failures), delay) << failures;
}

// Unlike a refusal, a timeout leaves the address out of knownHosts(), so the reconnect timer has
// nothing to retry and the farm still counts one host after the wait.
TEST_F(DeviceManagerTest, TimedOutHostIsNotKnown)
{
    farm.modes[QStringLiteral("127.0.0.4:65000")] = FakeHost::Mode::timeout;
    auto &m = started();
    m.addHost(QStringLiteral("127.0.0.4"), 65000);
    ASSERT_TRUE(waitUntil([&] { return !m.unconnectableHosts().isEmpty(); }, 2s));
    EXPECT_TRUE(m.knownHosts().isEmpty());
    EXPECT_TRUE(m.connectingHosts().isEmpty());
    spin(100ms);
    EXPECT_EQ(farm.made.size(), 1);
}

// A typed name that does not resolve fails once: the caller hears of it,
// and the reconnect timer does not try it again every two seconds. A name
// that connected before stays known through a later lookup failure.
TEST_F(DeviceManagerTest, ANameThatDoesNotResolveIsNotKeptForReconnection)
{
    const QString name = QStringLiteral("no-such-host.example");
    farm.modes[name + QStringLiteral(":65000")] = FakeHost::Mode::unresolved;
    auto &m = started();
    int errors = 0;
    m.addHost(name, 65000, std::nullopt, {}, [&](std::exception_ptr) { ++errors; });
    ASSERT_TRUE(waitUntil([&] { return errors == 1; }, 2s));
    EXPECT_EQ(m.unconnectableHosts(), QList<HostIdentity>{HostIdentity(name, QString())});
    EXPECT_TRUE(m.knownHosts().isEmpty());
    EXPECT_TRUE(m.disconnecteddHosts().isEmpty());
    spin(100ms);  // five reconnect ticks
    EXPECT_EQ(farm.made.size(), 1);

    const QString known = QStringLiteral("studio-host.example");
    // The lambda returns null on a timeout and the ASSERT follows outside it, because gtest's
    // fatal assertions need a function returning void.
    auto *host = [&] {
        m.addHost(known, 65000);
        return waitUntil([&] { return m.hosts().size() == 1; }, 2s) ? m.hosts()[0].get() : nullptr;
    }();
    ASSERT_NE(host, nullptr);
    // The mode changes before the connection drops, so that the first reconnect attempt already
    // meets the failed lookup. Three attempts are then the one that connected and two lookups that
    // failed.
    farm.modes[known + QStringLiteral(":65000")] = FakeHost::Mode::unresolved;
    farm.last(known + QStringLiteral(":65000"))->dropConnection();
    ASSERT_TRUE(waitUntil([&] { return farm.count(known + QStringLiteral(":65000")) >= 3; }, 5s));
    EXPECT_TRUE(m.knownHosts().contains(DeviceUrl(known, 65000)));
}

TEST_F(DeviceManagerTest, SuccessPromptsClearsIdentityAndSortsNumerically)
{
    farm.modes[QStringLiteral("127.0.0.2:65000")] = FakeHost::Mode::refuse;
    auto &m = started();
    std::vector<Prompt> prompts;
    auto sub = m.promptRepository().promptStream().listen([&](const Prompt &p) { prompts.push_back(p); });
    m.addHost(QStringLiteral("127.0.0.10"), 65000);
    m.addHost(QStringLiteral("127.0.0.2"), 65000);
    // Waits until .2 has really failed once; otherwise the change of mode below could let its
    // first attempt succeed and nothing would be there to clear.
    ASSERT_TRUE(waitUntil([&] { return !m.unconnectableHosts().isEmpty(); }, 2s));
    farm.modes[QStringLiteral("127.0.0.2:65000")] = FakeHost::Mode::succeed;  // comes back on a retry
    ASSERT_TRUE(connected({QStringLiteral("127.0.0.2:65000"), QStringLiteral("127.0.0.10:65000")}));
    EXPECT_EQ(m.hosts()[0]->index(), 0);
    EXPECT_EQ(m.hosts()[1]->index(), 1);
    EXPECT_TRUE(m.unconnectableHosts().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return prompts.size() == 2; }, 2s));
    EXPECT_EQ(prompts[0], (Prompt{QStringLiteral("Successfully connected to ws://127.0.0.10:65000/v0."), PromptType::success}));
    EXPECT_EQ(prompts[1], (Prompt{QStringLiteral("Successfully connected to ws://127.0.0.2:65000/v0."), PromptType::success}));
}

TEST_F(DeviceManagerTest, DuplicateSerialIsUnconnectableButTheConnectedHostIsNot)
{
    farm.serials[QStringLiteral("127.0.0.5:65000")] = QStringLiteral("SAME");
    farm.serials[QStringLiteral("127.0.0.6:65000")] = QStringLiteral("SAME");
    auto &m = started();
    m.addHost(QStringLiteral("127.0.0.5"), 65000);
    ASSERT_TRUE(connected({QStringLiteral("127.0.0.5:65000")}));
    int errors = 0;
    // Adds 1 for the expected exception and 100 for another one, so a total of 1 proves both the
    // type and the single call. Two duplicates would give 2, a wrong type 100.
    m.addHost(QStringLiteral("127.0.0.6"), 65000, QStringLiteral("SAME"), {},
              [&](std::exception_ptr e) { errors += holdsDuplicate(e) ? 1 : 100; });
    ASSERT_TRUE(waitUntil([&] { return errors > 0; }, 2s));
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(hostKeys(m.hosts()), QStringList{QStringLiteral("127.0.0.5:65000")});
    ASSERT_EQ(m.unconnectableHosts().size(), 1);
    EXPECT_EQ(m.unconnectableHosts()[0].address, QStringLiteral("127.0.0.6"));
    // Both hosts report the serial SAME, so an entry that matched by serial alone would mark the
    // connected host as unconnectable too.
    for (const auto &id : m.unconnectableHosts())
        EXPECT_FALSE(id.matches(QStringLiteral("127.0.0.5"), QStringLiteral("SAME")));
    EXPECT_TRUE(m.knownHosts().contains(DeviceUrl(QStringLiteral("127.0.0.6"), 65000)));
    // The rejected address stays known and is tried again, which brings its count to two.
    ASSERT_TRUE(waitUntil([&] { return farm.count(QStringLiteral("127.0.0.6:65000")) >= 2; }, 2s));
}

// Two hosts share one address, so losing the one on port 65010 must leave the one on 65000 in
// place. The loss comes from dropConnection(), and the list is checked right after it without
// waiting.
TEST_F(DeviceManagerTest, RemoveHostMatchesAddressAndPort)
{
    auto &m = started();
    m.addHost(QStringLiteral("127.0.0.7"), 65000);
    m.addHost(QStringLiteral("127.0.0.7"), 65010);
    ASSERT_TRUE(connected({QStringLiteral("127.0.0.7:65000"), QStringLiteral("127.0.0.7:65010")}));
    farm.modes[QStringLiteral("127.0.0.7:65010")] = FakeHost::Mode::hold;  // reconnecting stays pending
    farm.last(QStringLiteral("127.0.0.7:65010"))->dropConnection();
    EXPECT_EQ(hostKeys(m.hosts()), QStringList{QStringLiteral("127.0.0.7:65000")});
    EXPECT_EQ(m.hosts()[0]->index(), 0);
    // Still known: the reconnect timer tries it again.
    ASSERT_TRUE(waitUntil([&] { return farm.count(QStringLiteral("127.0.0.7:65010")) == 2; }, 2s));
    for (auto &h : farm.made)
        h->release.complete();
}

// No host was added, so the address is not found. With the last argument true, a second warning
// follows and discovery is stopped and started once more.
TEST_F(DeviceManagerTest, RemoveHostForIpChangeWarnsTwiceAndRestartsDiscovery)
{
    auto &m = started();
    // Initialization has already started discovery, so the restart is measured against this count
    // and not against zero.
    const int starts = dnsSd->starts;
    m.removeHost(QStringLiteral("127.0.0.99"), 65000, true);
    // The first warning is the beginning of the second. The lookup compares whole messages, so
    // each of the two has to be present by itself.
    EXPECT_TRUE(
        log.messages(LogLevel::warning).contains(QStringLiteral("DeviceManager.removeHost: host not found for address 127.0.0.99.")));
    EXPECT_TRUE(
        log.messages(LogLevel::warning)
            .contains(QStringLiteral("DeviceManager.removeHost: host not found for address 127.0.0.99. Removing from unconnectable hosts. "
                                     "127.0.0.99 (for IP change).")));
    ASSERT_TRUE(waitUntil([&] { return dnsSd->starts == starts + 1; }, 2s));
    EXPECT_EQ(dnsSd->stops, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("DeviceManager.restartDiscovery() called."), LogLevel::info));
}

// A failing DNS-SD start is logged, yet initialization finishes, one empty host list goes out and
// the bloc's state turns from true to false. The subscription has to exist before runInit(), or
// that one list could be missed.
TEST_F(DeviceManagerTest, OneEmptyHostListAfterStartEvenWithoutDnsSdDaemon)
{
    dnsSd->failStart = true;
    auto &m = make(fastSettings());
    DeviceManagerInitializationBloc bloc(m);
    EXPECT_TRUE(bloc.state());
    std::vector<QList<HostRepositoryPtr>> lists;
    auto sub = m.hostRepositoriesStream().listen([&](const QList<HostRepositoryPtr> &l) { lists.push_back(l); });
    runInit(m);
    EXPECT_FALSE(m.isInitializing());
    // Leaves time for a second list to arrive, which would break the count of one.
    spin(150ms);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_TRUE(lists[0].isEmpty());
    EXPECT_FALSE(bloc.state());
    EXPECT_TRUE(log.contains(QStringLiteral("DeviceManager.startDiscovery() error: avahi: Daemon not running"), LogLevel::error));
    EXPECT_TRUE(log.contains(QStringLiteral("DeviceManager.init() error: avahi: Daemon not running"), LogLevel::error));
    // The reconnect timer runs all the same.
    farm.modes[QStringLiteral("127.0.0.8:65000")] = FakeHost::Mode::refuse;
    m.addHost(QStringLiteral("127.0.0.8"), 65000);
    ASSERT_TRUE(waitUntil([&] { return farm.count(QStringLiteral("127.0.0.8:65000")) >= 2; }, 2s));
    bloc.close();
}

TEST_F(DeviceManagerTest, DiscoveredServicesByAddressKind)
{
    auto &m = started();
    // A has a link-local address first and is reached through its IPv4 address instead; B shows
    // that an IPv6 address gets brackets. C has port 0 and D has no address, so neither produces a
    // host and the farm ends with two.
    dnsSd->publish({
        service(QStringLiteral("A"), 65000, {QStringLiteral("fe80::1%eth0"), QStringLiteral("127.0.0.20")}),
        service(QStringLiteral("B"), 65020, {QStringLiteral("::1")}),
        service(QStringLiteral("C"), 0, {QStringLiteral("127.0.0.21")}),
        service(QStringLiteral("D"), 65030, {}),
    });
    ASSERT_TRUE(connected({QStringLiteral("127.0.0.20:65000"), QStringLiteral("[::1]:65020")}));
    spin(50ms);
    EXPECT_EQ(farm.made.size(), 2);
    // The serial comes from the connected host, not from the announced service name "A".
    EXPECT_EQ(m.hosts()[0]->serialNumber(), QStringLiteral("SN-127.0.0.20:65000"));
    EXPECT_TRUE(DeviceManager::_hostInitList().isEmpty());
}

// storeState() saves the three connected hosts in the box. After two connections drop, reInit()
// empties the box at once and adds the saved hosts again, skipping the one still connected. That
// makes 2 + 2 + 1 attempts, the five hosts counted at the end.
TEST_F(DeviceManagerTest, PauseAndResumeThroughHostBox)
{
    QTemporaryDir dir;
    HiveService::instance().initWithDirectory(dir.path(), {});
    auto settings = fastSettings();
    settings.reconnectInterval = 1h;  // only the resume brings hosts back here
    auto &m = started(settings);
    const QStringList keys = {QStringLiteral("127.0.0.11:65000"), QStringLiteral("127.0.0.13:65000"), QStringLiteral("[::1]:65040")};
    m.addHost(QStringLiteral("127.0.0.13"), 65000);
    m.addHost(QStringLiteral("[::1]"), 65040);
    m.addHost(QStringLiteral("127.0.0.11"), 65000);
    ASSERT_TRUE(connected(keys));
    m.storeState();
    EXPECT_EQ(HiveService::instance().openBox(QStringLiteral("hostBox"))->length(), 3u);
    farm.last(QStringLiteral("127.0.0.11:65000"))->dropConnection();
    farm.last(QStringLiteral("[::1]:65040"))->dropConnection();
    ASSERT_EQ(hostKeys(m.hosts()), QStringList{QStringLiteral("127.0.0.13:65000")});
    m.reInit();
    EXPECT_TRUE(HiveService::instance().openBox(QStringLiteral("hostBox"))->isEmpty());
    ASSERT_TRUE(connected(keys));
    EXPECT_EQ(farm.count(QStringLiteral("127.0.0.11:65000")), 2);
    EXPECT_EQ(farm.count(QStringLiteral("[::1]:65040")), 2);  // brackets kept
    EXPECT_EQ(farm.count(QStringLiteral("127.0.0.13:65000")), 1);  // still connected: left out
    EXPECT_EQ(farm.made.size(), 5);
    // The singleton was pointed at dir, which is deleted when the test returns, so it is reset
    // beforehand.
    HiveService::instance().reset();
}

// Two of the three modules share serial number 1. The second sits in slot 4 but originates from
// slot 3 and is unlinked, so it is listed as "SN1-4" and not merged with "SN1".
TEST_F(DeviceManagerTest, ModuleListFollowsHostsWithSerialNumbers)
{
    auto &m = started();
    std::vector<QStringList> serials;
    auto sub = m.moduleSerialNumbersStream().listen([&](const QStringList &l) { serials.push_back(l); });
    m.addHost(QStringLiteral("127.0.0.12"), 65000);
    ASSERT_TRUE(connected({QStringLiteral("127.0.0.12:65000")}));
    auto first = FakeModuleRepository::make(1, 3);
    auto second = FakeModuleRepository::make(1, 4);
    second->m_originalSlot = 3;
    second->m_previousStereo = true;  // unlinked: its second slot counts apart
    auto other = FakeModuleRepository::make(2, 5);
    farm.made[0]->setModules({first, second, other});
    ASSERT_TRUE(waitUntil([&] { return m.moduleRepositories().size() == 3; }, 2s));
    EXPECT_EQ(m.moduleSerialNumbers(), (QStringList{QStringLiteral("SN1"), QStringLiteral("SN1-4"), QStringLiteral("SN2")}));
    ASSERT_TRUE(waitUntil([&] { return !serials.empty() && serials.back().size() == 3; }, 2s));
}

// The manager is made but not initialized: both channels have to pass values on without init()
// having run.
TEST_F(DeviceManagerTest, SnapshotsAndCreatorPathsPassThrough)
{
    auto &m = make();
    std::vector<Snapshot> snaps;
    std::vector<QList<Path>> paths;
    auto s1 = m.snapshotNotifier().snapshotStream().listen([&](const Snapshot &s) { snaps.push_back(s); });
    auto s2 = m.creatorPathStream().listen([&](const QList<Path> &p) { paths.push_back(p); });
    Snapshot snap;
    snap.id = QStringLiteral("Evening");
    m.snapshotNotifier().addSnapshot(snap);
    Path p;
    p.label = QStringLiteral("Vox");
    m.updateCreatorPaths({p});
    ASSERT_TRUE(waitUntil([&] { return snaps.size() == 1 && paths.size() == 1; }, 1s));
    EXPECT_EQ(snaps[0], snap);
    ASSERT_EQ(paths[0].size(), 1);
    EXPECT_EQ(paths[0][0].label, QStringLiteral("Vox"));
}

TEST_F(DeviceManagerTest, ABurstOfDiscoveriesIsReportedInOrderOverSeveralTurns)
{
    // Each report costs 1 ms (a connection starting), far more than one turn
    // may take for forty; a second list published meanwhile comes after it.
    QStringList reported;
    int reportedWhenTimerFired = -1;
    DiscoveryServiceNsd discovery(
        [&](const QString &address, int port, const QString &name) {
            // The zero timer is queued by the first report and fires when the event loop next gets
            // a turn. The count it sees is what was reported before the loop ran again, so a value
            // from 1 to 39 proves that the backlog was split up. It stays at -1 if the timer never
            // fires.
            if (reported.isEmpty())
                QTimer::singleShot(0, [&] { reportedWhenTimerFired = static_cast<int>(reported.size()); });
            // Blocks on purpose. Spinning the event loop here would let the timer fire inside the
            // report and spoil the measurement.
            const auto until = std::chrono::steady_clock::now() + 1ms;
            while (std::chrono::steady_clock::now() < until) {
            }
            reported << QStringLiteral("%1 %2:%3").arg(name, address).arg(port);
        },
        dnsSd.get());
    testing_support::runTask(discovery.initialize(), 2s);
    std::vector<DnsSdServiceInfo> burst;
    QStringList expected;
    for (int i = 0; i < 40; ++i) {
        const QString address = QStringLiteral("127.0.1.%1").arg(i + 1);
        burst.push_back(service(QStringLiteral("S%1").arg(i), 65000, {address}));
        expected << QStringLiteral("S%1 %2:65000").arg(i).arg(address);
    }
    // Has no address to report, so it is missing from the expected list and must not hold up the
    // list published after it.
    burst.push_back(service(QStringLiteral("unresolved"), 65000, {}));
    dnsSd->publish(burst);
    dnsSd->publish({service(QStringLiteral("later"), 65010, {QStringLiteral("127.0.2.1")})});
    expected << QStringLiteral("later 127.0.2.1:65010");
    ASSERT_TRUE(waitUntil([&] { return reported.size() == expected.size(); }, 5s));
    spin(20ms);
    EXPECT_EQ(reported, expected);
    EXPECT_GT(reportedWhenTimerFired, 0);
    EXPECT_LT(reportedWhenTimerFired, 40);
}

TEST_F(DeviceManagerTest, DisposedDiscoveryReportsNoMoreOfItsBacklog)
{
    int reported = 0;
    DiscoveryServiceNsd discovery(
        [&](const QString &, int, const QString &) {
            const auto until = std::chrono::steady_clock::now() + 1ms;
            while (std::chrono::steady_clock::now() < until) {
            }
            ++reported;
        },
        dnsSd.get());
    testing_support::runTask(discovery.initialize(), 2s);
    std::vector<DnsSdServiceInfo> burst;
    for (int i = 0; i < 40; ++i)
        burst.push_back(service(QStringLiteral("S%1").arg(i), 65000, {QStringLiteral("127.0.1.%1").arg(i + 1)}));
    dnsSd->publish(burst);
    // Disposal has to fall in the middle of the backlog, after the first report and before the
    // fortieth.
    ASSERT_TRUE(waitUntil([&] { return reported > 0; }, 2s));
    testing_support::runTask(discovery.dispose(), 2s);
    const int atDispose = reported;
    spin(50ms);
    // Fewer than 40 shows that some backlog was left to drop; without that, the unchanged count
    // below would prove nothing.
    EXPECT_LT(atDispose, 40);
    EXPECT_EQ(reported, atDispose);
}

TEST_F(DeviceManagerTest, AFarmFoundAtOnceIsConnectedInTheOrderFound)
{
    auto &m = started();
    std::vector<DnsSdServiceInfo> farmList;
    QStringList keys;
    for (int i = 0; i < 60; ++i) {
        const QString address = QStringLiteral("127.0.%1.%2").arg(3 + i / 20).arg(i % 20 + 1);
        farmList.push_back(service(QStringLiteral("F%1").arg(i), 65000, {address}));
        keys << address + QStringLiteral(":65000");
    }
    dnsSd->publish(farmList);
    ASSERT_TRUE(connected(keys));
    QStringList madeOrder;
    for (const auto &h : farm.made)
        madeOrder << h->address() + QLatin1Char(':') + QString::number(h->port());
    EXPECT_EQ(madeOrder, keys);
    EXPECT_EQ(m.hosts().size(), 60);
    // The static list may empty a little later than the last host appears, so it is polled.
    EXPECT_TRUE(waitUntil([] { return DeviceManager::_hostInitList().isEmpty(); }, 2s));
}

TEST_F(DeviceManagerTest, QueueRunsInArrivalOrderUpToItsLimit)
{
    AsyncMethodQueue queue(2);
    std::vector<morvi::Completer<void>> gates(4);
    std::vector<int> started;
    std::vector<int> finished;
    for (int i = 0; i < 4; ++i) {
        AsyncMedthod item;
        // This lambda is no coroutine itself; it records the start and hands back the task of
        // waitFor(). A coroutine lambda would read its captures through the lambda object, which
        // may be gone once it resumes.
        item.run = [&, i]() -> QCoro::Task<void> {
            started.push_back(i);
            return waitFor(gates[i]);
        };
        item.onSuccess = [&, i] { finished.push_back(i); };
        queue.add(std::move(item));
    }
    // Items up to the limit start inside add(), without a turn of the event loop; items 2 and 3
    // wait.
    EXPECT_EQ(started, (std::vector<int>{0, 1}));
    EXPECT_EQ(queue.activeCount(), 2);
    // Finishing item 1 frees one slot, and item 2 takes it although item 0, added earlier, is
    // still running.
    gates[1].complete();
    ASSERT_TRUE(waitUntil([&] { return started.size() == 3; }, 1s));
    EXPECT_EQ(started, (std::vector<int>{0, 1, 2}));
    // Completes gates[1] a second time, and item 3 may find its gate already open when it starts.
    // The order of finishing is therefore not compared, just the number.
    for (auto &g : gates)
        g.complete();
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 4; }, 1s));
    EXPECT_EQ(queue.activeCount(), 0);
}

}  // namespace
