#pragma once

#include "async/dispatcher.h"

#include <coroutine>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>

namespace morvi {

// A FIFO with one consumer that awaits items: `while (auto v = co_await q.pop())`.
// pop() gives nullopt once the queue is closed and drained. A second consumer
// waiting at the same time is a programming error and throws.
template<typename T>
class AsyncQueue {
    struct State {
        std::deque<T> items;
        std::coroutine_handle<> waiter;
        bool closed = false;
        bool wakePosted = false;
    };

public:
    AsyncQueue() : m_state(std::make_shared<State>()) {}

    void push(T item)
    {
        if (m_state->closed)
            return;
        m_state->items.push_back(std::move(item));
        wake();
    }
    void close()
    {
        m_state->closed = true;
        wake();
    }
    bool isClosed() const { return m_state->closed; }
    std::size_t size() const { return m_state->items.size(); }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return !state->items.empty() || state->closed; }
        void await_suspend(std::coroutine_handle<> h)
        {
            if (state->waiter)
                throw std::logic_error("AsyncQueue has one consumer");
            state->waiter = h;
        }
        std::optional<T> await_resume()
        {
            if (state->items.empty())
                return std::nullopt;
            T item = std::move(state->items.front());
            state->items.pop_front();
            return item;
        }
    };
    Awaiter pop() { return Awaiter{m_state}; }

private:
    void wake()
    {
        if (!m_state->waiter || m_state->wakePosted)
            return;
        m_state->wakePosted = true;
        post([s = m_state] {
            s->wakePosted = false;
            auto h = s->waiter;
            s->waiter = {};
            if (h)
                h.resume();
        });
    }
    std::shared_ptr<State> m_state;
};

}  // namespace morvi
