#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

// Settings of a keep-alive: the send period, the receive time-out and what to
// run for each.
class HeartbeatBase {
public:
    HeartbeatBase(std::chrono::milliseconds sendPeriod, std::chrono::milliseconds receiveTimeout, std::function<void()> send,
                  std::function<void()> onTimeout)
        : sendPeriod(sendPeriod), receiveTimeout(receiveTimeout), sendAction(std::move(send)), timeoutAction(std::move(onTimeout))
    {
    }
    virtual ~HeartbeatBase() = default;

    const std::chrono::milliseconds sendPeriod;
    const std::chrono::milliseconds receiveTimeout;
    const std::function<void()> sendAction;
    const std::function<void()> timeoutAction;
};

// The periodic send timer (keep-alive) and the one-shot receive timer (watchdog).
class Heartbeat : public HeartbeatBase {
public:
    using HeartbeatBase::HeartbeatBase;
    ~Heartbeat() override { dispose(); }

    // Restarts the periodic timer: the first tick comes one period from now.
    void resetPeriodicSendTimer();
    void resetReceiveTimer();
    void cancelPeriodicSendTimer();
    void cancelReceiveTimer();
    void dispose();

    bool isSending() const { return m_send && m_send->isActive(); }
    bool isWatching() const { return m_receive && m_receive->isActive(); }

private:
    void receiveTimerFired();

    std::unique_ptr<QTimer> m_send;
    std::unique_ptr<QTimer> m_receive;
    QElapsedTimer m_received;
    qint64 m_lastReceivedMs = 0;
};
