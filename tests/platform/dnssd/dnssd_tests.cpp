/*
 * Tests the Avahi glue without a running daemon. The poll tests call the function table of
 * QtAvahiPoll directly, with pipes and short timeouts as event sources, and turn the Qt event loop
 * through spin() and waitUntil(). Their callbacks note what happened in a log passed as userdata
 * and may free or re-arm their own handle. The remaining tests cover interface zones on addresses,
 * the copying of service fields, and what a start reports when no daemon can be reached.
 */
#include "dnssd/qt_avahi_poll.h"
#include "dnssd/service_browser.h"
#include "dnssd_service.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <net/if.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>

using namespace std::chrono_literals;
using morvi::dnssd::QtAvahiPoll;
using testing_support::spin;
using testing_support::waitUntil;

namespace {

struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe(fds), 0); }
    ~Pipe()
    {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    void put() { ASSERT_EQ(::write(fds[1], "x", 1), 1); }
    // Drains the byte put() wrote; left in the pipe it would keep the read end readable and give
    // the watch cause to fire again.
    void take()
    {
        char c;
        ASSERT_EQ(::read(fds[0], &c, 1), 1);
    }
};

// Shared by a test and watchCallback(). The tests fill it by position, so the order of the fields
// matters, and pipe must be set if the watch asks for input.
struct WatchLog {
    const AvahiPoll *api = nullptr;
    int calls = 0;
    AvahiWatchEvent lastEvent = AvahiWatchEvent(0);
    AvahiWatchEvent seenInside = AvahiWatchEvent(0);
    bool freeInside = false;
    Pipe *pipe = nullptr;
};

void watchCallback(AvahiWatch *w, int, AvahiWatchEvent event, void *userdata)
{
    auto *log = static_cast<WatchLog *>(userdata);
    ++log->calls;
    log->lastEvent = event;
    // Asked while dispatching, when the events are non-zero, and before the handle may be freed
    // below.
    log->seenInside = log->api->watch_get_events(w);
    if (event & AVAHI_WATCH_IN)
        log->pipe->take();
    // Comes last because w must not be used after it is freed.
    if (log->freeInside)
        log->api->watch_free(w);
}

// The log must outlive its timeout. With rearmTimes at 2 the callback runs three times, once as
// armed and twice as re-armed.
struct TimeoutLog {
    const AvahiPoll *api = nullptr;
    int calls = 0;
    bool freeInside = false;
    int rearmTimes = 0;
};

void timeoutCallback(AvahiTimeout *t, void *userdata)
{
    auto *log = static_cast<TimeoutLog *>(userdata);
    ++log->calls;
    // The current time is already due, so the timeout fires again on a coming turn of the loop.
    if (log->rearmTimes > 0) {
        --log->rearmTimes;
        struct timeval tv {};
        gettimeofday(&tv, nullptr);
        log->api->timeout_update(t, &tv);
    }
    if (log->freeInside)
        log->api->timeout_free(t);
}

// Avahi timeouts take an absolute wall-clock time, so the offset is added to now. Microseconds
// beyond a full second are carried: at .990000 s, 20 ms gives 1010000 us, which becomes one second
// more and 10000 us.
struct timeval inMs(int ms)
{
    struct timeval tv {};
    gettimeofday(&tv, nullptr);
    tv.tv_usec += ms * 1000;
    tv.tv_sec += tv.tv_usec / 1000000;
    tv.tv_usec %= 1000000;
    return tv;
}

}  // namespace

TEST(QtAvahiPoll, ReadWatchFiresOnDataAndStopsWhenUpdatedOff)
{
    QtAvahiPoll poll;
    Pipe pipe;
    WatchLog log{poll.get(), 0, {}, {}, false, &pipe};
    AvahiWatch *w = poll.get()->watch_new(poll.get(), pipe.fds[0], AVAHI_WATCH_IN, watchCallback, &log);
    spin(30ms);
    EXPECT_EQ(log.calls, 0);

    pipe.put();
    ASSERT_TRUE(waitUntil([&] { return log.calls == 1; }, 2s));
    EXPECT_EQ(log.lastEvent, AVAHI_WATCH_IN);
    EXPECT_EQ(log.seenInside, AVAHI_WATCH_IN);
    EXPECT_EQ(poll.get()->watch_get_events(w), AvahiWatchEvent(0));  // only while dispatching

    // No events means switched off: the byte written next stays in the pipe and must not cause a
    // call.
    poll.get()->watch_update(w, AvahiWatchEvent(0));
    pipe.put();
    spin(50ms);
    EXPECT_EQ(log.calls, 1);

    poll.get()->watch_update(w, AVAHI_WATCH_IN);  // the byte still waits
    ASSERT_TRUE(waitUntil([&] { return log.calls == 2; }, 2s));
    poll.get()->watch_free(w);
    EXPECT_EQ(poll.watchCount(), 0);
}

TEST(QtAvahiPoll, WriteWatchFiresWhenWritable)
{
    QtAvahiPoll poll;
    Pipe pipe;
    // The write end of an empty pipe stays writable, so a watch that was not freed in its callback
    // would keep firing.
    WatchLog log{poll.get(), 0, {}, {}, true, &pipe};
    poll.get()->watch_new(poll.get(), pipe.fds[1], AVAHI_WATCH_OUT, watchCallback, &log);
    ASSERT_TRUE(waitUntil([&] { return log.calls == 1; }, 2s));
    EXPECT_EQ(log.lastEvent, AVAHI_WATCH_OUT);
    spin(50ms);
    EXPECT_EQ(log.calls, 1);  // freed inside its own callback: nothing more
    EXPECT_EQ(poll.watchCount(), 0);
}

TEST(QtAvahiPoll, WatchFreedInsideItsCallbackIsNeverCalledAgain)
{
    QtAvahiPoll poll;
    Pipe pipe;
    WatchLog log{poll.get(), 0, {}, {}, true, &pipe};
    poll.get()->watch_new(poll.get(), pipe.fds[0], AVAHI_WATCH_IN, watchCallback, &log);
    pipe.put();
    ASSERT_TRUE(waitUntil([&] { return log.calls == 1; }, 2s));
    // Makes the descriptor readable again, which would show up a notifier that outlived its watch.
    pipe.put();
    spin(50ms);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(poll.watchCount(), 0);
}

TEST(QtAvahiPoll, TimeoutsFireOnceAndFollowUpdates)
{
    struct Case {
        const char *what;
        bool armed;
        bool freeBefore;
        bool freeInside;
        int rearm;
        int expectedCalls;
    };
    const Case cases[] = {
        {"armed", true, false, false, 0, 1},
        {"disabled (no time)", false, false, false, 0, 0},
        {"freed before it fires", true, true, false, 0, 0},
        {"freed inside its callback", true, false, true, 0, 1},
        {"re-armed from its callback twice", true, false, false, 2, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QtAvahiPoll poll;
        TimeoutLog log{poll.get(), 0, c.freeInside, c.rearm};
        const struct timeval tv = inMs(20);
        AvahiTimeout *t = poll.get()->timeout_new(poll.get(), c.armed ? &tv : nullptr, timeoutCallback, &log);
        if (c.freeBefore)
            poll.get()->timeout_free(t);
        if (c.expectedCalls > 0) {
            EXPECT_TRUE(waitUntil([&] { return log.calls == c.expectedCalls; }, 2s));
        }
        // Four times the 20 ms delay, long enough for an unwanted or repeated call to show.
        spin(80ms);
        EXPECT_EQ(log.calls, c.expectedCalls);
        // Freed here only if neither the test nor the callback has done so, since a handle must be
        // freed just once.
        if (!c.freeBefore && !c.freeInside)
            poll.get()->timeout_free(t);
        EXPECT_EQ(poll.timeoutCount(), 0);
    }
}

TEST(QtAvahiPoll, TimeoutUpdateMovesAndDisables)
{
    QtAvahiPoll poll;
    TimeoutLog log{poll.get()};
    // A minute is far beyond the waits here, so a call can only come from the updates.
    const struct timeval late = inMs(60000);
    AvahiTimeout *t = poll.get()->timeout_new(poll.get(), &late, timeoutCallback, &log);
    const struct timeval past = inMs(-1000);  // already due: fires on the next turn
    poll.get()->timeout_update(t, &past);
    ASSERT_TRUE(waitUntil([&] { return log.calls == 1; }, 2s));
    const struct timeval soon = inMs(20);
    poll.get()->timeout_update(t, &soon);
    // Comes before the loop turns again, so the null time must cancel the 20 ms one just set.
    poll.get()->timeout_update(t, nullptr);
    spin(80ms);
    EXPECT_EQ(log.calls, 1);
    poll.get()->timeout_free(t);
}

TEST(DnsSdZone, LinkLocalIPv6AddressesCarryTheirInterface)
{
    // if_nametoindex() returns 0 for an unknown name, and 0 is also the index one case uses for no
    // interface.
    const int lo = int(if_nametoindex("lo"));
    ASSERT_GT(lo, 0);
    struct Case {
        QString address;
        int interfaceIndex;
        QString expected;
    };
    // The link-local range fe80::/10 ends at febf, so febf::1 gets a zone and fec0::1 does not. A
    // zone already there is kept, and index 0 adds none.
    const Case cases[] = {
        {"fe80::1", lo, "fe80::1%lo"}, {"febf::1", lo, "febf::1%lo"},      {"fe80::1%eth0", lo, "fe80::1%eth0"}, {"fe80::1", 0, "fe80::1"},
        {"fec0::1", lo, "fec0::1"},    {"2001:db8::1", lo, "2001:db8::1"}, {"10.0.0.1", lo, "10.0.0.1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(morvi::dnssd::withZone(c.address, c.interfaceIndex), c.expected) << qPrintable(c.address);
}

TEST(ServiceBrowser, NoDaemonIsAnErrorNotAHang)
{
    morvi::dnssd::ServiceBrowser browser;
    // Counts both signals: a failed start is told by its return value and error text alone.
    int signals = 0;
    QObject::connect(&browser, &morvi::dnssd::ServiceBrowser::servicesChanged, [&] { ++signals; });
    QObject::connect(&browser, &morvi::dnssd::ServiceBrowser::failed, [&] { ++signals; });
    QString error;
    EXPECT_FALSE(browser.start(QStringLiteral("_ocaws._tcp"), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("cannot reach the avahi daemon: "))) << qPrintable(error);
    EXPECT_FALSE(browser.isRunning());
    EXPECT_TRUE(browser.services().isEmpty());
    // A second try fails the same way and leaves nothing behind.
    EXPECT_FALSE(browser.start(QStringLiteral("_ocaws._tcp")));
    browser.stop();
    spin(30ms);
    EXPECT_EQ(signals, 0);
}

TEST(AvahiDnsSdService, StartWithoutDaemonThrows)
{
    AvahiDnsSdService service;
    try {
        testing_support::runTask(service.startDiscovery(QStringLiteral("_ocaws._tcp")), 5s);
        FAIL() << "no error";
    } catch (const std::runtime_error &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("DNS-SD discovery of _ocaws._tcp failed: "))) << e.what();
    }
    // Stopping after a failed start must still finish, within 5 s and without throwing.
    testing_support::runTask(service.stopDiscovery(), 5s);
}

TEST(AvahiDnsSdService, ServiceFieldsCarryOver)
{
    // The domain has no counterpart in the expected DnsSdServiceInfo and is dropped; the rest,
    // zone included, passes unchanged.
    const morvi::dnssd::ServiceInfo in{QStringLiteral("MORVI 1234"),
                                       QStringLiteral("_ocaws._tcp"),
                                       QStringLiteral("local"),
                                       QStringLiteral("morvi.local"),
                                       65000,
                                       {QStringLiteral("10.0.0.2"), QStringLiteral("fe80::1%eth0")}};
    const DnsSdServiceInfo expected{QStringLiteral("MORVI 1234"),
                                    QStringLiteral("_ocaws._tcp"),
                                    QStringLiteral("morvi.local"),
                                    65000,
                                    {QStringLiteral("10.0.0.2"), QStringLiteral("fe80::1%eth0")}};
    EXPECT_EQ(AvahiDnsSdService::toServiceInfo(in), expected);
}
