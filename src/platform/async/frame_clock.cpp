/*
 * Drives animation callbacks from one shared timer, and runs an idle callback after a quiet
 * period. A request puts itself on the clock's pending list and starts the timer if it is stopped;
 * the tick fires the whole list, and a view that wants another frame must ask again. The clock
 * holds bare pointers, so a request withdraws itself before it dies.
 */
#include "async/frame_clock.h"

#include <algorithm>

namespace morvi {

FrameClock &FrameClock::instance()
{
    // One per process: every view lives on the GUI thread.
    static FrameClock *clock = new FrameClock;
    return *clock;
}

std::chrono::milliseconds &FrameClock::interval()
{
    static std::chrono::milliseconds t{16};
    return t;
}

FrameClock::FrameClock()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
}

int FrameClock::pendingCount() const
{
    return static_cast<int>(m_pending.size());
}

void FrameClock::add(FrameRequest *request)
{
    m_pending.push_back(request);
    if (!m_timer.isActive())
        m_timer.start(interval());
}

void FrameClock::remove(FrameRequest *request)
{
    std::erase(m_pending, request);
    // A callback may cancel a request later in the same tick; blanking its slot, not erasing it,
    // keeps tick()'s index valid.
    std::replace(m_running.begin(), m_running.end(), request, static_cast<FrameRequest *>(nullptr));
}

void FrameClock::tick()
{
    ++m_ticks;
    // Requests made during the tick go to the next one.
    m_running = std::exchange(m_pending, {});
    for (std::size_t i = 0; i < m_running.size(); ++i)
        if (FrameRequest *r = m_running[i])
            r->fire();
    m_running.clear();
    // Checked after the callbacks, so a view that asked again from its own keeps the timer running
    // without a restart.
    if (m_pending.empty())
        m_timer.stop();
}

FrameRequest::FrameRequest(std::function<void(double)> onFrame, std::function<bool()> canBeSeen)
    : m_onFrame(std::move(onFrame)), m_canBeSeen(std::move(canBeSeen))
{
}

FrameRequest::~FrameRequest()
{
    cancel();
}

void FrameRequest::request()
{
    if (m_pending)
        return;
    if (m_canBeSeen && !m_canBeSeen()) {
        m_behind = true;
        return;
    }
    m_behind = false;
    m_pending = true;
    // A run of frames starts now unless the last frame was just before.
    if (!m_sinceFrame.isValid() || m_sinceFrame.elapsed() > 4 * FrameClock::interval().count())
        m_sinceFrame.start();
    FrameClock::instance().add(this);
}

void FrameRequest::cancel()
{
    if (!m_pending)
        return;
    m_pending = false;
    FrameClock::instance().remove(this);
}

void FrameRequest::suspend()
{
    if (!m_pending)
        return;
    cancel();
    m_behind = true;
}

void FrameRequest::resume()
{
    if (m_behind)
        request();
}

void FrameRequest::fire()
{
    // Cleared before the callback, or a request() made inside it would be ignored.
    m_pending = false;
    const double seconds = m_sinceFrame.isValid() ? m_sinceFrame.nsecsElapsed() / 1e9 : 0.0;
    m_sinceFrame.start();
    if (m_onFrame)
        m_onFrame(seconds);
}

IdleTimer::IdleTimer(std::function<void()> onIdle) : m_onIdle(std::move(onIdle))
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { fired(); });
    m_clock.start();
}

void IdleTimer::touch(std::chrono::milliseconds timeout)
{
    m_deadlineMs = m_clock.elapsed() + timeout.count();
    // Touched with 500 ms at 0 and again at 300, the timer still fires at 500, finds 300 ms left
    // and re-arms. Only an earlier deadline restarts it here.
    if (!m_timer.isActive() || m_deadlineMs < m_armedForMs) {
        m_armedForMs = m_deadlineMs;
        m_timer.start(timeout);
    }
}

void IdleTimer::fired()
{
    const qint64 remaining = m_deadlineMs - m_clock.elapsed();
    if (remaining > 0) {
        m_armedForMs = m_deadlineMs;
        m_timer.start(std::chrono::milliseconds(remaining));
        return;
    }
    if (m_onIdle)
        m_onIdle();
}

}  // namespace morvi
