#pragma once

#include "async/broadcast.h"
#include "async/detached.h"
#include "async/dispatcher.h"
#include "async/next_turn.h"
#include "state/bloc_base.h"
#include "state/type_name.h"

#include <QCoroTask>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace morvi {

// How a handler takes events of its type.
enum class EventPolicy {
    concurrent,  // each handler starts as its event arrives, even while earlier ones wait
    sequential,  // one at a time, in arrival order
    restartable,  // a newer event replaces the one still running (its emits are dropped)
};

template<typename State>
class Emitter {
public:
    // Emits unless this handler was superseded or the holder closed.
    // Returns whether the state changed.
    bool operator()(State next) { return m_emit && !m_done ? m_emit(std::move(next)) : false; }
    bool emit(State next) { return (*this)(std::move(next)); }
    bool isDone() const { return m_done || !m_emit; }
    void markDone() { m_done = true; }

    std::function<bool(State)> m_emit;
    bool m_done = false;
};

// Events in, value states out. Events are values derived from Event; each
// event type has one handler, registered with on<E>(). A state is emitted only
// when it differs by value from the current one. A handler that throws ends;
// its error reaches the observer and the holder goes on with the next event.
// Destroy a Bloc only after close(): handlers that are still suspended then
// resume into a closed holder and their emits are dropped.
template<typename Event, typename State>
class Bloc : public BlocBase {
public:
    using EmitterT = Emitter<State>;

    Bloc(State initial, EventPolicy policy) : m_state(std::move(initial)), m_policy(policy), m_alive(std::make_shared<bool>(true)) {}
    ~Bloc() override
    {
        *m_alive = false;
        for (auto &r : m_handlers)
            for (auto &e : r->running)
                e->markDone();
        m_stream.close();
    }
    Bloc(const Bloc &) = delete;
    Bloc &operator=(const Bloc &) = delete;

    const State &state() const { return m_state; }
    Broadcast<State> &stream() { return m_stream; }
    Subscription listen(std::function<void(const State &)> fn) { return m_stream.listen(std::move(fn)); }
    EventPolicy policy() const { return m_policy; }

    // Coroutine handler.
    template<typename E>
    void on(std::function<QCoro::Task<>(const E &, EmitterT &)> handler, std::optional<EventPolicy> policy = std::nullopt)
    {
        auto reg = std::make_shared<Registration>();
        reg->policy = policy.value_or(m_policy);
        reg->matches = [](const Event &e) { return dynamic_cast<const E *>(&e) != nullptr; };
        reg->describe = [](const Event &e) { return describe(static_cast<const E &>(e)); };
        reg->run = [handler = std::move(handler)](std::shared_ptr<const Event> e, EmitterT &emit) {
            return handler(static_cast<const E &>(*e), emit);
        };
        m_handlers.push_back(std::move(reg));
    }

    // Plain handler (runs to completion at once).
    template<typename E>
    void onSync(std::function<void(const E &, EmitterT &)> handler, std::optional<EventPolicy> policy = std::nullopt)
    {
        on<E>(
            [handler = std::move(handler)](const E &e, EmitterT &emit) -> QCoro::Task<> {
                handler(e, emit);
                co_return;
            },
            policy);
    }

    // Queues the event; its handler starts on a later turn of the event loop.
    // Returns false when the holder is closed.
    template<typename E>
    requires std::derived_from<E, Event>
    bool add(E event) { return addEvent(std::make_shared<const E>(std::move(event))); }

    bool addEvent(std::shared_ptr<const Event> event)
    {
        if (m_closed || !event)
            return false;
        std::shared_ptr<Registration> reg;
        for (auto &r : m_handlers)
            if (r->matches(*event)) {
                reg = r;
                break;
            }
        ++m_eventsAdded;
        notifyEvent(eventInfo(*event, reg.get()));
        if (!reg) {
            notifyError("no handler for " + typeNameOf(*event));
            return true;
        }
        dispatch(reg, std::move(event));
        return true;
    }

    // Ends handling: running handlers can no longer emit, the stream closes.
    virtual void close()
    {
        if (m_closed)
            return;
        m_closed = true;
        for (auto &r : m_handlers) {
            r->queue.clear();
            for (auto &e : r->running)
                e->markDone();
        }
        m_stream.close();
        notifyClose();
    }

    // Handlers still running (for tests).
    int runningHandlers() const
    {
        int n = 0;
        for (auto &r : m_handlers)
            n += static_cast<int>(r->running.size());
        return n;
    }

protected:
    // Lets subclasses report failures caught in their own code.
    void addError(const std::string &error) { notifyError(error); }
    // Events taken so far: a holder can tell whether one it added is still
    // the last in line.
    std::uint64_t eventsAdded() const { return m_eventsAdded; }

private:
    struct Registration {
        EventPolicy policy = EventPolicy::concurrent;
        std::function<bool(const Event &)> matches;
        std::function<std::string(const Event &)> describe;
        std::function<QCoro::Task<>(std::shared_ptr<const Event>, EmitterT &)> run;
        std::deque<std::shared_ptr<const Event>> queue;
        std::vector<std::shared_ptr<EmitterT>> running;
        bool draining = false;
    };

    static EventInfo eventInfo(const Event &e, const Registration *reg)
    {
        return EventInfo{typeid(e), typeNameOf(e), reg ? reg->describe(e) : typeNameOf(e)};
    }

    void dispatch(std::shared_ptr<Registration> reg, std::shared_ptr<const Event> event)
    {
        std::weak_ptr<bool> alive = m_alive;
        if (reg->policy == EventPolicy::sequential) {
            reg->queue.push_back(std::move(event));
            if (!reg->draining) {
                reg->draining = true;
                post([this, alive, reg] {
                    if (alive.lock() && *alive.lock())
                        spawn(drain(reg, alive), "Bloc sequential handler");
                });
            }
            return;
        }
        post([this, alive, reg, event = std::move(event)]() mutable {
            auto a = alive.lock();
            if (!a || !*a || m_closed)
                return;
            if (reg->policy == EventPolicy::restartable)
                for (auto &e : reg->running)
                    e->markDone();
            spawn(runOne(reg, std::move(event), alive), "Bloc handler");
        });
    }

    // A queue that takes long lets the event loop in between its events
    // (input, paints, sockets) once the turn has used its time, still one
    // event at a time and in order.
    QCoro::Task<> drain(std::shared_ptr<Registration> reg, std::weak_ptr<bool> alive)
    {
        while (true) {
            auto a = alive.lock();
            if (!a || !*a || m_closed || reg->queue.empty())
                break;
            if (turnIsOver()) {
                a.reset();
                co_await nextTurn();
                continue;
            }
            auto event = std::move(reg->queue.front());
            reg->queue.pop_front();
            co_await runOne(reg, std::move(event), alive);
        }
        if (auto a = alive.lock(); a && *a)
            reg->draining = false;
    }

    QCoro::Task<> runOne(std::shared_ptr<Registration> reg, std::shared_ptr<const Event> event, std::weak_ptr<bool> alive)
    {
        auto emitter = std::make_shared<EmitterT>();
        emitter->m_emit = [this, alive, event, reg](State next) {
            auto a = alive.lock();
            if (!a || !*a)
                return false;
            return emitState(std::move(next), *event, reg.get());
        };
        reg->running.push_back(emitter);
        try {
            co_await reg->run(event, *emitter);
        } catch (const OwnerClosed &) {
        } catch (const std::exception &e) {
            if (auto a = alive.lock(); a && *a)
                notifyError(e.what());
        } catch (...) {
            if (auto a = alive.lock(); a && *a)
                notifyError("unknown exception");
        }
        emitter->markDone();
        if (auto a = alive.lock(); a && *a)
            std::erase(reg->running, emitter);
    }

    bool emitState(State next, const Event &cause, const Registration *reg)
    {
        if (m_closed || next == m_state)
            return false;
        ChangeInfo change{morvi::typeName<State>(), [current = m_state] { return describe(current); }, [next] { return describe(next); }};
        notifyTransition(TransitionInfo{change, eventInfo(cause, reg)});
        notifyChange(change);
        m_state = std::move(next);
        m_stream.add(m_state);
        return true;
    }

    State m_state;
    std::uint64_t m_eventsAdded = 0;
    EventPolicy m_policy;
    std::shared_ptr<bool> m_alive;
    std::vector<std::shared_ptr<Registration>> m_handlers;
    Broadcast<State> m_stream;
};

}  // namespace morvi
