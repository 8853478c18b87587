#include "core/helpers/refreshable_debounce_timer.h"

#include "core/log/log.h"

#include <exception>

RefreshableDebounceTimer::RefreshableDebounceTimer(std::chrono::milliseconds delay) : m_delay(delay) {}

RefreshableDebounceTimer::~RefreshableDebounceTimer()
{
    dispose();
}

void RefreshableDebounceTimer::schedule(std::function<void()> action)
{
    dispose();
    m_action = std::move(action);
    m_timer = new QTimer();
    m_timer->setSingleShot(true);
    // The host's matrix check waits the delay after the last notification;
    // a coarse timer would stretch it by up to 5%.
    m_timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] {
        // Forget the timer first, so that the action may schedule again.
        auto action = std::move(m_action);
        m_action = nullptr;
        m_timer->deleteLater();
        m_timer = nullptr;
        if (!action)
            return;
        try {
            action();
        } catch (const std::exception &e) {
            Log::e(QStringLiteral("RefreshableDebounceTimer.schedule Error: ") + QString::fromUtf8(e.what()), QString::fromUtf8(e.what()));
        } catch (...) {
            Log::e(QStringLiteral("RefreshableDebounceTimer.schedule Error: unknown exception"));
        }
    });
    m_timer->start(m_delay);
}

void RefreshableDebounceTimer::dispose()
{
    m_action = nullptr;
    if (m_timer) {
        m_timer->stop();
        m_timer->deleteLater();
        m_timer = nullptr;
    }
}

bool RefreshableDebounceTimer::isPending() const
{
    return m_timer != nullptr;
}
