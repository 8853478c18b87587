#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <vector>

namespace morvi {

class FrameRequest;

// The display-frame tick of the thread's animated views: one timer for all
// of them, so that views asking for frames never start or stop timers of
// their own (a thread with hundreds of timers makes each start and stop a
// walk of its list). Runs only while some view asked for the next frame.
class FrameClock {
public:
    static FrameClock &instance();
    // The tick (16 ms); tests may change it.
    static std::chrono::milliseconds &interval();

    bool isRunning() const { return m_timer.isActive(); }
    int pendingCount() const;
    // Ticks run so far (for tests: frames between two points).
    long ticks() const { return m_ticks; }

private:
    friend class FrameRequest;
    FrameClock();
    void add(FrameRequest *request);
    void remove(FrameRequest *request);
    void tick();

    QTimer m_timer;
    std::vector<FrameRequest *> m_pending;
    std::vector<FrameRequest *> m_running;  // of the tick in progress
    long m_ticks = 0;
};

// A view's hold on the frame clock: request() calls onFrame once on the next
// tick with the seconds since the frame before (since the request for the
// first frame of a run).
// Asking again while pending does nothing; destroying it withdraws it.
class FrameRequest {
public:
    // `canBeSeen` (optional) gates requests: a view that cannot be seen
    // (hidden, scrolled away) asks for no frames and is behind until
    // resume() (from its show or paint event) asks for the one it missed.
    explicit FrameRequest(std::function<void(double seconds)> onFrame, std::function<bool()> canBeSeen = {});
    ~FrameRequest();
    FrameRequest(const FrameRequest &) = delete;
    FrameRequest &operator=(const FrameRequest &) = delete;

    void request();
    void cancel();
    // Withdraws a pending request and is behind (a view being hidden).
    void suspend();
    void resume();
    bool isPending() const { return m_pending; }
    bool isBehind() const { return m_behind; }

private:
    friend class FrameClock;
    void fire();

    std::function<void(double)> m_onFrame;
    std::function<bool()> m_canBeSeen;
    QElapsedTimer m_sinceFrame;
    bool m_pending = false;
    bool m_behind = false;
};

// Runs onIdle once `timeout` after the last touch(). A touch while it runs
// only notes the time, and the timer re-arms itself when it fires: no Qt
// timer is restarted per touch.
class IdleTimer {
public:
    explicit IdleTimer(std::function<void()> onIdle);
    void touch(std::chrono::milliseconds timeout);
    void stop() { m_timer.stop(); }
    bool isActive() const { return m_timer.isActive(); }

private:
    void fired();

    std::function<void()> m_onIdle;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_deadlineMs = 0;
    qint64 m_armedForMs = 0;
};

}  // namespace morvi
