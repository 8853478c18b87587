#pragma once

#include "async/dispatcher.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace testing_support {

// Spins the event loop until pred() holds or the time is up; returns pred().
inline bool waitUntil(const std::function<bool()> &pred, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    QDeadlineTimer deadline(timeout);
    while (!pred()) {
        if (deadline.hasExpired())
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// Spins the event loop for the given time, then on until no posted call
// waits: a loaded machine falls behind on them, and a check after the spin
// must not depend on how far it got.
inline void spin(std::chrono::milliseconds duration)
{
    QDeadlineTimer deadline(duration);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    if (!waitUntil([] { return morvi::pendingPosts() == 0; }, std::chrono::seconds(5)))
        qWarning("spin: posted calls still waiting after the bound");
}

template<typename T>
struct TaskOutcome {
    bool done = false;
    std::optional<std::conditional_t<std::is_void_v<T>, int, T>> value;
    std::exception_ptr error;
};

// Takes everything by value so that a timed-out task never writes into a
// finished caller's stack.
template<typename T>
QCoro::Task<> awaitInto(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> out)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            out->value = 0;
        } else {
            out->value = co_await task;
        }
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

// Runs a task to its end with a bounded wait; rethrows its exception.
template<typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    auto out = std::make_shared<TaskOutcome<T>>();
    awaitInto(std::move(task), out);
    if (!waitUntil([&] { return out->done; }, timeout))
        throw std::runtime_error("runTask: timed out");
    if (out->error)
        std::rethrow_exception(out->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*out->value);
}

}  // namespace testing_support
