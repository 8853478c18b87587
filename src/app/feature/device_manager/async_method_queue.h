#pragma once

#include <QCoroTask>

#include <deque>
#include <exception>
#include <functional>
#include <memory>

// One queued piece of work: run, then the success action; a failure of
// either goes to onError.
struct AsyncMedthod {
    std::function<QCoro::Task<void>()> run;
    std::function<void()> onSuccess;
    std::function<void(std::exception_ptr)> onError;
};

// Runs queued work in arrival order, at most `limit` at once. The queue may be
// destroyed while items run: they finish against the shared state.
class AsyncMethodQueue {
public:
    explicit AsyncMethodQueue(int limit = 1000);

    void add(AsyncMedthod item);
    void runNext();

    int limit() const { return m_state->limit; }
    int activeCount() const { return m_state->activeCount; }
    int queuedCount() const { return static_cast<int>(m_state->queue.size()); }

private:
    struct State {
        int limit = 1000;
        int activeCount = 0;
        std::deque<AsyncMedthod> queue;
    };
    static void runNext(const std::shared_ptr<State> &state);
    static QCoro::Task<void> runItem(std::shared_ptr<State> state, AsyncMedthod item);

    std::shared_ptr<State> m_state;
};

// The text of an error for the log.
QString errorText(const std::exception_ptr &error);
