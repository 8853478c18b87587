#include "async/dispatcher.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QObject>
#include <QPointer>

#include <deque>

namespace morvi {
namespace {

class Dispatcher : public QObject {
public:
    static Dispatcher &instance()
    {
        static Dispatcher *d = [] {
            auto *x = new Dispatcher;
            // Dies with the application so nothing runs after it is gone.
            if (auto *app = QCoreApplication::instance())
                QObject::connect(app, &QObject::destroyed, [] { instanceGone() = true; });
            return x;
        }();
        return *d;
    }
    static bool &instanceGone()
    {
        static bool gone = false;
        return gone;
    }

    void enqueue(std::function<void()> fn)
    {
        m_queue.push_back(std::move(fn));
        if (!m_scheduled) {
            m_scheduled = true;
            QCoreApplication::postEvent(this, new QEvent(QEvent::User));
        }
    }
    int pending() const { return static_cast<int>(m_queue.size()); }

protected:
    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        m_scheduled = false;
        // Run only what was queued before this turn; later posts wait for the
        // next turn so a self-posting chain cannot starve the event loop.
        auto count = m_queue.size();
        while (count-- > 0 && !m_queue.empty()) {
            auto fn = std::move(m_queue.front());
            m_queue.pop_front();
            try {
                fn();
            } catch (const std::exception &ex) {
                reportError("posted callback", ex.what());
            } catch (...) {
                reportError("posted callback", "unknown exception");
            }
        }
        if (!m_queue.empty() && !m_scheduled) {
            m_scheduled = true;
            QCoreApplication::postEvent(this, new QEvent(QEvent::User));
        }
        return true;
    }

private:
    std::deque<std::function<void()>> m_queue;
    bool m_scheduled = false;
};

ErrorHandler &handler()
{
    static ErrorHandler h;
    return h;
}

}  // namespace

void post(std::function<void()> fn)
{
    if (Dispatcher::instanceGone())
        return;
    Dispatcher::instance().enqueue(std::move(fn));
}

int pendingPosts()
{
    return Dispatcher::instance().pending();
}

ErrorHandler setErrorHandler(ErrorHandler h)
{
    std::swap(handler(), h);
    return h;
}

void reportError(const char *what, const char *message)
{
    if (handler()) {
        try {
            handler()(what, message);
            return;
        } catch (...) {
        }
    }
    qWarning("%s: %s", what, message);
}

}  // namespace morvi
