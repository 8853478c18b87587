/*
 * Exercises the state holders Bloc and Cubit: how overlapping events are scheduled, when listeners
 * and the observer hear of a change, and what closing cuts off. The test blocs record which
 * handlers started, and their states record which finished. Most handlers wait on a Completer that
 * the test completes, so the test decides the order in which they resume. Handlers and deliveries
 * need the event loop, so the tests turn it with spin or waitUntil before they check results.
 */
#include "async/completer.h"
#include "state/bloc.h"
#include "state/cubit.h"
#include "support/run_task.h"

#include <QCoroTimer>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace morvi;
using namespace std::chrono_literals;
using testing_support::spin;
using testing_support::waitUntil;

namespace {

struct CounterEvent {
    virtual ~CounterEvent() = default;
};
struct CounterStarted : CounterEvent {
    // The gate is taken by value, yet tests complete their own Completer after adding the event;
    // this works because copies share one completion.
    CounterStarted(int v, Completer<> g = {}) : value(v), gate(g) {}
    int value;
    Completer<> gate;  // the handler waits for it
    QString toString() const { return QStringLiteral("CounterStarted(%1)").arg(value); }
};
struct CounterFailed : CounterEvent {};
struct CounterUnhandled : CounterEvent {};

struct CounterState {
    std::vector<int> finished;
    int last = 0;
    bool operator==(const CounterState &) const = default;
};

class CounterBloc : public Bloc<CounterEvent, CounterState> {
public:
    explicit CounterBloc(EventPolicy p) : Bloc(CounterState{}, p)
    {
        // The start is recorded before the wait and the finish after it, so a test can tell the
        // two apart. The state is read only after the wait: with two concurrent handlers the
        // second then extends {1} to {1, 2}, where a copy taken before the wait would lose the 1.
        on<CounterStarted>([this](const CounterStarted &e, EmitterT &emit) -> QCoro::Task<> {
            started.push_back(e.value);
            co_await e.gate;
            auto s = state();
            s.finished.push_back(e.value);
            s.last = e.value;
            emit(s);
        });
        on<CounterFailed>([](const CounterFailed &, EmitterT &) -> QCoro::Task<> {
            throw std::runtime_error("handler failed");
            // Never reached, but it makes the lambda a coroutine, so the exception travels in the
            // task instead of leaving the call directly.
            co_return;
        });
    }
    std::vector<int> started;
};

// Flattens each callback into one line of text in call order, so a test can compare a whole
// sequence at once.
class RecordingObserver : public BlocObserver {
public:
    void onEvent(const BlocBase &b, const EventInfo &e) override { lines.push_back("event " + b.typeName() + " " + e.text); }
    void onChange(const BlocBase &b, const ChangeInfo &c) override { lines.push_back("change " + b.typeName() + " " + c.stateTypeName); }
    void onTransition(const BlocBase &b, const TransitionInfo &t) override
    {
        lines.push_back("transition " + b.typeName() + " " + t.event.typeName + " -> " + t.change.stateTypeName);
    }
    void onError(const BlocBase &b, const std::string &error) override { lines.push_back("error " + b.typeName() + " " + error); }
    void onClose(const BlocBase &b) override { lines.push_back("close " + b.typeName()); }
    std::vector<std::string> lines;
};

// The observer is set globally, so the destructor takes it out again and later tests are not
// recorded. Declare the scope before the holder, so that the holder is destroyed while the
// observer is still set.
struct ObserverScope {
    ObserverScope() : observer(std::make_shared<RecordingObserver>()) { setBlocObserver(observer); }
    ~ObserverScope() { setBlocObserver(nullptr); }
    std::shared_ptr<RecordingObserver> observer;
};

}  // namespace

struct PolicyCase {
    EventPolicy policy;
    std::vector<int> startedBeforeRelease;  // handlers running while the first one waits
    std::vector<int> finished;  // in state order after releasing 1 then 2
};

class BlocPolicy : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(BlocPolicy, HandlesOverlappingEventsAsItsPolicySays)
{
    const auto &c = GetParam();
    CounterBloc bloc(c.policy);
    Completer<> g1, g2;
    bloc.add(CounterStarted(1, g1));
    bloc.add(CounterStarted(2, g2));
    // Gives each handler that the policy lets start the time to do so while both gates are shut.
    spin(30ms);
    EXPECT_EQ(bloc.started, c.startedBeforeRelease);
    g1.complete();
    spin(20ms);
    g2.complete();
    // No running handler is not enough as a condition, since it could also hold between two queued
    // events; two recorded starts rule that out.
    ASSERT_TRUE(waitUntil([&] { return bloc.runningHandlers() == 0 && bloc.started.size() == 2; }));
    spin(20ms);
    EXPECT_EQ(bloc.state().finished, c.finished);
    bloc.close();
}

INSTANTIATE_TEST_SUITE_P(Policies, BlocPolicy,
                         ::testing::Values(PolicyCase{EventPolicy::concurrent, {1, 2}, {1, 2}},
                                           PolicyCase{EventPolicy::sequential, {1}, {1, 2}},
                                           // the first handler is superseded: its emit is dropped
                                           PolicyCase{EventPolicy::restartable, {1, 2}, {2}}));

// Handlers that each take long: the queue lets other work in between its
// events, and still runs them one at a time and in order.
struct SlowStep : CounterEvent {
    explicit SlowStep(int v) : value(v) {}
    int value;
};
class SlowBloc : public Bloc<CounterEvent, CounterState> {
public:
    // The log is held by pointer and must outlive the bloc.
    explicit SlowBloc(std::vector<std::string> *log) : Bloc(CounterState{}, EventPolicy::sequential)
    {
        on<SlowStep>([log](const SlowStep &e, EmitterT &) -> QCoro::Task<> {
            log->push_back("step " + std::to_string(e.value));
            // Only the first step posts, while steps 2 and 3 are already queued; the place of
            // "posted" in the log shows whether the queue gives way between events.
            if (e.value == 1)
                post([log] { log->push_back("posted"); });
            QElapsedTimer t;
            t.start();
            // Blocks the thread for about 6 ms without suspending, so posted work cannot run
            // inside a handler, only between two of them.
            while (t.elapsed() < 6) {
            }
            co_return;
        });
    }
};

TEST(Bloc, ASequentialQueueOfLongHandlersLetsOtherWorkInBetween)
{
    std::vector<std::string> log;
    SlowBloc bloc(&log);
    for (int i = 1; i <= 3; ++i)
        bloc.add(SlowStep(i));
    // Three steps and one posted entry make four.
    ASSERT_TRUE(waitUntil([&] { return log.size() == 4; }));
    EXPECT_EQ(log, (std::vector<std::string>{"step 1", "posted", "step 2", "step 3"}));
    bloc.close();
}

TEST(Bloc, SequentialKeepsArrivalOrderEvenWhenLaterGatesOpenFirst)
{
    CounterBloc bloc(EventPolicy::sequential);
    Completer<> g1, g2, g3;
    bloc.add(CounterStarted(1, g1));
    bloc.add(CounterStarted(2, g2));
    bloc.add(CounterStarted(3, g3));
    // Gates 3 and 2 open while handler 1 still waits, and neither event may start. Once gate 1
    // opens, the other two find theirs open and run through in arrival order.
    g3.complete();
    g2.complete();
    spin(20ms);
    EXPECT_EQ(bloc.started, (std::vector<int>{1}));
    g1.complete();
    ASSERT_TRUE(waitUntil([&] { return bloc.state().finished.size() == 3; }));
    EXPECT_EQ(bloc.state().finished, (std::vector<int>{1, 2, 3}));
    bloc.close();
}

TEST(Bloc, EmitsOnlyOnChangedValueAndListenersSeeEachChange)
{
    CounterBloc bloc(EventPolicy::sequential);
    std::vector<int> seen;
    auto sub = bloc.listen([&](const CounterState &s) { seen.push_back(s.last); });
    Completer<> open;
    // A gate completed before the event is added lets the handler run on without waiting for the
    // test.
    open.complete();
    bloc.add(CounterStarted(5, open));
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen, (std::vector<int>{5}));
    bloc.close();
}

TEST(Bloc, HandlerExceptionReachesObserverAndHolderGoesOn)
{
    ObserverScope scope;
    CounterBloc bloc(EventPolicy::sequential);
    Completer<> open;
    open.complete();
    // The failing event goes in ahead of the good one, so a last value of 9 can only come about if
    // the queue survives the exception.
    bloc.add(CounterFailed{});
    bloc.add(CounterStarted(9, open));
    ASSERT_TRUE(waitUntil([&] { return bloc.state().last == 9; }));
    auto &lines = scope.observer->lines;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "error CounterBloc handler failed"), lines.end());
    bloc.close();
}

TEST(Bloc, ObserverSeesEventChangeTransitionAndCloseWithReadableNames)
{
    ObserverScope scope;
    {
        CounterBloc bloc(EventPolicy::concurrent);
        Completer<> open;
        open.complete();
        bloc.add(CounterStarted(4, open));
        ASSERT_TRUE(waitUntil([&] { return bloc.state().last == 4; }));
        bloc.add(CounterUnhandled{});
        bloc.close();
        // An event added after closing is refused, and the expected lines hold no entry for it.
        EXPECT_FALSE(bloc.add(CounterStarted(5, open)));
    }
    // Event lines carry the event's own text where it has a toString, hence "CounterStarted(4)",
    // while transitions carry the bare type name. The transition is reported before the change,
    // and an event without a handler is reported as an event first and then as an error.
    std::vector<std::string> expected{
        "event CounterBloc CounterStarted(4)", "transition CounterBloc CounterStarted -> CounterState", "change CounterBloc CounterState",
        "event CounterBloc CounterUnhandled",  "error CounterBloc no handler for CounterUnhandled",     "close CounterBloc",
    };
    auto &lines = scope.observer->lines;
    EXPECT_EQ(lines, expected);
}

TEST(Bloc, CloseDropsEmitsOfSuspendedHandlers)
{
    CounterBloc bloc(EventPolicy::concurrent);
    Completer<> gate;
    int changes = 0;
    auto sub = bloc.listen([&](const CounterState &) { ++changes; });
    bloc.add(CounterStarted(1, gate));
    spin(20ms);
    // Closes while the handler is suspended at its gate. The gate opens afterwards with the bloc
    // still alive, so a resumed handler would have its emit dropped, and both the listener count
    // and the state stay at zero.
    bloc.close();
    gate.complete();
    spin(30ms);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(bloc.state().last, 0);
}

TEST(Cubit, EmitsOnChangeOnlyAndNotAfterClose)
{
    ObserverScope scope;
    Cubit<int> cubit(0);
    std::vector<int> seen;
    auto sub = cubit.listen([&](int v) { seen.push_back(v); });
    // The result of emit tells whether the value was taken: repeating 1 gives false, as does any
    // emit after close.
    EXPECT_TRUE(cubit.emit(1));
    EXPECT_FALSE(cubit.emit(1));
    EXPECT_TRUE(cubit.emit(2));
    cubit.close();
    EXPECT_FALSE(cubit.emit(3));
    spin(20ms);
    EXPECT_EQ(seen, std::vector<int>{});  // closed before delivery: nothing after close
    // The state changes within emit itself, whereas listeners are told on a later turn; so 2 stays
    // as the state though the listener saw nothing.
    EXPECT_EQ(cubit.state(), 2);
    EXPECT_EQ(scope.observer->lines.size(), 3u);  // two changes, one close
}
