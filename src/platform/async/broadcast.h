#pragma once

#include "async/completer.h"
#include "async/dispatcher.h"

#include <QCoroTask>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace morvi {

// A listener's hold on a stream. Cancelling (or destroying) it stops delivery
// at once, also of items already published and not yet delivered.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::shared_ptr<bool> active) : m_active(std::move(active)) {}
    ~Subscription() { cancel(); }
    Subscription(Subscription &&o) noexcept : m_active(std::move(o.m_active)) {}
    Subscription &operator=(Subscription &&o) noexcept
    {
        if (this != &o) {
            cancel();
            m_active = std::move(o.m_active);
        }
        return *this;
    }
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;

    void cancel()
    {
        if (m_active)
            *m_active = false;
        m_active.reset();
    }
    bool isActive() const { return m_active && *m_active; }

private:
    std::shared_ptr<bool> m_active;
};

// The broadcast stream: many listeners; add() queues one delivery to each listener
// subscribed at that moment (late listeners miss earlier items); deliveries run
// on later turns of the event loop in publication order, never inside add();
// nothing is delivered after close() or after a listener cancelled. Copies of
// a Broadcast share one stream.
template<typename T>
class Broadcast {
    struct Listener {
        std::function<void(const T &)> onItem;
        std::function<void()> onDone;
        std::shared_ptr<bool> active;
        std::uint64_t since = 0;  // the first item it gets
    };
    struct Core {
        std::vector<std::shared_ptr<Listener>> listeners;
        std::uint64_t published = 0;  // items added so far
        std::uint64_t listens = 0;    // listen() calls so far
        std::size_t pruneAt = 8;
        int delivering = 0;
        bool pruneSoon = false;  // a delivery met mostly cancelled listeners
        bool closed = false;

        void prune()
        {
            std::erase_if(listeners, [](const std::shared_ptr<Listener> &l) { return !*l->active; });
            pruneAt = std::max<std::size_t>(8, 2 * listeners.size());
            pruneSoon = false;
        }
    };

public:
    Broadcast() : m_core(std::make_shared<Core>()) {}

    Subscription listen(std::function<void(const T &)> onItem, std::function<void()> onDone = {})
    {
        auto active = std::make_shared<bool>(!m_core->closed);
        if (m_core->closed) {
            if (onDone)
                post(std::move(onDone));
            return Subscription(active);
        }
        // Cancelled listeners go now and then, not on every call: streams
        // with hundreds of listeners are listened to again and again.
        if ((m_core->pruneSoon || m_core->listeners.size() >= m_core->pruneAt) && m_core->delivering == 0)
            m_core->prune();
        m_core->listeners.push_back(std::make_shared<Listener>(Listener{std::move(onItem), std::move(onDone), active, m_core->published}));
        ++m_core->listens;
        return Subscription(active);
    }

    // One posted call per item delivers it to every listener subscribed at
    // this moment, in the order they subscribed.
    void add(T value)
    {
        if (m_core->closed)
            return;
        if (m_core->pruneSoon && m_core->delivering == 0)
            m_core->prune();
        if (!hasActiveListener())
            return;
        const std::uint64_t item = m_core->published++;
        post([core = m_core, item, value = std::move(value)] { deliver(*core, item, value); });
    }

    // Delivers at once to every listener subscribed now, in their order: for
    // a publisher that already runs on a posted call of its own (a merged
    // value flushed once per turn), so that it costs one call, not two.
    // Never from inside a call that a listener may have made.
    void deliverNow(const T &value)
    {
        if (m_core->closed || !hasActiveListener())
            return;
        const std::shared_ptr<Core> core = m_core;  // a listener may drop the stream's owner
        deliver(*core, core->published++, value);
    }

    void close()
    {
        if (m_core->closed)
            return;
        m_core->closed = true;
        auto listeners = std::move(m_core->listeners);
        m_core->listeners.clear();
        for (const auto &l : listeners) {
            if (!*l->active)
                continue;
            // The listener may cancel before this runs: its owner can be gone then.
            post([l] {
                if (!*l->active)
                    return;
                *l->active = false;
                if (l->onDone)
                    l->onDone();
            });
        }
    }

    bool isClosed() const { return m_core->closed; }

    int listenerCount() const
    {
        int n = 0;
        for (const auto &l : m_core->listeners)
            n += *l->active ? 1 : 0;
        return n;
    }

    // The next item published from now on, or nullopt when the stream closes.
    QCoro::Task<std::optional<T>> next()
    {
        Completer<std::optional<T>> done;
        auto sub = listen([done](const T &v) mutable { done.complete(std::optional<T>(v)); },
                          [done]() mutable { done.complete(std::optional<T>()); });
        auto value = co_await done;
        co_return value;
    }

    // Grows with every listen(): while it stays the same, no listener came
    // that a publisher's last walk of the list (hasActiveListener) missed.
    std::uint64_t listensSoFar() const { return m_core->listens; }

    bool hasActiveListener() const
    {
        for (const auto &l : m_core->listeners)
            if (*l->active)
                return true;
        return false;
    }

private:
    // Listeners may listen, cancel, publish or close the stream meanwhile:
    // the list is walked by index (nothing is pruned while delivering), and
    // each listener is held while it runs.
    static void deliver(Core &core, std::uint64_t item, const T &value)
    {
        ++core.delivering;
        std::size_t cancelled = 0;
        for (std::size_t i = 0; i < core.listeners.size() && !core.closed; ++i) {
            if (!*core.listeners[i]->active) {
                ++cancelled;
                continue;
            }
            if (core.listeners[i]->since > item)
                continue;
            const std::shared_ptr<Listener> listener = core.listeners[i];
            try {
                listener->onItem(value);
            } catch (const std::exception &e) {
                reportError("posted callback", e.what());
            } catch (...) {
                reportError("posted callback", "unknown exception");
            }
        }
        --core.delivering;
        if (cancelled > 4 && 2 * cancelled > core.listeners.size())
            core.pruneSoon = true;
    }

    std::shared_ptr<Core> m_core;
};

}  // namespace morvi
