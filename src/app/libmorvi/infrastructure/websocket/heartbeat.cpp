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
    // Runs for every incoming message: restart the one timer, never rebuild it.
    if (m_receive) {
        m_receive->start();
        return;
    }
    m_receive = std::make_unique<QTimer>();
    m_receive->setTimerType(Qt::PreciseTimer);
    m_receive->setSingleShot(true);
    m_receive->setInterval(receiveTimeout);
    QObject::connect(m_receive.get(), &QTimer::timeout, [this] { runGuarded(timeoutAction, "timeout"); });
    m_receive->start();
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
