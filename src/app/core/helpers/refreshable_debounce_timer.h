#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

// A one-shot timer that every schedule() restarts: the action runs once, the
// delay after the last call of a burst.
class RefreshableDebounceTimer {
public:
    explicit RefreshableDebounceTimer(std::chrono::milliseconds delay = std::chrono::milliseconds(300));
    ~RefreshableDebounceTimer();
    RefreshableDebounceTimer(const RefreshableDebounceTimer &) = delete;
    RefreshableDebounceTimer &operator=(const RefreshableDebounceTimer &) = delete;

    // Cancels a pending run and starts the wait again for `action`.
    void schedule(std::function<void()> action);
    // Cancels a pending run; the action does not run.
    void dispose();

    bool isPending() const;
    std::chrono::milliseconds delay() const { return m_delay; }

private:
    std::chrono::milliseconds m_delay;
    QTimer *m_timer = nullptr;
    std::function<void()> m_action;
};
