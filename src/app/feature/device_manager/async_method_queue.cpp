/*
 * Starts queued coroutines in arrival order while fewer than the limit are active. A finished item
 * gives its place back and posts another pass over the queue, so waiting work starts without a
 * further call. The count and the queue live in a shared state that each running item holds.
 */
#include "feature/device_manager/async_method_queue.h"

#include "async/capture.h"
#include "async/detached.h"
#include "async/dispatcher.h"
#include "core/log/log.h"
#include "feature/host/domain/host_repository.h"

#include <QString>

#include <stdexcept>

QString errorText(const std::exception_ptr &error)
{
    if (!error)
        return QStringLiteral("unknown error");
    try {
        std::rethrow_exception(error);
    } catch (const HostInstanceDuplicatedException &e) {
        return e.toString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

AsyncMethodQueue::AsyncMethodQueue(int limit) : m_state(std::make_shared<State>())
{
    // With a limit of 0 or less nothing would ever start, so it becomes 1.
    m_state->limit = limit > 0 ? limit : 1;
}

void AsyncMethodQueue::add(AsyncMedthod item)
{
    m_state->queue.push_back(std::move(item));
    runNext(m_state);
}

void AsyncMethodQueue::runNext()
{
    runNext(m_state);
}

void AsyncMethodQueue::runNext(const std::shared_ptr<State> &state)
{
    while (state->activeCount < state->limit && !state->queue.empty()) {
        // Counted and taken off the queue before the spawn, so the state is already right if the
        // item runs at once.
        ++state->activeCount;
        auto item = std::move(state->queue.front());
        state->queue.pop_front();
        morvi::spawn(runItem(state, std::move(item)), "AsyncMethodQueue.runNext");
    }
}

QCoro::Task<void> AsyncMethodQueue::runItem(std::shared_ptr<State> state, AsyncMedthod item)
{
    // Stands as the result when run is empty, so such an item ends in the error path.
    auto ran = morvi::Captured<void>::failed(std::logic_error("queued item without work"));
    if (item.run)
        ran = co_await morvi::capture(item.run());
    std::exception_ptr error = ran.error();
    if (!error && item.onSuccess) {
        try {
            item.onSuccess();
        } catch (...) {
            error = std::current_exception();
        }
    }
    bool ownerClosed = false;
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const morvi::OwnerClosed &) {
            // Neither onError nor the log hears of a closed owner, but the place below is still
            // freed.
            ownerClosed = true;
        } catch (...) {
        }
    }
    if (error && !ownerClosed) {
        // The item's own handler must not stop the queue. An error it takes
        // is its to log: a second line here doubled every failed connection.
        try {
            if (item.onError)
                item.onError(error);
            else
                Log::e(QStringLiteral("AsyncMethodQueue.runNext() Error: ") + errorText(error));
        } catch (...) {
            Log::e(QStringLiteral("AsyncMethodQueue.runNext() Error: ") + errorText(std::current_exception()));
        }
    }
    // A place not given back would lower the limit for good. The next pass is posted rather than
    // called, so items that finish at once do not nest.
    --state->activeCount;
    morvi::post([state] { runNext(state); });
}
