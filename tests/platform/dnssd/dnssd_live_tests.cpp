// Browses a real avahi-daemon: run inside tests/netns/avahi_netns.sh, which
// gives a namespace with its own bus and daemon; skips anywhere else.
#include "dnssd/service_browser.h"
#include "sim/dnssd_publisher.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>

using namespace std::chrono_literals;
using morvi::dnssd::ServiceBrowser;
using morvi::dnssd::ServiceInfo;
using morvi::sim::DnssdPublisher;
using testing_support::waitUntil;

namespace {

class LiveBrowse : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip here also keeps the test body from running, so no test meets a browser that was
        // not started.
        if (qEnvironmentVariableIsEmpty("MORVI_NETNS"))
            GTEST_SKIP() << "needs the namespace of tests/netns/avahi_netns.sh";
        // Connected before start() so that no list or error it gives rise to is missed. Each list
        // is appended whole, which lets the tests look at the newest one and count how many came.
        QObject::connect(&browser, &ServiceBrowser::servicesChanged, [this](const QList<ServiceInfo> &list) { lists.append(list); });
        QObject::connect(&browser, &ServiceBrowser::failed, [this](const QString &e) { errors.append(e); });
        QString error;
        ASSERT_TRUE(browser.start(QStringLiteral("_ocaws._tcp"), &error)) << qPrintable(error);
    }

    // The caller owns the publication: dropping the pointer withdraws the service. A failed start
    // is an EXPECT because a fatal assertion cannot be used in a function that returns a value.
    std::unique_ptr<DnssdPublisher> publish(const QString &name, quint16 port)
    {
        auto p = std::make_unique<DnssdPublisher>();
        QString error;
        EXPECT_TRUE(p->start(&error)) << qPrintable(error);
        p->publish(name, port);
        return p;
    }

    // The newest list has exactly these names, each resolved with its port.
    bool listedExactly(const QMap<QString, int> &expected)
    {
        // Before the first list arrives, only an empty expectation is met.
        if (lists.isEmpty())
            return expected.isEmpty();
        const auto &last = lists.last();
        if (last.size() != expected.size())
            return false;
        // A service still without addresses counts as a mismatch, so a waiting test goes on until
        // it is resolved.
        for (const auto &s : last)
            if (!expected.contains(s.name) || expected.value(s.name) != s.port || s.addresses.isEmpty())
                return false;
        return true;
    }

    // The pointer goes into the newest list and is good only until lists changes, so take a copy
    // if events may run in between.
    const ServiceInfo *find(const QString &name) const
    {
        if (lists.isEmpty())
            return nullptr;
        for (const auto &s : lists.last())
            if (s.name == name)
                return &s;
        return nullptr;
    }

    ServiceBrowser browser;
    QList<QList<ServiceInfo>> lists;
    QStringList errors;
};

}  // namespace

TEST_F(LiveBrowse, ResolvedServiceCarriesPortHostAndZonedAddresses)
{
    auto a = publish(QStringLiteral("MORVI live A"), 65000);
    // The service could be listed with one address first, so waiting for its name alone might be
    // too early.
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto *s = find(QStringLiteral("MORVI live A"));
            // Both protocols resolved: the namespace's IPv4 and its link-local IPv6.
            return s && s->addresses.size() >= 2;
        },
        20s));
    const ServiceInfo s = *find(QStringLiteral("MORVI live A"));
    EXPECT_EQ(s.type, QStringLiteral("_ocaws._tcp"));
    EXPECT_EQ(s.domain, QStringLiteral("local"));
    EXPECT_EQ(s.host, QStringLiteral("morvi-netns.local"));
    EXPECT_EQ(s.port, 65000);
    EXPECT_TRUE(s.addresses.contains(qEnvironmentVariable("MORVI_NETNS_ADDRESS"))) << qPrintable(s.addresses.join(u' '));
    for (const auto &address : s.addresses) {
        // The zone is the interface name after a percent sign, as in fe80::1%eth0; without it a
        // link-local address does not say which link to use.
        if (address.startsWith(QStringLiteral("fe80:"))) {
            EXPECT_TRUE(address.endsWith(u'%' + qEnvironmentVariable("MORVI_NETNS_IF"))) << qPrintable(address);
        }
    }
    // removeDuplicates() returns how many entries it took out, so 0 means no address was listed
    // twice.
    QStringList unique = s.addresses;
    EXPECT_EQ(unique.removeDuplicates(), 0);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(LiveBrowse, EveryChangePresentsTheWholeList)
{
    auto a = publish(QStringLiteral("MORVI live A"), 65000);
    ASSERT_TRUE(waitUntil([&] { return listedExactly({{"MORVI live A", 65000}}); }, 20s));
    auto b = publish(QStringLiteral("MORVI live B"), 65010);
    ASSERT_TRUE(waitUntil([&] { return listedExactly({{"MORVI live A", 65000}, {"MORVI live B", 65010}}); }, 20s));
    b.reset();  // withdrawn from the daemon
    ASSERT_TRUE(waitUntil([&] { return listedExactly({{"MORVI live A", 65000}}); }, 20s));
    a.reset();
    // last() needs a non-empty outer list; the list inside it is the one that must have become
    // empty.
    ASSERT_TRUE(waitUntil([&] { return !lists.isEmpty() && lists.last().isEmpty(); }, 20s));
    EXPECT_TRUE(browser.services().isEmpty());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(LiveBrowse, StoppedBrowseIsSilentAndARestartFindsTheServiceAgain)
{
    auto a = publish(QStringLiteral("MORVI live A"), 65000);
    ASSERT_TRUE(waitUntil([&] { return listedExactly({{"MORVI live A", 65000}}); }, 20s));
    browser.stop();
    EXPECT_FALSE(browser.isRunning());
    // B is published after the stop, so an unchanged count shows that nothing more was delivered.
    const auto seen = lists.size();
    auto b = publish(QStringLiteral("MORVI live B"), 65010);
    testing_support::spin(500ms);
    EXPECT_EQ(lists.size(), seen);

    // With the old lists gone, the wait below can only be met by what the restarted browse
    // reports.
    lists.clear();
    ASSERT_TRUE(browser.start(QStringLiteral("_ocaws._tcp")));
    ASSERT_TRUE(waitUntil([&] { return listedExactly({{"MORVI live A", 65000}, {"MORVI live B", 65010}}); }, 20s));
}

// Last: it ends the namespace's daemon.
TEST_F(LiveBrowse, DaemonGoingAwayIsReportedAndEndsTheBrowse)
{
    // An unset or non-numeric variable reads as 0. That must not reach kill(), where 0 addresses
    // the caller's whole process group and -1 nearly every process.
    const int pid = qEnvironmentVariableIntValue("MORVI_NETNS_AVAHI_PID");
    if (pid <= 0)
        GTEST_SKIP() << "the daemon's pid is not known";
    auto a = publish(QStringLiteral("MORVI live A"), 65000);
    // A must be listed first, so that the empty list checked below is a real change.
    ASSERT_TRUE(waitUntil([&] { return listedExactly({{"MORVI live A", 65000}}); }, 20s));
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }, 20s));
    EXPECT_FALSE(browser.isRunning());
    EXPECT_TRUE(lists.last().isEmpty());
    EXPECT_TRUE(browser.services().isEmpty());
    QString error;
    EXPECT_FALSE(browser.start(QStringLiteral("_ocaws._tcp"), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("cannot reach the avahi daemon: "))) << qPrintable(error);
}
