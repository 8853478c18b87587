#pragma once

#include <QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

namespace morvi {

// What a task ended with: its value, or the error it threw. Lets a coroutine
// log or translate a failure after the wait without a try/catch block around
// each co_await (a co_await may not stand inside a handler).
template<typename T>
class Captured {
public:
    bool ok() const { return !m_error; }
    explicit operator bool() const { return ok(); }
    const std::exception_ptr &error() const { return m_error; }
    // The value; rethrows the error when there is one.
    T &value()
    {
        if (m_error)
            std::rethrow_exception(m_error);
        return *m_value;
    }
    const T &value() const
    {
        if (m_error)
            std::rethrow_exception(m_error);
        return *m_value;
    }
    // A failure without a wait (a precondition that does not hold).
    template<typename E>
    static Captured failed(E error)
    {
        Captured out;
        out.m_error = std::make_exception_ptr(std::move(error));
        return out;
    }
    // Throws the error again, if any.
    void rethrow() const
    {
        if (m_error)
            std::rethrow_exception(m_error);
    }

    std::optional<T> m_value;
    std::exception_ptr m_error;
};

template<>
class Captured<void> {
public:
    bool ok() const { return !m_error; }
    explicit operator bool() const { return ok(); }
    const std::exception_ptr &error() const { return m_error; }
    void rethrow() const
    {
        if (m_error)
            std::rethrow_exception(m_error);
    }
    template<typename E>
    static Captured failed(E error)
    {
        Captured out;
        out.m_error = std::make_exception_ptr(std::move(error));
        return out;
    }

    std::exception_ptr m_error;
};

// Awaits the task and gives its value or its error; never throws itself.
template<typename T>
QCoro::Task<Captured<T>> capture(QCoro::Task<T> task)
{
    Captured<T> out;
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            out.m_value.emplace(co_await std::move(task));
    } catch (...) {
        out.m_error = std::current_exception();
    }
    co_return out;
}

}  // namespace morvi
