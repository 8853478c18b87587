/*
 * Tests the bloc that keeps one card per host serial number while hosts join, leave, change
 * address or fail to connect, using scripted hosts and a discovery service that finds nothing. A
 * test connects hosts, makes the bloc, adds events and waits until records, prompts or log lines
 * show the outcome. An applied address change is pending until its host joins again or an expiry
 * marks it failed, and a retry is pending in the same way. The helpers for status, address check
 * and retry address are tested on their own with tables. Two tests cover the bloc that switches
 * the identifier on for joining hosts.
 */
#include "core/log/log_capture.h"
#include "core/platform/platform_services.h"
#include "fakes/fake_module_repository.h"
#include "feature/setup/application/global_identifier_bloc.h"
#include "feature/setup/application/setup_hosts_bloc.h"
#include "scripted_host_manager.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::spin;
using testing_support::waitUntil;
using Status = SetupHostConnectionStatus;
using Presence = SetupHostPresence;

namespace {

// A card of a host that is there, with nothing else set.
SetupHostRecord presentCard(const QString &serial, const QString &address, int port)
{
    // Tests compare a whole record with this one, so a desired address, a pending time or a status
    // left behind makes them fail as well.
    SetupHostRecord r;
    r.serialNumber = serial;
    r.oldIpAddress = address;
    r.port = port;
    r.presence = Presence::present;
    return r;
}

// Starting and stopping succeed at once and no service is announced, so hosts appear only through
// what a test connects or retries.
class QuietDnsSd : public DnsSdService {
public:
    QCoro::Task<> startDiscovery(QString) override { co_return; }
    QCoro::Task<> stopDiscovery() override { co_return; }
    morvi::Broadcast<std::vector<DnsSdServiceInfo>> &services() override { return m_services; }

private:
    morvi::Broadcast<std::vector<DnsSdServiceInfo>> m_services;
};

class SetupHostsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The service registry is one instance for the whole process, so it is emptied before and
        // after a test to keep services from leaking into the next one.
        PlatformServices::instance().clear();
        PlatformServices::instance().add<DnsSdService>(QStringLiteral("dnssd"), std::make_shared<QuietDnsSd>());
        for (int i = 1; i <= 4; ++i)
            hosts.serials.insert(QStringLiteral("127.0.0.%1:65000").arg(i), QStringLiteral("H%1").arg(i));
        // Success prompts are left out, so an empty list means that no error was reported.
        promptSub = hosts.manager->promptRepository().promptStream().listen([this](const Prompt &p) {
            if (p.type == PromptType::error)
                prompts << p.message;
        });
    }
    void TearDown() override
    {
        // The tests of the global identifier never call make(), so there may be no bloc to close.
        if (bloc)
            bloc->close();
        spin(5ms);
        PlatformServices::instance().clear();
    }
    // The default expiry of 60 s is far longer than the waits used here, so it does not run out
    // during a test. Tests about expiry pass 100 to 150 ms. Hosts connected before this call are
    // picked up from the manager's list.
    SetupHostsBloc &make(std::chrono::milliseconds expiry = 60s)
    {
        SetupHostsSettings settings;
        settings.pendingExpiry = expiry;
        // The clock stands still at `base` unless a test moves `offset`, so real time passing does
        // not change the pending times in the records.
        settings.clock = [this] { return base + offset; };
        bloc = std::make_unique<SetupHostsBloc>(*hosts.manager, settings);
        return *bloc;
    }
    // Gives null for an unknown serial number, so tests wait for a card before they read its
    // fields. The pointer leads into the bloc's current state; the tests look it up again after
    // each change and copy the record when they need it for longer.
    const SetupHostRecord *record(const QString &serial) const { return bloc->state().records.find(serial); }
    bool idle()
    {
        // True once no event handler is running. An event that was added but not yet started is
        // not seen here, so tests first wait for some effect of it.
        return waitUntil([&] { return bloc->runningHandlers() == 0; }, 3s);
    }
    // Every change makes the host close itself, as a real one does.
    void closeOnIpChange(const std::shared_ptr<ScriptedHost> &host)
    {
        // The host owns this callback, so it captures the host weakly; a shared pointer would make
        // the host keep itself alive.
        host->onIpChanged = [this, weak = std::weak_ptr<ScriptedHost>(host)] {
            if (auto h = weak.lock())
                hosts.drop(h, true);
        };
    }
    // Counts restarts of discovery by their exact log line, so a changed wording of that line
    // breaks the tests that use it.
    int rediscoveries() const { return static_cast<int>(log.messages().count(QStringLiteral("DeviceManager.restartDiscovery() called."))); }

    // The log capture comes first, so it exists before the manager does and outlasts it. The bloc
    // is declared after the hosts because it refers to their manager, and is therefore destroyed
    // before them.
    LogCapture log;
    ScriptedHostManager hosts;
    std::unique_ptr<SetupHostsBloc> bloc;
    morvi::Subscription promptSub;
    QStringList prompts;
    SetupTime base = SetupClock::now();
    std::chrono::milliseconds offset{0};
};

}  // namespace

TEST(SetupHostsStatus, TheSixRows)
{
    struct Case {
        const char *name;
        std::optional<Status> previous;
        bool desired, pending, expired, unconnectable;
        std::optional<Status> expected;
    };
    // The previous status matters. Reconnecting holds until the expiry, even for an unconnectable
    // address, and then becomes a failed change if an address is wanted, unconnected if the
    // address is unconnectable, or nothing. A failed change stays failed. Without either, a wanted
    // address counts only together with a pending time, so "desired without pending" gives no
    // status.
    const Case cases[] = {
        {"reconnecting, not expired", Status::reconnecting, false, true, false, true, Status::reconnecting},
        {"reconnecting, expired, changing", Status::reconnecting, true, true, true, false, Status::updateIpFailed},
        {"reconnecting, expired, unconnectable", Status::reconnecting, false, true, true, true, Status::ipUnconnected},
        {"reconnecting, expired, nothing else", Status::reconnecting, false, true, true, false, std::nullopt},
        {"changing and expired", Status::updatingIp, true, true, true, false, Status::updateIpFailed},
        {"changing to an unconnectable address", std::nullopt, true, true, false, true, Status::updateIpFailed},
        {"changing", std::nullopt, true, true, false, false, Status::updatingIp},
        {"desired without pending", std::nullopt, true, false, false, false, std::nullopt},
        {"unconnectable", Status::updatingIp, false, false, false, true, Status::ipUnconnected},
        {"nothing", Status::ipUnconnected, false, false, false, false, std::nullopt},
        // A failed change edited for its retry stays failed, whatever the field holds.
        {"failed, being edited", Status::updateIpFailed, true, true, false, false, Status::updateIpFailed},
        {"failed, field emptied", Status::updateIpFailed, false, true, true, false, Status::updateIpFailed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetupHostRecord r{.serialNumber = QStringLiteral("H1"), .oldIpAddress = QStringLiteral("10.0.0.1"), .presence = Presence::missing};
        r.connectionStatus = c.previous;
        // Without a wanted address the field stays unset, which is not the same as holding an
        // empty text.
        if (c.desired)
            r.desiredIpAddress = QStringLiteral("10.0.0.9");
        if (c.pending)
            r.pendingSince = SetupClock::now();
        r.isPendingExpired = c.expired;
        EXPECT_EQ(SetupHostsConnectionStatusHelper::_resolveStatus(r, c.unconnectable), c.expected);
    }
    SetupHostRecord r{
        .serialNumber = QStringLiteral("H1"), .oldIpAddress = QStringLiteral("10.0.0.1"), .desiredIpAddress = QStringLiteral("10.0.0.9")};
    // A wanted address counts once it is pending (sent or retried), not while
    // it is only typed.
    EXPECT_FALSE(SetupHostsConnectionStatusHelper::_isUnconnectableHost(r, UnconnectableHostIndex({HostIdentity(QStringLiteral("10.0.0.9"), QString())})));
    // The same identity that did not match above matches now, with the pending time as the only
    // difference.
    r.pendingSince = SetupClock::now();
    EXPECT_TRUE(SetupHostsConnectionStatusHelper::_isUnconnectableHost(r, UnconnectableHostIndex({HostIdentity(QStringLiteral("10.0.0.9"), QString())})));
    EXPECT_TRUE(SetupHostsConnectionStatusHelper::_isUnconnectableHost(r, UnconnectableHostIndex({HostIdentity(QString(), QStringLiteral("H1"))})));
    EXPECT_FALSE(SetupHostsConnectionStatusHelper::_isUnconnectableHost(r, UnconnectableHostIndex({HostIdentity(QStringLiteral("10.0.0.1"), QString())})));
    EXPECT_FALSE(SetupHostsConnectionStatusHelper::_isUnconnectableHost(r, UnconnectableHostIndex({HostIdentity(QString(), QString())})));
    EXPECT_EQ(setupHostConnectionStatusLabel(Status::updateIpFailed), QStringLiteral("IP Update Failed"));
    EXPECT_EQ(setupHostConnectionStatusLabel(Status::updatingIp), QStringLiteral("Updating IP"));
}

TEST(SetupIpAddressCheck, OnlyPlainUnicastIpv4Passes)
{
    struct Case {
        const char *typed;
        bool loopbackHost;
        std::optional<const char *> sent;
    };
    const Case cases[] = {
        {"10.0.0.1", false, "10.0.0.1"},
        {"  192.168.1.20 ", false, "192.168.1.20"},
        {"192.168.1.300", false, {}},
        {"010.0.0.1", false, {}},
        {"10.1", false, {}},
        {"10.0.0.1/24", false, {}},
        {"224.0.0.1", false, {}},
        {"239.255.255.250", false, {}},
        {"255.255.255.255", false, {}},
        {"fe80::1", false, {}},
        {"", false, {}},
        {"   ", false, {}},
        {"0.1.2.3", false, {}},
        {"1.2.3.4.5", false, {}},
        {"1..3.4", false, {}},
        {"+1.2.3.4", false, {}},
        {"1.2.3.a", false, {}},
        {"127.42.0.9", false, {}},
        {"127.42.0.9", true, "127.42.0.9"},
        {"10.0.0.0", false, "10.0.0.0"},
        {"223.255.255.254", false, "223.255.255.254"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        const auto got = checkedIpAddress(QString::fromUtf8(c.typed), c.loopbackHost);
        if (c.sent)
            EXPECT_EQ(got, QString::fromUtf8(*c.sent));
        else
            EXPECT_FALSE(got.has_value());
    }
}

TEST(SetupRetryAddress, WantedAddressOnlyAfterAFailedChange)
{
    struct Case {
        const char *name;
        const char *oldIp;
        std::optional<const char *> desired;
        std::optional<Status> status;
        const char *expected;
    };
    const Case cases[] = {
        {"failed change: the wanted address", "127.0.0.1", "127.0.0.9", Status::updateIpFailed, "127.0.0.9"},
        {"failed, nothing wanted: the old address", "127.0.0.1", "", Status::updateIpFailed, "127.0.0.1"},
        {"unconnected: the old address though one is wanted", "127.0.0.1", "127.0.0.9", Status::ipUnconnected, "127.0.0.1"},
        {"no status: the old address", "127.0.0.1", std::nullopt, std::nullopt, "127.0.0.1"},
        {"no old address: the card's", "", std::nullopt, Status::ipUnconnected, "127.0.0.5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetupHostRecord r{.serialNumber = QStringLiteral("H1"), .oldIpAddress = QString::fromUtf8(c.oldIp), .presence = Presence::missing};
        if (c.desired)
            r.desiredIpAddress = QString::fromUtf8(*c.desired);
        r.connectionStatus = c.status;
        EXPECT_EQ(SetupHostsBloc::_resolveRetryAddress(r, QStringLiteral("127.0.0.5")), QString::fromUtf8(c.expected));
    }
}

TEST_F(SetupHostsTest, ListedHostsArePresentAndTypingIsDroppedByAnyHostListChange)
{
    auto h1 = hosts.connect(QStringLiteral("127.0.0.1"));
    make();
    ASSERT_TRUE(waitUntil([&] { return record(QStringLiteral("H1")); }, 2s));
    EXPECT_EQ(*record(QStringLiteral("H1")),
              presentCard(QStringLiteral("H1"), QStringLiteral("127.0.0.1"), 65000));

    // The event carries the serial number, the typed text and the card's present address. Typing
    // alone sets no status and sends nothing.
    bloc->add(SetupHostsDesiredIpChanged(QStringLiteral("H1"), QStringLiteral("127.0.0.9"), QStringLiteral("127.0.0.1")));
    ASSERT_TRUE(waitUntil([&] { return record(QStringLiteral("H1"))->desiredIpAddress.has_value(); }, 2s));
    EXPECT_EQ(record(QStringLiteral("H1"))->connectionStatus, std::nullopt);
    // H2 joining changes the host list, which rebuilds the cards of listed hosts and so drops the
    // address typed for H1.
    hosts.connect(QStringLiteral("127.0.0.2"));
    ASSERT_TRUE(waitUntil([&] { return record(QStringLiteral("H2")); }, 2s));
    EXPECT_FALSE(record(QStringLiteral("H1"))->desiredIpAddress.has_value());

    // A host that leaves keeps a card, missing and without status.
    hosts.drop(h1);
    // The text typed for H1 was dropped when H2 joined, so leaving starts no pending change. Had a
    // new address still been in the field, the card would become pending.
    ASSERT_TRUE(waitUntil([&] { return record(QStringLiteral("H1"))->presence == Presence::missing; }, 2s));
    EXPECT_EQ(record(QStringLiteral("H1"))->connectionStatus, std::nullopt);
    EXPECT_FALSE(record(QStringLiteral("H1"))->pendingSince.has_value());
    // The cards follow the address order.
    QStringList order;
    for (const auto &r : bloc->state().hosts())
        order << r.serialNumber;
    // H1 keeps its place before H2 although it is missing.
    EXPECT_EQ(order, (QStringList{QStringLiteral("H1"), QStringLiteral("H2")}));
}

TEST_F(SetupHostsTest, TwoHostsOfOneRequestShareOneTimerAndExpireTogether)
{
    auto h1 = hosts.connect(QStringLiteral("127.0.0.1"));
    auto h2 = hosts.connect(QStringLiteral("127.0.0.2"));
    auto h3 = hosts.connect(QStringLiteral("127.0.0.3"));
    // H1 and H2 leave once their change is sent, and nothing is connected at the new addresses, so
    // both changes can only expire.
    closeOnIpChange(h1);
    closeOnIpChange(h2);
    make(150ms);
    ASSERT_TRUE(waitUntil([&] { return bloc->state().records.size() == 3; }, 2s));
    bloc->add(SetupHostsDesiredIpChanged(QStringLiteral("H1"), QStringLiteral(" 127.0.0.11 "), QStringLiteral("127.0.0.1")));
    bloc->add(SetupHostsDesiredIpChanged(QStringLiteral("H2"), QStringLiteral("127.0.0.12"), QStringLiteral("127.0.0.2")));
    bloc->add(SetupHostsDesiredIpChanged(QStringLiteral("H3"), QStringLiteral("127.0.0.3"), QStringLiteral("127.0.0.3")));  // unchanged
    ASSERT_TRUE(waitUntil([&] { return record(QStringLiteral("H3"))->desiredIpAddress.has_value(); }, 2s));
    // Connecting may have restarted discovery already, so the tests compare with this count.
    const int before = rediscoveries();

    bloc->add(SetupHostsApplyRequested());
    // H2 is the second host to be changed, so its status shows that the request has got past H1 as
    // well.
    ASSERT_TRUE(waitUntil([&] { return record(QStringLiteral("H2"))->connectionStatus == Status::updatingIp; }, 2s));
    EXPECT_EQ(h1->ipChanges, QStringList{QStringLiteral("127.0.0.11")});  // sent trimmed
    EXPECT_EQ(h2->ipChanges, QStringList{QStringLiteral("127.0.0.12")});
    // The text in H3's field equals its own address, which is no change, so nothing is sent.
    EXPECT_TRUE(h3->ipChanges.isEmpty());
    EXPECT_EQ(record(QStringLiteral("H1"))->connectionStatus, Status::updatingIp);
    EXPECT_EQ(record(QStringLiteral("H1"))->pendingSince, record(QStringLiteral("H2"))->pendingSince);
    // One timer serves both records. With a timer for each host this would be 2, and the expiry
    // would restart discovery twice.
    EXPECT_EQ(bloc->scheduler().runningTimers(), 1);

    ASSERT_TRUE(waitUntil([&] { return record(QStringLiteral("H1"))->connectionStatus == Status::updateIpFailed; }, 3s));
    EXPECT_EQ(record(QStringLiteral("H2"))->connectionStatus, Status::updateIpFailed);
    ASSERT_TRUE(idle());
    EXPECT_EQ(rediscoveries() - before, 1 + 2);  // one after the expiry, one per closed host
    EXPECT_EQ(bloc->scheduler().runningTimers(), 0);

    // Still missing, still expired: a later host-list change starts no new expiry.
    const int afterExpiry = rediscoveries();
    hosts.connect(QStringLiteral("127.0.0.4"));
    ASSERT_TRUE(waitUntil([&] { return record(QStringLiteral("H4")); }, 2s));
    // Longer than the expiry of 150 ms, so a newly started one would have run out and restarted
    // discovery by the time the count is checked.
    spin(250ms);
    EXPECT_TRUE(record(QStringLiteral("H1"))->isPendingExpired);
    EXPECT_EQ(record(QStringLiteral("H1"))->connectionStatus, Status::updateIpFailed);
    EXPECT_EQ(rediscoveries(), afterExpiry);
}

// Discovery that cannot start again after an expired change is logged once,
// by the device manager that tried.
TEST_F(SetupHostsTest, ADiscoveryFailureAfterAnExpiredChangeIsLoggedOnce)
{
    class DeadDnsSd : public QuietDnsSd {
    public:
        QCoro::Task<> startDiscovery(QString) override
        {
            // The co_return after the throw is never reached, but it makes this function a
            // coroutine. The exception therefore comes out where the task is awaited and not at
            // the call.
            throw std::runtime_error("dns-sd daemon gone");
            co_return;
        }
    };
    auto h1 = hosts.connect(QStringLiteral("127.0.0.1"));
    closeOnIpChange(h1);
    make(100ms);
    ASSERT_TRUE(waitUntil([&] { return record(QStringLiteral("H1")); }, 2s));
    // The service is exchanged only after H1 has its card, so the failures start with the restarts
    // that follow the change.
    PlatformServices::instance().clear();
    PlatformServices::instance().add<DnsSdService>(QStringLiteral("dnssd"), std::make_shared<DeadDnsSd>());
    bloc->add(SetupHostsDesiredIpChanged(QStringLiteral("H1"), QStringLiteral("127.0.0.11"), QStringLiteral("127.0.0.1")));
    bloc->add(SetupHostsApplyRequested());
    ASSERT_TRUE(waitUntil([&] { return record(QStringLiteral("H1"))->connectionStatus == Status::updateIpFailed; }, 3s));
    ASSERT_TRUE(idle());
    const auto told = [&] { return log.messages(LogLevel::error).filter(QStringLiteral("dns-sd daemon gone")); };
    // The closed host's own rediscovery fails too: one line for each attempt.
    ASSERT_TRUE(waitUntil([&] { return rediscoveries() >= 2 && told().size() >= 2; }, 2s));
    // There are as many error lines as attempts. If the bloc logged the failure as well, there
    // would be more lines than restarts.
    EXPECT_EQ(told().size(), rediscoveries()) << told().join(QLatin1Char('\n')).toStdString();
}

TEST_F(SetupHostsTest, AHostBackAtItsNewAddressIsPresentWithoutStatus)
{
    auto h1 = hosts.connect(QStringLiteral("127.0.0.1"));
    closeOnIpChange(h1);
    // The same serial number answers at the new address, which is how the joining host is
    // recognised as H1 and not given a second card.
    hosts.serials.insert(QStringLiteral("127.0.0.21:65000"), QStringLiteral("H1"));
    make();
    ASSERT_TRUE(waitUntil([&] { return record(QStringLiteral("H1")); }, 2s));
    bloc->add(SetupHostsDesiredIpChanged(QStringLiteral("H1"), QStringLiteral("127.0.0.21"), QStringLiteral("127.0.0.1")));
    bloc->add(SetupHostsApplyRequested());
    ASSERT_TRUE(waitUntil([&] { return record(QStringLiteral("H1"))->connectionStatus == Status::updatingIp; }, 2s));
    hosts.connect(QStringLiteral("127.0.0.21"));
    ASSERT_TRUE(waitUntil([&] { return record(QStringLiteral("H1"))->presence == Presence::present; }, 2s));
    // The whole record is compared: the new address is now the card's own, and the wanted address,
    // the pending time and the status are gone.
    EXPECT_EQ(*record(QStringLiteral("H1")),
              presentCard(QStringLiteral("H1"), QStringLiteral("127.0.0.21"), 65000));
    ASSERT_TRUE(idle());
    // The expiry here is the default 60 s, so a count of zero means the timer was cancelled when
    // the host came back, not that it ran out.
    EXPECT_EQ(bloc->scheduler().runningTimers(), 0);
}

// Four cards are applied at once: H1's host refuses the change, H2's text is no valid address, H3
// wants an address in use, and H9 has no connected host. The first three each give a prompt, the
// last just a warning in the log.
TEST_F(SetupHostsTest, FailedAndRefusedChangesSendNothingElseAndKeepTheRecord)
{
    auto h1 = hosts.connect(QStringLiteral("127.0.0.1"));
    auto h2 = hosts.connect(QStringLiteral("127.0.0.2"));
    auto h3 = hosts.connect(QStringLiteral("127.0.0.3"));
    h1->ipChangeError = QStringLiteral("Failed to change IP address. Status code: 500");
    // If anything were sent to H3 it would close itself, and the comparison of the whole state
    // below would show that.
    closeOnIpChange(h3);
    make();
    ASSERT_TRUE(waitUntil([&] { return bloc->state().records.size() == 3; }, 2s));
    bloc->add(SetupHostsDesiredIpChanged(QStringLiteral("H1"), QStringLiteral("127.0.0.9"), QStringLiteral("127.0.0.1")));
    bloc->add(SetupHostsDesiredIpChanged(QStringLiteral("H2"), QStringLiteral("010.0.0.1"), QStringLiteral("127.0.0.2")));
    bloc->add(SetupHostsDesiredIpChanged(QStringLiteral("H3"), QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3")));  // H2's address
    bloc->add(SetupHostsDesiredIpChanged(QStringLiteral("H9"), QStringLiteral("10.0.0.9"), QStringLiteral("10.0.0.8")));  // not connected
    // H9's event was added last, so its card shows that the texts typed before it are in the
    // records too. The snapshots below are taken only then.
    ASSERT_TRUE(waitUntil([&] { return record(QStringLiteral("H9")); }, 2s));
    const auto beforeH1 = *record(QStringLiteral("H1"));
    const auto sequenceState = bloc->state();

    bloc->add(SetupHostsApplyRequested());
    ASSERT_TRUE(waitUntil([&] { return prompts.size() == 3; }, 2s));
    ASSERT_TRUE(idle());
    EXPECT_EQ(prompts,
              (QStringList{
                  QStringLiteral("Failed to change IP from 127.0.0.1 to 127.0.0.9. Please try again."),
                  QStringLiteral("Invalid IP address for host H2: 010.0.0.1. Nothing was sent."),
                  QStringLiteral("Invalid IP address for host H3: 127.0.0.2. Nothing was sent."),
              }));
    // The refused change was still sent once; H2 and H3 were stopped before sending.
    EXPECT_EQ(h1->ipChanges, QStringList{QStringLiteral("127.0.0.9")});
    EXPECT_TRUE(h2->ipChanges.isEmpty());
    EXPECT_TRUE(h3->ipChanges.isEmpty());
    EXPECT_EQ(*record(QStringLiteral("H1")), beforeH1);
    EXPECT_EQ(record(QStringLiteral("H2"))->desiredIpAddress, QStringLiteral("010.0.0.1"));  // the text stays
    EXPECT_EQ(bloc->state(), sequenceState);  // nothing succeeded: nothing published
    EXPECT_TRUE(log.contains(QStringLiteral("SetupHostsBloc._onApplyRequested: host not found for serial H9 (desired: 10.0.0.9)."),
                             LogLevel::warning));
    EXPECT_TRUE(log.contains(QStringLiteral("SetupHostsBloc._onApplyRequested: failed to change IP from 127.0.0.1 to 127.0.0.9."),
                             LogLevel::error));
}

TEST_F(SetupHostsTest, ApplyKeepsWhatOtherEventsChangedMeanwhile)
{
    auto h1 = hosts.connect(QStringLiteral("127.0.0.1"));
    auto h2 = hosts.connect(QStringLiteral("127.0.0.2"));
    // The gate holds back H1's answer, so the apply handler is suspended in the middle of its
    // request. H1 does not close itself in this test, because a change of the host list would drop
    // the text typed for H2.
    h1->ipChangeGate = morvi::Completer<void>();
    make();
    ASSERT_TRUE(waitUntil([&] { return bloc->state().records.size() == 2; }, 2s));
    bloc->add(SetupHostsDesiredIpChanged(QStringLiteral("H1"), QStringLiteral("127.0.0.11"), QStringLiteral("127.0.0.1")));
    ASSERT_TRUE(waitUntil([&] { return record(QStringLiteral("H1"))->desiredIpAddress.has_value(); }, 2s));
    bloc->add(SetupHostsApplyRequested());
    ASSERT_TRUE(waitUntil([&] { return !h1->ipChanges.isEmpty(); }, 2s));
    // Typed while the request waits.
    bloc->add(SetupHostsDesiredIpChanged(QStringLiteral("H2"), QStringLiteral("127.0.0.12"), QStringLiteral("127.0.0.2")));
    ASSERT_TRUE(waitUntil([&] { return record(QStringLiteral("H2"))->desiredIpAddress.has_value(); }, 2s));
    // Only now does the apply handler go on and publish. It has to work on the state of this
    // moment: a copy from before the wait would lose the address typed for H2.
    h1->ipChangeGate->complete();
    ASSERT_TRUE(waitUntil([&] { return record(QStringLiteral("H1"))->connectionStatus == Status::updatingIp; }, 2s));
    EXPECT_EQ(record(QStringLiteral("H2"))->desiredIpAddress, QStringLiteral("127.0.0.12"));
    EXPECT_EQ(record(QStringLiteral("H2"))->presence, Presence::present);
}

// Of the three unconnectable hosts only U1 gets a card. One has no serial number to keep a card
// under, and U2 sits at the address of H1's card, so H1 and U1 make two records.
TEST_F(SetupHostsTest, UnconnectableHostsGetCardsAndMarkAChangeToTheirAddressFailed)
{
    auto h1 = hosts.connect(QStringLiteral("127.0.0.1"));
    closeOnIpChange(h1);
    make();
    ASSERT_TRUE(waitUntil([&] { return record(QStringLiteral("H1")); }, 2s));
    bloc->add(SetupHostsUnconnectableHostsChanged({HostIdentity(QStringLiteral("127.0.0.50"), QStringLiteral("U1")),
                                                   HostIdentity(QStringLiteral("127.0.0.60"), QString()),
                                                   HostIdentity(QStringLiteral("127.0.0.1"), QStringLiteral("U2"))}));
    ASSERT_TRUE(waitUntil([&] { return record(QStringLiteral("U1")); }, 2s));
    EXPECT_EQ(record(QStringLiteral("U1"))->connectionStatus, Status::ipUnconnected);
    EXPECT_EQ(record(QStringLiteral("U1"))->presence, Presence::missing);
    EXPECT_FALSE(record(QStringLiteral("U2")));  // its address is H1's card
    EXPECT_EQ(bloc->state().records.size(), 2);
    EXPECT_TRUE(
        log.contains(QStringLiteral("SetupHostsBloc._onUnconnectableHostsChanged: skipping unconnectable host with empty serial for "
                                    "127.0.0.60."),
                     LogLevel::warning));

    bloc->add(SetupHostsDesiredIpChanged(QStringLiteral("H1"), QStringLiteral("127.0.0.50"), QStringLiteral("127.0.0.1")));
    bloc->add(SetupHostsApplyRequested());
    ASSERT_TRUE(waitUntil([&] { return record(QStringLiteral("H1"))->connectionStatus == Status::updateIpFailed; }, 2s));
    // Shows that the failure came from the list of unconnectable hosts and not from the expiry,
    // which would have set this flag.
    EXPECT_FALSE(record(QStringLiteral("H1"))->isPendingExpired);
}

// A scanned range: the list grows by one address at a time, comes again
// unchanged, loses an address that later fails again. Each address is told
// once while it stays listed, and told again when it comes back.
TEST_F(SetupHostsTest, AnEmptySerialAddressIsToldOncePerStayOnTheList)
{
    // No host is connected, so the log lines and the empty records at the end come from the
    // unconnectable lists alone.
    make();
    ASSERT_TRUE(idle());
    const auto skipped = [&](const QString &address) {
        return log.messages(LogLevel::warning)
            .count(QStringLiteral("SetupHostsBloc._onUnconnectableHostsChanged: skipping unconnectable host with empty serial for ") +
                   address + QLatin1Char('.'));
    };
    QList<HostIdentity> listed;
    for (int i = 1; i <= 20; ++i) {
        listed << HostIdentity(QStringLiteral("127.0.9.%1").arg(i), QString());
        bloc->add(SetupHostsUnconnectableHostsChanged(listed));
    }
    bloc->add(SetupHostsUnconnectableHostsChanged(listed));
    // Handled in order: once the one after the repeat is told, all were.
    int sentinels = 0;
    // Adds an address not used before to a copy of the list and waits for its warning. It has to
    // be a new one on each call, because the warning for an old one is already in the log and the
    // wait would end too early.
    const auto told = [&](const QList<HostIdentity> &list) {
        QList<HostIdentity> next = list;
        next << HostIdentity(QStringLiteral("127.0.8.%1").arg(++sentinels), QString());
        bloc->add(SetupHostsUnconnectableHostsChanged(next));
        return waitUntil([&] { return skipped(next.last().address) > 0; }, 2s);
    };
    ASSERT_TRUE(told(listed));
    for (const auto &id : listed)
        EXPECT_EQ(skipped(id.address), 1) << id.address.toStdString();

    const HostIdentity back = listed.takeAt(4);
    bloc->add(SetupHostsUnconnectableHostsChanged(listed));
    listed << back;
    bloc->add(SetupHostsUnconnectableHostsChanged(listed));
    ASSERT_TRUE(told(listed));
    EXPECT_EQ(skipped(back.address), 2);
    EXPECT_EQ(skipped(listed.first().address), 1);
    EXPECT_TRUE(bloc->state().records.isEmpty());
}

TEST_F(SetupHostsTest, RetryChoosesItsAddressAndEndsByItsOwnExpiry)
{
    auto h1 = hosts.connect(QStringLiteral("127.0.0.1"));
    closeOnIpChange(h1);
    make(120ms);
    ASSERT_TRUE(waitUntil([&] { return record(QStringLiteral("H1")); }, 2s));
    bloc->add(SetupHostsDesiredIpChanged(QStringLiteral("H1"), QStringLiteral("127.0.0.31"), QStringLiteral("127.0.0.1")));
    bloc->add(SetupHostsDesiredIpChanged(QStringLiteral("X"), QString(), QString()));  // a card without address
    bloc->add(SetupHostsApplyRequested());
    // The retry takes the wanted address only for a failed change, so the first expiry has to be
    // over before it is requested.
    ASSERT_TRUE(waitUntil([&] { return record(QStringLiteral("H1"))->connectionStatus == Status::updateIpFailed; }, 3s));
    ASSERT_TRUE(idle());

    // The host at the retried address does not answer: nothing joins.
    hosts.prepare = [](ScriptedHost &h) { h.ipChangeError = QStringLiteral("unused"); };
    bloc->add(SetupHostsRetryRequested(QStringLiteral("H1"), 65000, QStringLiteral("127.0.0.1")));
    ASSERT_TRUE(waitUntil([&] { return record(QStringLiteral("H1"))->connectionStatus == Status::reconnecting; }, 2s));
    ASSERT_TRUE(waitUntil([&] { return !hosts.made.isEmpty() && hosts.made.last()->address() == QStringLiteral("127.0.0.31"); }, 2s));
    EXPECT_TRUE(log.contains(QStringLiteral("SetupHostsBloc._onRetryRequested: adding host for H1 at 127.0.0.31:65000."), LogLevel::info));

    bloc->add(SetupHostsRetryRequested(QStringLiteral("X"), 65000, QStringLiteral("127.0.0.77")));
    ASSERT_TRUE(waitUntil([&] { return hosts.made.last()->address() == QStringLiteral("127.0.0.77"); }, 2s));
    bloc->add(SetupHostsRetryRequested(QStringLiteral("nobody"), 65000, QStringLiteral("127.0.0.78")));
    ASSERT_TRUE(
        waitUntil([&] { return log.contains(QStringLiteral("SetupHostsBloc._onRetryRequested: missing record for serial nobody.")); }, 2s));
    // Neither retry brought its host back: after their own expiry H1, with
    // its address still wanted, fails again, and X ends without status.
    ASSERT_TRUE(waitUntil(
        [&] {
            return record(QStringLiteral("H1"))->connectionStatus == Status::updateIpFailed &&
                !record(QStringLiteral("X"))->connectionStatus;
        },
        3s));
    // X had no wanted address and no unconnectable entry, so its retry expired without leaving a
    // status; the flag shows that it did expire.
    EXPECT_TRUE(record(QStringLiteral("X"))->isPendingExpired);
}

// The tick counts changes, not modules: adding one and removing it again makes 2, and two changes
// in direct succession are not merged into one. A serial number without changes has no entry at
// all.
TEST_F(SetupHostsTest, ModuleListChangesCountPerHost)
{
    auto h1 = hosts.connect(QStringLiteral("127.0.0.1"));
    make();
    ASSERT_TRUE(waitUntil([&] { return record(QStringLiteral("H1")); }, 2s));
    ASSERT_TRUE(idle());
    h1->setModules({FakeModuleRepository::make(1, 1)});
    h1->setModules({});
    ASSERT_TRUE(waitUntil([&] { return bloc->state().moduleUpdateTickBySerialNumber.value(QStringLiteral("H1")) == 2; }, 2s));
    EXPECT_FALSE(bloc->state().moduleUpdateTickBySerialNumber.contains(QStringLiteral("H2")));
}

TEST_F(SetupHostsTest, GlobalIdentifierSwitchesOnAJoiningHostWhileAllAreOn)
{
    auto h1 = hosts.connect(QStringLiteral("127.0.0.1"));
    GlobalIdentifierBloc identifier(*hosts.manager);
    EXPECT_FALSE(identifier.allOn());
    h1->setIsIdentifierActive(true);
    ASSERT_TRUE(waitUntil([&] { return identifier.allOn(); }, 2s));
    // A joining host is switched on because the others are on, so allOn() holds again afterwards
    // and does not drop to false through the newcomer.
    auto h2 = hosts.connect(QStringLiteral("127.0.0.2"));
    ASSERT_TRUE(waitUntil([&] { return h2->identify; }, 2s));
    EXPECT_TRUE(identifier.allOn());
    // One host off: a joining host keeps its own state.
    h1->setIsIdentifierActive(false);
    ASSERT_TRUE(waitUntil([&] { return !identifier.allOn(); }, 2s));
    auto h3 = hosts.connect(QStringLiteral("127.0.0.3"));
    // Nothing is expected to happen here, so there is nothing to wait for; the pause gives a wrong
    // switch-on time to show.
    spin(20ms);
    EXPECT_FALSE(h3->identify);
    // TearDown() closes only the set-up bloc, so this local one is closed by the test.
    identifier.close();
}

// With an empty host list allOn() is false. If it were true, as "all of none" might suggest, the
// first host to join would be switched on.
TEST_F(SetupHostsTest, GlobalIdentifierWithNoHostIsOffAndAFirstHostKeepsItsState)
{
    GlobalIdentifierBloc identifier(*hosts.manager);
    EXPECT_FALSE(identifier.allOn());
    auto h1 = hosts.connect(QStringLiteral("127.0.0.1"));
    spin(20ms);
    EXPECT_FALSE(h1->identify);
    identifier.close();
}

TEST_F(SetupHostsTest, APaddedOwnAddressSendsNothingAndKeepsTheHost)
{
    auto h1 = hosts.connect(QStringLiteral("127.0.0.1"));
    auto h2 = hosts.connect(QStringLiteral("127.0.0.2"));
    closeOnIpChange(h1);
    closeOnIpChange(h2);
    make();
    ASSERT_TRUE(waitUntil([&] { return bloc->state().records.size() == 2; }, 2s));
    bloc->add(SetupHostsDesiredIpChanged(QStringLiteral("H1"), QStringLiteral("127.0.0.1 "), QStringLiteral("127.0.0.1")));
    // Sent after H1's turn in the same request: its end shows the request is done.
    bloc->add(SetupHostsDesiredIpChanged(QStringLiteral("H2"), QStringLiteral("127.0.0.12"), QStringLiteral("127.0.0.2")));
    ASSERT_TRUE(waitUntil([&] { return record(QStringLiteral("H2"))->desiredIpAddress.has_value(); }, 2s));
    bloc->add(SetupHostsApplyRequested());
    ASSERT_TRUE(waitUntil([&] { return record(QStringLiteral("H2"))->connectionStatus == Status::updatingIp; }, 2s));
    EXPECT_TRUE(h1->ipChanges.isEmpty());
    // H2 left after its real change, so H1 is the only host that remains.
    ASSERT_EQ(hosts.manager->hosts().size(), 1);
    EXPECT_EQ(hosts.manager->hosts().first(), h1);
    EXPECT_EQ(record(QStringLiteral("H1"))->presence, Presence::present);
    EXPECT_TRUE(prompts.isEmpty());
}

TEST_F(SetupHostsTest, APaddedNewAddressIsTheTrimmedOneForTheCheckAndTheRetry)
{
    auto h1 = hosts.connect(QStringLiteral("127.0.0.1"));
    auto h2 = hosts.connect(QStringLiteral("127.0.0.2"));
    closeOnIpChange(h1);
    closeOnIpChange(h2);
    make(120ms);
    ASSERT_TRUE(waitUntil([&] { return bloc->state().records.size() == 2; }, 2s));
    bloc->add(SetupHostsUnconnectableHostsChanged({HostIdentity(QStringLiteral("127.0.0.50"), QStringLiteral("U1"))}));
    bloc->add(SetupHostsDesiredIpChanged(QStringLiteral("H1"), QStringLiteral(" 127.0.0.31 "), QStringLiteral("127.0.0.1")));
    bloc->add(SetupHostsDesiredIpChanged(QStringLiteral("H2"), QStringLiteral("127.0.0.50 "), QStringLiteral("127.0.0.2")));
    ASSERT_TRUE(waitUntil([&] { return record(QStringLiteral("H2"))->desiredIpAddress.has_value(); }, 2s));
    bloc->add(SetupHostsApplyRequested());
    // The address of a host that failed to connect fails at once.
    ASSERT_TRUE(waitUntil([&] { return record(QStringLiteral("H2"))->connectionStatus == Status::updateIpFailed; }, 2s));
    EXPECT_FALSE(record(QStringLiteral("H2"))->isPendingExpired);
    ASSERT_TRUE(waitUntil([&] { return record(QStringLiteral("H1"))->connectionStatus == Status::updateIpFailed; }, 3s));
    ASSERT_TRUE(idle());
    EXPECT_EQ(h1->ipChanges, QStringList{QStringLiteral("127.0.0.31")});

    hosts.prepare = [](ScriptedHost &h) { h.ipChangeError = QStringLiteral("unused"); };
    bloc->add(SetupHostsRetryRequested(QStringLiteral("H1"), 65000, QStringLiteral("127.0.0.1")));
    // Waits with contains() so that a padded address would end the wait too; the exact comparison
    // below then reports it instead of a timeout.
    ASSERT_TRUE(
        waitUntil([&] { return !hosts.made.isEmpty() && hosts.made.last()->address().contains(QStringLiteral("127.0.0.31")); }, 2s));
    EXPECT_EQ(hosts.made.last()->address(), QStringLiteral("127.0.0.31"));
}

TEST_F(SetupHostsTest, OnlyTheHostsOfTheRequestCountAsTypingOneAddressTwice)
{
    auto h1 = hosts.connect(QStringLiteral("127.0.0.1"));
    closeOnIpChange(h1);
    make();
    ASSERT_TRUE(waitUntil([&] { return record(QStringLiteral("H1")); }, 2s));
    // A card of a host that is not connected wants the same address: nothing goes to it.
    bloc->add(SetupHostsDesiredIpChanged(QStringLiteral("H9"), QStringLiteral("127.0.0.9"), QStringLiteral("127.0.0.8")));
    bloc->add(SetupHostsDesiredIpChanged(QStringLiteral("H1"), QStringLiteral("127.0.0.9"), QStringLiteral("127.0.0.1")));
    ASSERT_TRUE(waitUntil([&] { return record(QStringLiteral("H1"))->desiredIpAddress.has_value(); }, 2s));
    bloc->add(SetupHostsApplyRequested());
    // Ends on a prompt as well, so that a refused change is reported by the checks below and not
    // by running into the time limit.
    ASSERT_TRUE(waitUntil([&] { return record(QStringLiteral("H1"))->connectionStatus == Status::updatingIp || !prompts.isEmpty(); }, 2s));
    EXPECT_EQ(h1->ipChanges, QStringList{QStringLiteral("127.0.0.9")});
    EXPECT_TRUE(prompts.isEmpty());
}

TEST_F(SetupHostsTest, RetryRestartsDiscoveryOnlyWhenItsAttemptHasEnded)
{
    make();
    bloc->add(SetupHostsUnconnectableHostsChanged({HostIdentity(QStringLiteral("127.0.0.50"), QStringLiteral("U1"))}));
    ASSERT_TRUE(waitUntil([&] { return record(QStringLiteral("U1")); }, 2s));
    // Keeps the attempt running for as long as the test wants. The host gets a copy that shares
    // its state with this one, so failing the gate below ends the host's start.
    morvi::Completer<void> gate;
    hosts.prepare = [&](ScriptedHost &h) { h.initGate = gate; };
    const int before = rediscoveries();
    bloc->add(SetupHostsRetryRequested(QStringLiteral("U1"), 65000, QStringLiteral("127.0.0.50")));
    ASSERT_TRUE(
        waitUntil([&] { return !hosts.made.isEmpty() && record(QStringLiteral("U1"))->connectionStatus == Status::reconnecting; }, 2s));
    // The card is already reconnecting here, so the handler has begun; restarting discovery has to
    // wait for the attempt to end.
    EXPECT_EQ(rediscoveries(), before) << "the attempt is still running";
    gate.failWith(std::runtime_error("no answer"));
    // A failed attempt is an ended one too, so discovery is restarted exactly once.
    EXPECT_TRUE(waitUntil([&] { return rediscoveries() == before + 1; }, 2s));
    ASSERT_TRUE(idle());
}

// What is typed into a connected host's field is not yet sent: a host that
// failed to connect at that address lends the card none of its failure, and
// the real address can be typed back.
TEST_F(SetupHostsTest, AnAddressTypedForAConnectedHostTakesNoOtherHostsFailure)
{
    auto h1 = hosts.connect(QStringLiteral("127.0.0.1"));
    make();
    ASSERT_TRUE(waitUntil([&] { return record(QStringLiteral("H1")); }, 2s));
    // The entry has an address and no serial number, so it can match a card only by address. It is
    // the very text that is then typed for H1.
    bloc->add(SetupHostsUnconnectableHostsChanged({HostIdentity(QStringLiteral("999.1.1.1"), QString())}));
    for (const QString &typed : {QStringLiteral("999.1.1.1"), QStringLiteral("127.0.0.1")}) {
        SCOPED_TRACE(typed.toStdString());
        bloc->add(SetupHostsDesiredIpChanged(QStringLiteral("H1"), typed, QStringLiteral("127.0.0.1")));
        // Wait for the text itself and not just for any value, since the second round starts with
        // the first round's text in the record.
        ASSERT_TRUE(waitUntil([&] { return record(QStringLiteral("H1"))->desiredIpAddress == typed; }, 2s));
        EXPECT_EQ(record(QStringLiteral("H1"))->connectionStatus, std::nullopt);
        EXPECT_EQ(record(QStringLiteral("H1"))->presence, Presence::present);
    }
}

// A retry for a card whose host is connected has nothing to wait for: the
// card is the connected host's again at once, not "Reconnecting".
TEST_F(SetupHostsTest, ARetryForAConnectedHostLeavesTheCardAsTheHostIs)
{
    auto h1 = hosts.connect(QStringLiteral("127.0.0.1"));
    make();
    ASSERT_TRUE(waitUntil([&] { return record(QStringLiteral("H1")); }, 2s));
    bloc->add(SetupHostsRetryRequested(QStringLiteral("H1"), 65000, QStringLiteral("127.0.0.1")));
    // The log line proves that the handler has started. Without it, idle() could be true before
    // the event was taken up.
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("SetupHostsBloc._onRetryRequested: adding host for H1")); }, 2s));
    ASSERT_TRUE(idle());
    EXPECT_EQ(*record(QStringLiteral("H1")), presentCard(QStringLiteral("H1"), QStringLiteral("127.0.0.1"), 65000));
    // No pending time was left behind, so no expiry may be running that could change the card
    // later.
    EXPECT_EQ(bloc->scheduler().runningTimers(), 0);
}

// After a failed change the field takes a new address (or the old one
// back): the card stays failed while it is edited, whatever the field holds
// on the way, and the retry goes to what it holds; a text that is no address
// is not tried.
TEST_F(SetupHostsTest, AFailedChangeTakesANewAddressAndTheRetryGoesThere)
{
    auto h1 = hosts.connect(QStringLiteral("127.0.0.1"));
    closeOnIpChange(h1);
    hosts.serials.insert(QStringLiteral("127.0.0.32:65000"), QStringLiteral("H1"));
    make(120ms);
    ASSERT_TRUE(waitUntil([&] { return record(QStringLiteral("H1")); }, 2s));
    bloc->add(SetupHostsDesiredIpChanged(QStringLiteral("H1"), QStringLiteral("127.0.0.31"), QStringLiteral("127.0.0.1")));
    bloc->add(SetupHostsApplyRequested());
    ASSERT_TRUE(waitUntil([&] { return record(QStringLiteral("H1"))->connectionStatus == Status::updateIpFailed; }, 3s));
    ASSERT_TRUE(idle());

    // The texts follow an edit step by step: emptied, half typed, no address, and at last the new
    // address, which is what the field holds when the loop ends.
    for (const QString &typed : {QString(), QStringLiteral("127.0.0"), QStringLiteral("not an address"), QStringLiteral("127.0.0.32")}) {
        SCOPED_TRACE(typed.toStdString());
        bloc->add(SetupHostsDesiredIpChanged(QStringLiteral("H1"), typed, QStringLiteral("127.0.0.1")));
        ASSERT_TRUE(waitUntil([&] { return record(QStringLiteral("H1"))->desiredIpAddress == typed; }, 2s));
        EXPECT_EQ(record(QStringLiteral("H1"))->connectionStatus, Status::updateIpFailed);
        // One of the texts is enough to try a bad retry with; the others only check that the card
        // stays failed.
        if (typed != QStringLiteral("not an address"))
            continue;
        // The number of hosts made so far, to show that the refused retry did not create one.
        const int made = static_cast<int>(hosts.made.size());
        bloc->add(SetupHostsRetryRequested(QStringLiteral("H1"), 65000, QStringLiteral("127.0.0.1")));
        ASSERT_TRUE(waitUntil([&] { return !prompts.isEmpty(); }, 2s));
        EXPECT_EQ(prompts, QStringList{QStringLiteral("Invalid IP address for host H1: not an address. Nothing was sent.")});
        ASSERT_TRUE(idle());
        EXPECT_EQ(hosts.made.size(), made);
        EXPECT_EQ(record(QStringLiteral("H1"))->connectionStatus, Status::updateIpFailed);
    }
    bloc->add(SetupHostsRetryRequested(QStringLiteral("H1"), 65000, QStringLiteral("127.0.0.1")));
    ASSERT_TRUE(waitUntil([&] { return record(QStringLiteral("H1"))->presence == Presence::present; }, 2s));
    EXPECT_EQ(*record(QStringLiteral("H1")), presentCard(QStringLiteral("H1"), QStringLiteral("127.0.0.32"), 65000));
    EXPECT_TRUE(log.contains(QStringLiteral("SetupHostsBloc._onRetryRequested: adding host for H1 at 127.0.0.32:65000."), LogLevel::info));
}

// The blanks around a typed address never reach the record: typed and not
// sent, the host leaving on its own makes its own padded address nothing
// pending, and a new padded address is retried as the address alone.
TEST_F(SetupHostsTest, APaddedAddressTypedAndNotSentIsTheAddressAloneInTheRecordAndTheRetry)
{
    auto h1 = hosts.connect(QStringLiteral("127.0.0.1"));
    auto h2 = hosts.connect(QStringLiteral("127.0.0.2"));
    make(120ms);
    ASSERT_TRUE(waitUntil([&] { return bloc->state().records.size() == 2; }, 2s));
    // Any host-list change drops what is typed for a listed host: one host
    // leaves at a time, with its text typed just before.
    bloc->add(SetupHostsDesiredIpChanged(QStringLiteral("H1"), QStringLiteral(" 127.0.0.1 "), QStringLiteral("127.0.0.1")));
    ASSERT_TRUE(waitUntil([&] { return record(QStringLiteral("H1"))->desiredIpAddress.has_value(); }, 2s));
    EXPECT_EQ(record(QStringLiteral("H1"))->desiredIpAddress, QStringLiteral("127.0.0.1"));
    hosts.drop(h1);
    // After trimming, the typed text is H1's own address, so the host leaving on its own is no
    // pending change and the card is simply missing.
    ASSERT_TRUE(waitUntil([&] { return record(QStringLiteral("H1"))->presence == Presence::missing; }, 2s));
    EXPECT_FALSE(record(QStringLiteral("H1"))->pendingSince.has_value());
    EXPECT_EQ(record(QStringLiteral("H1"))->connectionStatus, std::nullopt);

    bloc->add(SetupHostsDesiredIpChanged(QStringLiteral("H2"), QStringLiteral(" 127.0.0.32 "), QStringLiteral("127.0.0.2")));
    ASSERT_TRUE(waitUntil([&] { return record(QStringLiteral("H2"))->desiredIpAddress.has_value(); }, 2s));
    EXPECT_EQ(record(QStringLiteral("H2"))->desiredIpAddress, QStringLiteral("127.0.0.32"));
    hosts.drop(h2);
    // H2 left with a different address still in its field. That counts as a pending change
    // although nothing was applied, and it fails when the 120 ms are over.
    ASSERT_TRUE(waitUntil([&] { return record(QStringLiteral("H2"))->connectionStatus == Status::updateIpFailed; }, 3s))
        << bloc->state().toString().toStdString();
    ASSERT_TRUE(idle());

    bloc->add(SetupHostsRetryRequested(QStringLiteral("H2"), 65000, QStringLiteral("127.0.0.2")));
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("SetupHostsBloc._onRetryRequested: adding host for H2")); }, 2s));
    EXPECT_TRUE(log.contains(QStringLiteral("SetupHostsBloc._onRetryRequested: adding host for H2 at 127.0.0.32:65000."), LogLevel::info));
    ASSERT_TRUE(waitUntil([&] { return hosts.made.last()->address() != QStringLiteral("127.0.0.2"); }, 2s));
    for (const auto &h : hosts.made)
        EXPECT_EQ(h->address(), h->address().trimmed());
    // The loop above would also pass if the retry had gone to some other plain address, so the
    // expected one is looked for as well.
    EXPECT_TRUE(std::any_of(hosts.made.begin(), hosts.made.end(), [](const auto &h) { return h->address() == QStringLiteral("127.0.0.32"); }));
}
