#pragma once

#include "async/completer.h"
#include "async/dispatcher.h"

#include <QCoroTask>

#include <atomic>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

namespace morvi {

// Thrown into a coroutine that resumes after its owner closed, so that it
// unwinds without touching the owner. Detached tasks swallow it quietly.
class OwnerClosed : public std::runtime_error {
public:
    OwnerClosed() : std::runtime_error("owner closed") {}
};

class LifetimeToken {
public:
    LifetimeToken() = default;
    explicit LifetimeToken(std::shared_ptr<const bool> alive) : m_alive(std::move(alive)) {}
    bool isAlive() const { return m_alive && *m_alive; }
    // Throws OwnerClosed when the owner is gone.
    void check() const
    {
        if (!isAlive())
            throw OwnerClosed();
    }

private:
    std::shared_ptr<const bool> m_alive;
};

// Held by an owner; close() (or destruction) marks every token dead.
class Lifetime {
public:
    Lifetime() : m_alive(std::make_shared<bool>(true)) {}
    ~Lifetime() { close(); }
    Lifetime(const Lifetime &) = delete;
    Lifetime &operator=(const Lifetime &) = delete;

    void close() { *m_alive = false; }
    bool isClosed() const { return !*m_alive; }
    LifetimeToken token() const { return LifetimeToken(m_alive); }

private:
    std::shared_ptr<bool> m_alive;
};

// Awaits the task, then throws OwnerClosed instead of resuming into an owner
// that closed meanwhile.
template<typename T>
QCoro::Task<T> guard(LifetimeToken token, QCoro::Task<T> task)
{
    if constexpr (std::is_void_v<T>) {
        co_await task;
        token.check();
    } else {
        auto value = co_await task;
        token.check();
        co_return value;
    }
}

template<typename T>
QCoro::Task<T> guard(LifetimeToken token, Completer<T> completer)
{
    if constexpr (std::is_void_v<T>) {
        co_await completer;
        token.check();
    } else {
        auto value = co_await completer;
        token.check();
        co_return value;
    }
}

// Starts-and-forgets: the task keeps running; an exception it ends with is
// reported (with `what`) instead of being lost. OwnerClosed is not an error.
void spawn(QCoro::Task<> task, std::string what);

// Number of spawned tasks still running (for tests and shutdown checks).
int runningSpawned();

}  // namespace morvi
