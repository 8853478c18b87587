#include "libmorvi/infrastructure/websocket/heartbeat.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

using namespace std::chrono_literals;
using testing_support::waitUntil;

namespace {

// What the heartbeats did, in order, cut into loop turns: each entry is a
// heartbeat's id, or a turn mark (-1) posted behind the first entry of a turn.
struct TurnLog {
    std::vector<int> entries;
    bool markPending = false;

    void add(int id)
    {
        entries.push_back(id);
        if (markPending)
            return;
        markPending = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this] {
                entries.push_back(-1);
                markPending = false;
            },
            Qt::QueuedConnection);
    }

    // The ids of each turn after the entry at `from`.
    std::vector<std::vector<int>> turnsFrom(std::size_t from) const
    {
        std::vector<std::vector<int>> turns(1);
        for (std::size_t i = from; i < entries.size(); ++i) {
            if (entries[i] == -1)
                turns.emplace_back();
            else
                turns.back().push_back(entries[i]);
        }
        std::erase_if(turns, [](const auto &t) { return t.empty(); });
        return turns;
    }
};

std::set<int> idsOf(const std::vector<int> &turn)
{
    return {turn.begin(), turn.end()};
}

}  // namespace

// Hundreds of heartbeats with one period send on one timer: each tick calls
// every one of them once, a slice per loop turn, first joined first; one
// started later joins from its second tick on (its first send is one whole
// period after its start at the earliest).
TEST(Heartbeat, HeartbeatsOfOnePeriodShareOneTimerAndSendOncePerTick)
{
    constexpr int early = 300;
    constexpr int late = 100;
    const std::size_t perTurn = Heartbeat::membersPerTurn();
    ASSERT_LT(perTurn, std::size_t(early));  // so a tick takes several turns
    TurnLog log;
    std::vector<int> sends(early + late, 0);
    std::vector<std::unique_ptr<Heartbeat>> beats;
    for (int i = 0; i < early + late; ++i)
        beats.push_back(std::make_unique<Heartbeat>(
            20ms, 1s,
            [&, i] {
                ++sends[i];
                log.add(i);
            },
            std::function<void()>{}));
    for (int i = 0; i < early; ++i)
        beats[i]->resetPeriodicSendTimer();
    EXPECT_EQ(Heartbeat::runningTicks(), 1);
    ASSERT_TRUE(waitUntil([&] { return sends[0] >= 2; }));
    const std::size_t lateStart = log.entries.size();
    for (int i = early; i < early + late; ++i)
        beats[i]->resetPeriodicSendTimer();
    EXPECT_EQ(Heartbeat::runningTicks(), 1);
    ASSERT_TRUE(waitUntil([&] { return std::ranges::all_of(sends, [](int n) { return n >= 3; }); }));

    for (const auto &turn : log.turnsFrom(0))
        EXPECT_LE(turn.size(), perTurn);

    // Cut what was sent since the late start into ticks: heartbeat 0 is the
    // first member, so each tick begins with it. A tick cut off at either
    // end is left out.
    std::vector<std::vector<int>> ticks;
    std::vector<int> turnsOf;
    for (std::size_t i = lateStart; i < log.entries.size(); ++i) {
        const int id = log.entries[i];
        if (id == 0) {
            ticks.emplace_back();
            turnsOf.push_back(1);
        }
        if (ticks.empty())
            continue;
        if (id == -1)
            ++turnsOf.back();
        else
            ticks.back().push_back(id);
    }
    if (!ticks.empty() && ticks.back().back() != early + late - 1)
        ticks.pop_back();
    ASSERT_GE(ticks.size(), 2u);
    std::set<int> earlyIds, all;
    for (int i = 0; i < early + late; ++i)
        (i < early ? earlyIds : all).insert(i);
    all.insert(earlyIds.begin(), earlyIds.end());
    for (std::size_t t = 0; t < ticks.size(); ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(ticks[t].size(), idsOf(ticks[t]).size()) << "a heartbeat sent twice in one tick";
        EXPECT_TRUE(std::ranges::is_sorted(ticks[t])) << "not in the order they joined";
        // The first tick after the late start is less than a period away.
        EXPECT_EQ(idsOf(ticks[t]), t == 0 ? earlyIds : all);
        EXPECT_GE(turnsOf[t], int((ticks[t].size() + perTurn - 1) / perTurn));
    }

    for (int i = 0; i < early + late; i += 2)
        beats[i]->cancelPeriodicSendTimer();
    EXPECT_EQ(Heartbeat::runningTicks(), 1);
    beats.clear();
    EXPECT_EQ(Heartbeat::runningTicks(), 0);
}

// A heartbeat that stops sending inside a tick, or ends another one there,
// is not called again; the others go on.
TEST(Heartbeat, LeavingDuringATickStopsOnlyThoseThatLeft)
{
    std::vector<int> sends(4, 0);
    std::vector<std::unique_ptr<Heartbeat>> beats(4);
    auto make = [&](int i, std::function<void()> extra) {
        beats[i] = std::make_unique<Heartbeat>(
            15ms, 1s,
            [&sends, i, extra] {
                ++sends[i];
                if (extra)
                    extra();
            },
            std::function<void()>{});
    };
    make(0, [&] { beats[0]->cancelPeriodicSendTimer(); });  // stops itself
    make(1, [&] { beats[2].reset(); });                     // ends the next one
    make(2, {});
    make(3, {});
    for (auto &b : beats)
        b->resetPeriodicSendTimer();
    ASSERT_TRUE(waitUntil([&] { return sends[3] >= 3; }));
    EXPECT_EQ(sends[0], 1);
    EXPECT_EQ(sends[2], 0);
    EXPECT_GE(sends[1], 3);
    EXPECT_FALSE(beats[0]->isSending());
    beats.clear();
    EXPECT_EQ(Heartbeat::runningTicks(), 0);
}

// Watchdogs are deadlines on one shared check: a silent one times out once,
// never before its time-out since the last reset, and resets put it off.
TEST(Heartbeat, WatchdogsTimeOutOnceAfterTheirLastReset)
{
    constexpr int count = 200;
    const auto timeout = 300ms;
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> lastReset(count, 0);
    std::vector<qint64> firedAfter(count, -1);
    std::vector<int> timeouts(count, 0);
    std::vector<std::unique_ptr<Heartbeat>> beats;
    for (int i = 0; i < count; ++i)
        beats.push_back(std::make_unique<Heartbeat>(1s, timeout, std::function<void()>{}, [&, i] {
            ++timeouts[i];
            firedAfter[i] = clock.elapsed() - lastReset[i];
        }));
    // Odd ones are fed for a while by a faster heartbeat's ticks.
    int feeds = 0;
    Heartbeat feeder(
        10ms, 1s,
        [&] {
            for (int i = 1; i < count; i += 2) {
                lastReset[i] = clock.elapsed();
                beats[i]->resetReceiveTimer();
            }
            if (++feeds == 30)
                feeder.cancelPeriodicSendTimer();
        },
        std::function<void()>{});
    for (int i = 0; i < count; ++i) {
        lastReset[i] = clock.elapsed();
        beats[i]->resetReceiveTimer();
        EXPECT_TRUE(beats[i]->isWatching());
    }
    feeder.resetPeriodicSendTimer();
    EXPECT_EQ(Heartbeat::runningTicks(), 2);  // the feeder's and the one check
    ASSERT_TRUE(waitUntil([&] { return std::ranges::all_of(timeouts, [](int n) { return n >= 1; }); }));
    EXPECT_EQ(feeds, 30);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(firedAfter[i], timeout.count() - 1);  // two clocks, each whole ms
        EXPECT_FALSE(beats[i]->isWatching());
        if (i % 2 == 0)
            EXPECT_EQ(timeouts[i], 1);
    }
    EXPECT_EQ(Heartbeat::runningTicks(), 0);
    // A reset after the time-out watches again.
    beats[0]->resetReceiveTimer();
    EXPECT_TRUE(beats[0]->isWatching());
    beats[0]->cancelReceiveTimer();
    EXPECT_FALSE(beats[0]->isWatching());
    EXPECT_EQ(Heartbeat::runningTicks(), 0);
}
