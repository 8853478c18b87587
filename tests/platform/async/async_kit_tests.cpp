/*
 * Checks the ordering, lifetime and error rules of the async kit on a running Qt event loop, from
 * completers and broadcasts to frame requests and work on other threads. The usual pattern is to
 * start work that appends to a local log, let the loop turn with waitUntil, spin or runTask, and
 * compare the whole log with the expected order. Coroutines are often started by a plain call: a
 * QCoro task runs eagerly to its first suspension, and dropping the returned task does not stop
 * it. Callbacks hold the test's locals by reference or pointer, so a test has to let them finish
 * or cancel them before it returns.
 */
#include "async/async_queue.h"
#include "async/broadcast.h"
#include "async/capture.h"
#include "async/completer.h"
#include "async/detached.h"
#include "async/frame_clock.h"
#include "async/off_loop.h"
#include "async/pace.h"
#include "async/when_all.h"
#include "support/run_task.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QCoroTimer>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

using namespace morvi;
using namespace std::chrono_literals;
using testing_support::runTask;
using testing_support::spin;
using testing_support::waitUntil;

namespace {

// The completer is taken by value because the coroutine's frame outlives the call; copies share
// one outcome, so completing the test's own object resumes this one. log is a bare pointer and
// must live until the entry is written.
QCoro::Task<> awaitAndRecord(Completer<int> c, std::vector<std::string> *log, std::string name)
{
    try {
        int v = co_await c;
        log->push_back(name + ":" + std::to_string(v));
    } catch (const std::exception &e) {
        // A failure becomes an entry too: failWith(std::runtime_error("gone")) for "a" is logged
        // as "a:error:gone".
        log->push_back(name + ":error:" + e.what());
    }
}

// Swaps in an error handler that collects reports for as long as the object lives. The handler
// holds this, so the object must not move, and the destructor puts the earlier handler back, or
// later tests would report into a dead object.
struct ErrorCapture {
    ErrorCapture()
    {
        previous = setErrorHandler([this](const char *what, const char *msg) { errors.push_back(std::string(what) + ": " + msg); });
    }
    ~ErrorCapture() { setErrorHandler(previous); }
    std::vector<std::string> errors;
    ErrorHandler previous;
};

}  // namespace

TEST(Completer, ResumesEveryAwaiterOnALaterTurnInWaitOrder)
{
    Completer<int> c;
    std::vector<std::string> log;
    // Each call runs up to its co_await and registers there, so the order of these three lines is
    // the wait order.
    awaitAndRecord(c, &log, "a");
    awaitAndRecord(c, &log, "b");
    awaitAndRecord(c, &log, "c");
    EXPECT_TRUE(c.complete(7));
    // Nothing runs inside complete().
    EXPECT_TRUE(log.empty());
    ASSERT_TRUE(waitUntil([&] { return log.size() == 3; }));
    EXPECT_EQ(log, (std::vector<std::string>{"a:7", "b:7", "c:7"}));
}

TEST(Completer, FailureReachesEveryAwaiterAndFirstOutcomeStays)
{
    Completer<int> c;
    std::vector<std::string> log;
    awaitAndRecord(c, &log, "a");
    awaitAndRecord(c, &log, "b");
    EXPECT_TRUE(c.failWith(std::runtime_error("gone")));
    // False says that an outcome was already set; the value 1 is discarded and both awaiters see
    // the error.
    EXPECT_FALSE(c.complete(1));
    ASSERT_TRUE(waitUntil([&] { return log.size() == 2; }));
    EXPECT_EQ(log, (std::vector<std::string>{"a:error:gone", "b:error:gone"}));
}

TEST(Completer, AlreadyCompletedDoesNotSuspend)
{
    Completer<int> c;
    c.complete(3);
    std::vector<std::string> log;
    awaitAndRecord(c, &log, "late");
    EXPECT_EQ(log, (std::vector<std::string>{"late:3"}));
}

TEST(Completer, VoidCompleterAndPostedWorkKeepsOrder)
{
    Completer<> c;
    std::vector<std::string> log;
    post([&] { log.push_back("posted-before"); });
    // Captures nothing and takes its state as parameters, which are copied into the coroutine
    // frame; captures would live in the lambda object instead.
    auto waiter = [](Completer<> c, std::vector<std::string> *log) -> QCoro::Task<> {
        co_await c;
        log->push_back("resumed");
    };
    waiter(c, &log);
    // Queues the resumption in the same line as posted calls, so it lands between the post above
    // and the one below.
    c.complete();
    post([&] { log.push_back("posted-after"); });
    ASSERT_TRUE(waitUntil([&] { return log.size() == 3; }));
    EXPECT_EQ(log, (std::vector<std::string>{"posted-before", "resumed", "posted-after"}));
}

QCoro::Task<> pacedStep(std::vector<std::string> *log, std::string name)
{
    co_await pace();
    log->push_back(name);
}

// Blocks the thread without handling events, to use up a turn's time.
void busyFor(std::chrono::milliseconds ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms.count()) {
    }
}

TEST(Pace, GoesOnAtOnceInAQuietTurnAndWaitsOutsideOne)
{
    std::vector<std::string> log;
    // In a turn with time left and nothing paced waiting: no suspension.
    post([&] {
        pacedStep(&log, "in a turn");
        log.push_back("after the call");
    });
    ASSERT_TRUE(waitUntil([&] { return log.size() == 2; }));
    EXPECT_EQ(log, (std::vector<std::string>{"in a turn", "after the call"}));

    // Outside a turn (a socket's or timer's handler) it waits for one.
    log.clear();
    pacedStep(&log, "outside");
    EXPECT_TRUE(log.empty());
    ASSERT_TRUE(waitUntil([&] { return log.size() == 1; }));
}

// The paced steps are queued first yet run last: posted work goes ahead of them. Busy work of 3 ms
// spends the turn, p1 goes on with it, and the marker p1 posts opens the next turn ahead of p2 and
// p3.
TEST(Pace, RunsBehindPostedWorkInOrderAndOnlyOnePerBusyTurn)
{
    std::vector<std::string> log;
    auto first = [](std::vector<std::string> *log) -> QCoro::Task<> {
        co_await pace();
        log->push_back("p1");
        // Runs first in the next turn: what the paced steps did before it
        // is what this turn let through.
        post([log] { log->push_back("next turn"); });
    };
    first(&log);
    pacedStep(&log, "p2");
    pacedStep(&log, "p3");
    // This turn's posted work runs first and uses up the turn: one paced
    // step goes on with it, the rest on later turns, in order.
    post([&] { log.push_back("posted"); });
    post([&] {
        log.push_back("busy");
        busyFor(3ms);
    });
    ASSERT_TRUE(waitUntil([&] { return log.size() == 6; }));
    EXPECT_EQ(log, (std::vector<std::string>{"posted", "busy", "p1", "next turn", "p2", "p3"}));
    EXPECT_EQ(pendingPosts(), 0);
}

TEST(Pace, PacedCompleterResumesBehindWorkPostedAfterIt)
{
    Completer<int> paced;
    paced.setPaced();
    Completer<int> plain;
    std::vector<std::string> log;
    awaitAndRecord(paced, &log, "paced");
    awaitAndRecord(plain, &log, "plain");
    // Completed first but logged last: being paced puts its resumption behind plain:2 and even
    // behind the call posted afterwards.
    paced.complete(1);
    plain.complete(2);
    post([&] { log.push_back("posted"); });
    ASSERT_TRUE(waitUntil([&] { return log.size() == 3; }));
    EXPECT_EQ(log, (std::vector<std::string>{"plain:2", "posted", "paced:1"}));
}

TEST(Broadcast, DeliversInPublicationOrderNeverInsideAdd)
{
    Broadcast<int> b;
    std::vector<int> got;
    // The subscription has to be kept; letting it go out of scope cancels the listener.
    auto sub = b.listen([&](int v) { got.push_back(v); });
    b.add(1);
    b.add(2);
    EXPECT_TRUE(got.empty());
    b.add(3);
    ASSERT_TRUE(waitUntil([&] { return got.size() == 3; }));
    EXPECT_EQ(got, (std::vector<int>{1, 2, 3}));
}

// A publisher on a posted call of its own delivers at once: to the listeners
// of that moment, in their order; a listener that cancels, or the owner
// dropping the stream, stops it; nothing after close.
TEST(Broadcast, DeliverNowReachesTheListenersOfThatMomentAtOnce)
{
    // On the heap so that a listener can destroy the stream in the middle of a delivery; the
    // subscriptions here then outlive it.
    auto b = std::make_unique<Broadcast<int>>();
    std::vector<std::string> got;
    Subscription second;
    Subscription late;
    auto first = b->listen([&](int v) {
        got.push_back("first:" + std::to_string(v));
        if (v == 2)
            second.cancel();
        if (v == 1)
            late = b->listen([&](int w) { got.push_back("late:" + std::to_string(w)); });
    });
    second = b->listen([&](int v) { got.push_back("second:" + std::to_string(v)); });
    b->deliverNow(1);
    EXPECT_EQ(got, (std::vector<std::string>{"first:1", "second:1"}));
    got.clear();
    // Item 2 reaches late but not second, which first cancelled just before its turn.
    b->deliverNow(2);
    EXPECT_EQ(got, (std::vector<std::string>{"first:2", "late:2"}));
    got.clear();
    auto dropping = b->listen([&](int) { b.reset(); });
    b->deliverNow(3);  // the third listener drops the stream's owner: the rest is safe
    EXPECT_EQ(got, (std::vector<std::string>{"first:3", "late:3"}));
    Broadcast<int> closed;
    int n = 0;
    auto s = closed.listen([&](int) { ++n; });
    closed.close();
    closed.deliverNow(4);
    EXPECT_EQ(n, 0);
    spin(5ms);
}

TEST(Broadcast, OrderHoldsAcrossStreamsAndNoReentrantDelivery)
{
    Broadcast<int> a;
    Broadcast<int> b;
    std::vector<std::string> log;
    // Above 1 means a delivery started inside another one, and the entry then gets a "!" that
    // breaks the comparison.
    int depth = 0;
    auto sa = a.listen([&](int v) {
        ++depth;
        log.push_back("a" + std::to_string(v) + (depth > 1 ? "!" : ""));
        // The queue holds b2 and a3 when this is published, so b10 goes behind them.
        if (v == 1)
            b.add(10);  // published from inside a delivery: must wait its turn
        --depth;
    });
    auto sb = b.listen([&](int v) {
        ++depth;
        log.push_back("b" + std::to_string(v) + (depth > 1 ? "!" : ""));
        --depth;
    });
    a.add(1);
    b.add(2);
    a.add(3);
    ASSERT_TRUE(waitUntil([&] { return log.size() == 4; }));
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "b2", "a3", "b10"}));
}

TEST(Broadcast, CancelStopsPendingDeliveriesAndLateListenersMissEarlierItems)
{
    Broadcast<int> b;
    std::vector<int> first;
    std::vector<int> late;
    auto s1 = b.listen([&](int v) { first.push_back(v); });
    b.add(1);
    // Item 1 is queued but not yet delivered at this point; the listener still misses it, since
    // what counts is the time of add(), not of delivery.
    auto s2 = b.listen([&](int v) { late.push_back(v); });
    b.add(2);
    s1.cancel();  // 1 and 2 are queued for s1 but must not arrive
    b.add(3);
    // A fixed wait, as there is no event to wait for when the check is that nothing arrives.
    spin(50ms);
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(late, (std::vector<int>{2, 3}));
    EXPECT_EQ(b.listenerCount(), 1);
}

TEST(Broadcast, NothingAfterCloseAndDoneIsSignalled)
{
    Broadcast<int> b;
    std::vector<int> got;
    bool done = false;
    auto sub = b.listen([&](int v) { got.push_back(v); }, [&] { done = true; });
    b.add(1);
    b.close();
    // Neither item arrives: 1 was queued and is dropped by the close, 2 comes after it.
    b.add(2);
    spin(50ms);
    EXPECT_TRUE(got.empty());
    EXPECT_TRUE(done);
    bool lateDone = false;
    auto late = b.listen([](int) {}, [&] { lateDone = true; });
    spin(20ms);
    EXPECT_TRUE(lateDone);
}

TEST(Broadcast, CancellingAfterCloseSkipsTheDoneCallback)
{
    Broadcast<int> b;
    bool done = false;
    auto sub = b.listen([](int) {}, [&] { done = true; });
    b.close();
    sub.cancel();  // the owner goes away before the queued done runs
    spin(20ms);
    EXPECT_FALSE(done);
}

TEST(Broadcast, DestroyedSubscriptionCancels)
{
    Broadcast<int> b;
    int count = 0;
    {
        auto sub = b.listen([&](int) { ++count; });
        b.add(1);
    }
    // The item was queued before the scope ended, yet the destroyed subscription keeps it from
    // reaching the listener.
    spin(30ms);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(b.listenerCount(), 0);
}

TEST(Broadcast, NextGivesTheNextItemOrNulloptOnClose)
{
    Broadcast<QString> b;
    // Fires from the loop that runTask() turns, so next() is already waiting when the item comes.
    QTimer::singleShot(10, [&] { b.add("x"); });
    EXPECT_EQ(runTask(b.next()), std::optional<QString>("x"));
    QTimer::singleShot(10, [&] { b.close(); });
    EXPECT_EQ(runTask(b.next()), std::nullopt);
}

TEST(Broadcast, ListenerExceptionIsReportedAndOthersStillGetTheItem)
{
    ErrorCapture errors;
    Broadcast<int> b;
    int got = 0;
    // Subscribed ahead of s2, so the throw happens before s2's turn, which shows that it does not
    // end the delivery.
    auto s1 = b.listen([](int) { throw std::runtime_error("bad listener"); });
    auto s2 = b.listen([&](int v) { got = v; });
    b.add(5);
    ASSERT_TRUE(waitUntil([&] { return got == 5; }));
    ASSERT_EQ(errors.errors.size(), 1u);
    EXPECT_NE(errors.errors[0].find("bad listener"), std::string::npos);
}

TEST(Broadcast, AnItemIsOnePostedCallHoweverManyListen)
{
    Broadcast<int> b;
    std::vector<std::string> log;
    std::vector<Subscription> subs;
    for (int l = 0; l < 5; ++l)
        subs.push_back(b.listen([&log, l](int v) { log.push_back(std::to_string(l) + ":" + std::to_string(v)); }));
    // Counted as a difference because other work may be pending already. Two items for five
    // listeners make ten deliveries but two posted calls.
    const int before = pendingPosts();
    b.add(1);
    b.add(2);
    EXPECT_EQ(pendingPosts() - before, 2);
    ASSERT_TRUE(waitUntil([&] { return log.size() == 10; }));
    // Each item reaches every listener, in the order they listened, before the next item.
    EXPECT_EQ(log, (std::vector<std::string>{"0:1", "1:1", "2:1", "3:1", "4:1", "0:2", "1:2", "2:2", "3:2", "4:2"}));
}

TEST(Broadcast, WhatTheFirstListenerDoesDuringADeliveryHoldsForTheOthers)
{
    enum class Act { listen, cancelSecond, cancelSelfAndClose, closeAndListen };
    struct Case {
        const char *name;
        Act act;
        std::vector<std::string> expected;
    };
    // Each case starts with items 1 and 2 queued, and first acts during item 1. For listen, late
    // subscribes after 2 was published and so gets 3 alone. For cancelSelfAndClose, first has no
    // done because it cancelled before the close, and second gets neither item, just its done.
    const std::vector<Case> cases{
        {"a listener subscribed meanwhile gets only what is published after it",
         Act::listen,
         {"first:1", "second:1", "first:2", "second:2", "first:3", "second:3", "late:3"}},
        {"a cancelled listener gets nothing more", Act::cancelSecond, {"first:1", "first:2"}},
        {"a close stops the item and ends every listener",
         Act::cancelSelfAndClose,
         {"first:1", "second:done"}},
        {"a close with a listener subscribed meanwhile", Act::closeAndListen, {"first:1", "first:done", "second:done", "late:done"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Broadcast<int> b;
        std::vector<std::string> log;
        Subscription first;
        Subscription second;
        Subscription late;
        first = b.listen(
            [&](int v) {
                log.push_back("first:" + std::to_string(v));
                // Acts once, on item 1. Without this the listen case would publish another 3 for
                // items 2 and 3 and go on without end.
                if (v != 1)
                    return;
                switch (c.act) {
                case Act::listen:
                    late = b.listen([&](int w) { log.push_back("late:" + std::to_string(w)); });
                    b.add(3);
                    break;
                case Act::cancelSecond: second.cancel(); break;
                case Act::cancelSelfAndClose:
                    first.cancel();
                    b.close();
                    break;
                case Act::closeAndListen:
                    b.close();
                    late = b.listen([](int) {}, [&] { log.push_back("late:done"); });
                    break;
                }
            },
            [&] { log.push_back("first:done"); });
        second = b.listen([&](int v) { log.push_back("second:" + std::to_string(v)); }, [&] { log.push_back("second:done"); });
        b.add(1);
        b.add(2);
        // Whatever the deliveries queued runs before a call posted after them.
        bool drained = false;
        // Two steps are needed: the outer call stands behind items 1 and 2, but their deliveries
        // may queue more, such as item 3 or a done. The inner call is posted after that and so
        // runs last.
        post([&] { post([&] { drained = true; }); });
        ASSERT_TRUE(waitUntil([&] { return drained; }));
        EXPECT_EQ(log, c.expected);
    }
}

// A turn whose posted calls run long leaves the rest for the next turn,
// behind the events that came meanwhile; paced work stays behind them all.
TEST(Post, ATurnOverItsTimeLetsEventsInBeforeTheRestInOrder)
{
    std::vector<std::string> log;
    struct Recorder : QObject {
        std::vector<std::string> *log;
        explicit Recorder(std::vector<std::string> *l) : log(l) {}
        bool event(QEvent *e) override
        {
            if (e->type() != QEvent::User)
                return QObject::event(e);
            log->push_back("event");
            return true;
        }
    } recorder(&log);
    post([&] {
        log.push_back("a");
        // Qt takes ownership of the event and deletes it after delivery, so it must come from the
        // heap.
        QCoreApplication::postEvent(&recorder, new QEvent(QEvent::User));
        // Six milliseconds overrun the turn, so b and c are held back and the event gets in ahead
        // of them.
        busyFor(6ms);
    });
    post([&] { log.push_back("b"); });
    pacedStep(&log, "paced");
    post([&] { log.push_back("c"); });
    ASSERT_TRUE(waitUntil([&] { return log.size() == 5; }));
    EXPECT_EQ(log, (std::vector<std::string>{"a", "event", "b", "c", "paced"}));
    EXPECT_EQ(pendingPosts(), 0);
}

TEST(Post, CallsOfAnySizeRunOnceInOrderAlsoWhileTheQueueWrapsAndGrows)
{
    std::vector<int> ran;
    auto freed = std::make_shared<int>(0);
    struct Big {
        std::array<char, 200> bytes{};
    };
    // Runs on across both batches, so the values posted are 0 to 339 and ran must equal that
    // sequence.
    int next = 0;
    auto postSome = [&](int n) {
        for (int i = 0; i < n; ++i, ++next) {
            // A move-only capture counts its end: each call is freed once, after it ran.
            auto token = std::unique_ptr<int, std::function<void(int *)>>(new int(next), [freed](int *p) {
                ++*freed;
                delete p;
            });
            // Every third call carries 200 extra bytes, so small and large calls mix in the queue
            // and each has to keep its place.
            if (next % 3 == 0)
                post([&ran, token = std::move(token), big = Big{}] { ran.push_back(*token + big.bytes[0]); });
            else
                post([&ran, token = std::move(token)] { ran.push_back(*token); });
        }
    };
    postSome(40);
    ASSERT_TRUE(waitUntil([&] { return ran.size() == 40; }));
    postSome(300);  // starts part way into the ring, wraps, then grows it
    ASSERT_TRUE(waitUntil([&] { return ran.size() == 340; }));
    std::vector<int> expected(340);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(ran, expected);
    EXPECT_EQ(*freed, 340);
}

TEST(Detached, ExceptionsAreReportedNotLost)
{
    ErrorCapture errors;
    auto failing = []() -> QCoro::Task<> {
        co_await QCoro::sleepFor(5ms);
        throw std::runtime_error("boom");
    };
    spawn(failing(), "Thing.start");
    ASSERT_TRUE(waitUntil([&] { return !errors.errors.empty(); }));
    EXPECT_EQ(errors.errors[0], "Thing.start: boom");
    EXPECT_EQ(runningSpawned(), 0);
}

TEST(Detached, NoResumeIntoAClosedOwner)
{
    struct Owner {
        Lifetime lifetime;
        int touched = 0;
    };
    ErrorCapture errors;
    auto owner = std::make_unique<Owner>();
    Completer<int> reply;
    bool unwound = false;
    auto work = [](Owner *o, LifetimeToken token, Completer<int> reply, bool *unwound) -> QCoro::Task<> {
        // Its destructor runs however the frame ends, so unwound becomes true even though the line
        // after the await is skipped.
        struct Flag {
            bool *f;
            ~Flag() { *f = true; }
        } flag{unwound};
        // The token is a parameter, held by the frame and not read through the owner. With the
        // lifetime closed, guard() ends the coroutine here, and nothing reaches the error handler.
        int v = co_await guard(token, reply);
        o->touched = v;  // must never run: the owner is gone
    };
    spawn(work(owner.get(), owner->lifetime.token(), reply, &unwound), "Owner.work");
    owner->lifetime.close();
    owner.reset();
    reply.complete(1);
    ASSERT_TRUE(waitUntil([&] { return unwound; }));
    EXPECT_TRUE(errors.errors.empty());
}

TEST(WhenAll, WaitsForAllKeepsOrderAndRethrowsFirstFailureAfterAll)
{
    auto delayed = [](int v, int ms) -> QCoro::Task<int> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
        co_return v;
    };
    std::vector<QCoro::Task<int>> tasks;
    // They finish in the order 2, 3, 1 (after 5, 15 and 30 ms), while the result keeps the order
    // of the vector.
    tasks.push_back(delayed(1, 30));
    tasks.push_back(delayed(2, 5));
    tasks.push_back(delayed(3, 15));
    EXPECT_EQ(runTask(whenAll(std::move(tasks))), (std::vector<int>{1, 2, 3}));

    bool slowFinished = false;
    auto slow = [](bool *f) -> QCoro::Task<> {
        co_await QCoro::sleepFor(40ms);
        *f = true;
    };
    auto fails = []() -> QCoro::Task<> {
        co_await QCoro::sleepFor(5ms);
        throw std::runtime_error("first");
    };
    std::vector<QCoro::Task<>> voids;
    voids.push_back(fails());
    voids.push_back(slow(&slowFinished));
    EXPECT_THROW(runTask(whenAll(std::move(voids))), std::runtime_error);
    // The failure comes at 5 ms and slow ends at 40 ms; a whenAll() that threw at once would leave
    // this false.
    EXPECT_TRUE(slowFinished);
}

// A task's value or its error, after a real suspension and without one.
TEST(Capture, GivesTheValueOrTheErrorAndNeverThrows)
{
    Completer<int> later;
    // Fires once runTask() turns the loop, so the task has to suspend before its value comes.
    QTimer::singleShot(0, [later]() mutable { later.complete(7); });
    auto value = runTask(capture([](Completer<int> c) -> QCoro::Task<int> { co_return co_await c; }(later)));
    ASSERT_TRUE(value);
    EXPECT_EQ(value.value(), 7);

    auto failing = []() -> QCoro::Task<int> {
        co_await QCoro::sleepFor(1ms);
        throw std::runtime_error("late");
    };
    auto error = runTask(capture(failing()));
    EXPECT_FALSE(error);
    EXPECT_THROW(error.value(), std::runtime_error);

    auto immediate = []() -> QCoro::Task<void> {
        throw std::logic_error("at once");
        // Not reached, but a co_return makes this lambda a coroutine; without it the throw would
        // leave the plain call before capture() could take it.
        co_return;
    };
    const auto voidError = runTask(capture(immediate()));
    EXPECT_FALSE(voidError.ok());
    EXPECT_THROW(voidError.rethrow(), std::logic_error);
    EXPECT_THROW(Captured<void>::failed(std::out_of_range("precondition")).rethrow(), std::out_of_range);
}

TEST(AsyncQueue, DeliversInOrderToOneConsumerAndEndsOnClose)
{
    AsyncQueue<int> q;
    std::vector<int> got;
    bool ended = false;
    auto consumer = [](AsyncQueue<int> *q, std::vector<int> *got, bool *ended) -> QCoro::Task<> {
        // Tests the optional, not the number, so a pushed 0 would not end the loop; the empty
        // optional after close() does.
        while (auto v = co_await q->pop())
            got->push_back(*v);
        *ended = true;
    };
    consumer(&q, &got, &ended);
    q.push(1);
    q.push(2);
    EXPECT_TRUE(got.empty());
    QTimer::singleShot(10, [&] {
        q.push(3);
        q.close();
        // 3 was pushed before the close and still arrives; this one is dropped.
        q.push(4);
    });
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    EXPECT_EQ(got, (std::vector<int>{1, 2, 3}));
}

TEST(FrameClock, EachRequestRunsOnceOnTheNextTickAndTheClockStopsWhenNoneIsLeft)
{
    auto &clock = FrameClock::instance();
    std::vector<std::string> log;
    FrameRequest a([&](double) { log.push_back("a"); });
    FrameRequest b([&](double) { log.push_back("b"); });
    auto gone = std::make_unique<FrameRequest>([&](double) { log.push_back("gone"); });
    a.request();
    a.request();  // already pending: still once
    b.request();
    gone->request();
    gone.reset();  // withdrawn with its owner
    EXPECT_TRUE(clock.isRunning());
    const long start = clock.ticks();
    ASSERT_TRUE(waitUntil([&] { return clock.ticks() > start; }, 2s));
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(a.isPending());
    EXPECT_FALSE(clock.isRunning());
}

TEST(FrameClock, ARequestMadeInAFrameRunsOnTheNextOne)
{
    auto &clock = FrameClock::instance();
    std::vector<long> frames;
    // The callback needs its own request object; the pointer is set before the first request(), so
    // it is valid when the first frame comes.
    FrameRequest *self = nullptr;
    FrameRequest again([&](double) {
        frames.push_back(clock.ticks());
        if (frames.size() < 3)
            self->request();
    });
    self = &again;
    again.request();
    ASSERT_TRUE(waitUntil([&] { return frames.size() == 3; }, 2s));
    // Consecutive ticks show that a request from inside a frame neither runs in the same frame nor
    // skips one.
    EXPECT_EQ(frames[1], frames[0] + 1);
    EXPECT_EQ(frames[2], frames[1] + 1);
    ASSERT_TRUE(waitUntil([&] { return !clock.isRunning(); }, 2s));
}

TEST(IdleTimer, ManyTouchesFireItOnceAndATouchAfterwardsArmsItAgain)
{
    int fired = 0;
    IdleTimer idle([&] { ++fired; });
    // A thousand touches leave one expiry; the total of 2 at the end shows that this loop made it
    // fire once.
    for (int i = 0; i < 1000; ++i)
        idle.touch(20ms);
    EXPECT_TRUE(idle.isActive());
    ASSERT_TRUE(waitUntil([&] { return fired > 0; }, 3s));
    EXPECT_FALSE(idle.isActive());
    idle.touch(20ms);
    ASSERT_TRUE(waitUntil([&] { return fired > 1; }, 3s));
    EXPECT_EQ(fired, 2);
    idle.touch(20ms);
    idle.stop();
    EXPECT_FALSE(idle.isActive());
}

// The work runs on another thread; the caller goes on on the loop's thread,
// with the value or the work's exception.
TEST(OffLoop, RunsAwayFromTheLoopAndResumesOnIt)
{
    const QThread *loopThread = QThread::currentThread();
    const QThread *workThread = nullptr;
    const auto value = testing_support::runTask([](const QThread **worker) -> QCoro::Task<int> {
        const int v = co_await morvi::offLoop([worker] {
            *worker = QThread::currentThread();
            return 42;
        });
        // Folds two checks into one result: -1 comes back when the coroutine resumes on a thread
        // other than the application's.
        co_return QThread::currentThread() == QCoreApplication::instance()->thread() ? v : -1;
    }(&workThread));
    EXPECT_EQ(value, 42);
    EXPECT_NE(workThread, nullptr);
    EXPECT_NE(workThread, loopThread);
    // The lambda has nothing to return, so its result type is spelled out; left to deduction it
    // would be void.
    EXPECT_THROW(testing_support::runTask(morvi::offLoop([]() -> int { throw std::runtime_error("bad bytes"); })), std::runtime_error);
}
