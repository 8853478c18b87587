#pragma once

#include "async/completer.h"
#include "async/dispatcher.h"

#include <QCoroTask>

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

// The broadcast stream: many listeners; add() queues one delivery per listener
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
    };
    struct Core {
        std::vector<std::shared_ptr<Listener>> listeners;
        bool closed = false;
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
        prune();
        m_core->listeners.push_back(std::make_shared<Listener>(Listener{std::move(onItem), std::move(onDone), active}));
        return Subscription(active);
    }

    void add(T value)
    {
        if (m_core->closed)
            return;
        prune();
        auto shared = std::make_shared<const T>(std::move(value));
        for (const auto &l : m_core->listeners) {
            post([core = m_core, weak = std::weak_ptr<Listener>(l), shared] {
                auto listener = weak.lock();
                if (!listener || !*listener->active || core->closed)
                    return;
                listener->onItem(*shared);
            });
        }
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

private:
    void prune()
    {
        auto &ls = m_core->listeners;
        std::erase_if(ls, [](const std::shared_ptr<Listener> &l) { return !*l->active; });
    }

    std::shared_ptr<Core> m_core;
};

}  // namespace morvi
