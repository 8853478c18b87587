#include "libmorvi/infrastructure/websocket/heartbeat.h"

#include "core/log/log.h"

namespace {
// Timer callbacks must never let an exception out.
void runGuarded(const std::function<void()> &fn, const char *what)
{
    if (!fn)
        return;
    try {
        fn();
    } catch (const std::exception &e) {
        Log::w(QStringLiteral("Heartbeat.%1 error: %2").arg(QLatin1String(what), QString::fromUtf8(e.what())));
    }
}
}  // namespace

void Heartbeat::resetPeriodicSendTimer()
{
    cancelPeriodicSendTimer();
    m_send = std::make_unique<QTimer>();
    m_send->setTimerType(Qt::PreciseTimer);
    m_send->setInterval(sendPeriod);
    QObject::connect(m_send.get(), &QTimer::timeout, [this] { runGuarded(sendAction, "send"); });
    m_send->start();
}

void Heartbeat::resetReceiveTimer()
{
    // Runs for every incoming message. Restarting a timer costs a walk of the
    // thread's timer list, which thousands of connections make long; so a
    // running watch only notes the time and re-arms itself when it fires.
    if (!m_received.isValid())
        m_received.start();
    m_lastReceivedMs = m_received.elapsed();
    if (m_receive && m_receive->isActive())
        return;
    if (!m_receive) {
        m_receive = std::make_unique<QTimer>();
        m_receive->setTimerType(Qt::PreciseTimer);
        m_receive->setSingleShot(true);
        QObject::connect(m_receive.get(), &QTimer::timeout, [this] { receiveTimerFired(); });
    }
    m_receive->start(receiveTimeout);
}

void Heartbeat::receiveTimerFired()
{
    const qint64 remaining = receiveTimeout.count() - (m_received.elapsed() - m_lastReceivedMs);
    if (remaining > 0) {
        m_receive->start(std::chrono::milliseconds(remaining));
        return;
    }
    runGuarded(timeoutAction, "timeout");
}

void Heartbeat::cancelPeriodicSendTimer()
{
    if (m_send)
        m_send->stop();
}

void Heartbeat::cancelReceiveTimer()
{
    if (m_receive)
        m_receive->stop();
}

void Heartbeat::dispose()
{
    cancelPeriodicSendTimer();
    cancelReceiveTimer();
}
