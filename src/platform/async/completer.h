#pragma once

#include "async/dispatcher.h"

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>
#include <vector>

namespace morvi {

// A value that arrives later, completed or failed from outside and awaited by
// any number of coroutines.
//
// Resumption order: awaiters never run inside complete()/fail(). Each one is
// resumed on a later turn of the event loop, in the order it started waiting,
// and after anything posted before the completion. Awaiting a completer that
// is already done does not suspend. Copies share one state.
template<typename T = void>
class Completer {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    struct State {
        std::optional<Stored> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
        bool paced = false;
        bool done() const { return value.has_value() || error; }
    };

public:
    Completer() : m_state(std::make_shared<State>()) {}

    bool isCompleted() const { return m_state->done(); }
    // Awaiters resume as paced work (postPaced): for bulk work whose
    // answers should not crowd a turn either.
    void setPaced() { m_state->paced = true; }
    bool hasFailed() const { return static_cast<bool>(m_state->error); }

    // Returns false when it was already completed (the first outcome stays).
    template<typename U = T>
    requires(!std::is_void_v<U>) bool complete(U value)
    {
        if (m_state->done())
            return false;
        m_state->value.emplace(std::move(value));
        wake();
        return true;
    }

    template<typename U = T>
    requires std::is_void_v<U>
    bool complete()
    {
        if (m_state->done())
            return false;
        m_state->value.emplace();
        wake();
        return true;
    }

    bool fail(std::exception_ptr error)
    {
        if (m_state->done() || !error)
            return false;
        m_state->error = std::move(error);
        wake();
        return true;
    }

    template<typename E>
    bool failWith(E exception)
    {
        return fail(std::make_exception_ptr(std::move(exception)));
    }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done(); }
        void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
        T await_resume() const
        {
            if (state->error)
                std::rethrow_exception(state->error);
            if constexpr (!std::is_void_v<T>)
                return *state->value;
        }
    };

    Awaiter operator co_await() const noexcept { return Awaiter{m_state}; }

    // The value, when completed successfully.
    const Stored *peek() const { return m_state->value ? &*m_state->value : nullptr; }

private:
    void wake()
    {
        auto waiters = std::move(m_state->waiters);
        m_state->waiters.clear();
        for (auto h : waiters) {
            // The state stays alive until every waiter has resumed.
            auto resume = [h, keep = m_state]() { h.resume(); };
            if (m_state->paced)
                postPaced(std::move(resume));
            else
                post(std::move(resume));
        }
    }

    std::shared_ptr<State> m_state;
};

}  // namespace morvi
