#include "async/dispatcher.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QPointer>

#include <deque>

namespace morvi {
namespace {

// Time a turn may spend before paced work waits for the next one. Qt's glib
// loop can run two turns between timer ticks, and socket reads come on top:
// 2 ms keeps a turn well inside a frame while a thousand hosts start at once.
constexpr qint64 kPacedBudgetNs = 2'000'000;

qint64 nowNs()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock.nsecsElapsed();
}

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
        schedule();
    }
    void enqueuePaced(std::function<void()> fn)
    {
        m_paced.push_back(std::move(fn));
        schedule();
    }
    bool hasTimeForPaced() const
    {
        // Behind others that wait, so paced work keeps its order; outside a
        // turn (a socket's or timer's handler) how busy this pass of the
        // event loop is, is not known: wait for a turn.
        return m_paced.empty() && m_turnStartNs >= 0 && nowNs() - m_turnStartNs < kPacedBudgetNs;
    }
    int pending() const { return static_cast<int>(m_queue.size() + m_paced.size()); }

protected:
    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        m_scheduled = false;
        // Run only what was queued before this turn; later posts wait for the
        // next turn so a self-posting chain cannot starve the event loop.
        m_turnStartNs = nowNs();
        auto count = m_queue.size();
        while (count-- > 0 && !m_queue.empty())
            run(m_queue);
        // Then paced work, while the turn has time left; one at least, so
        // that it goes on however busy the turns are.
        count = m_paced.size();
        bool first = true;
        while (count-- > 0 && !m_paced.empty() && (first || nowNs() - m_turnStartNs < kPacedBudgetNs)) {
            first = false;
            run(m_paced);
        }
        m_turnStartNs = -1;
        if (!m_queue.empty() || !m_paced.empty())
            schedule();
        return true;
    }

private:
    using Queue = std::deque<std::function<void()>>;
    void schedule()
    {
        if (!m_scheduled) {
            m_scheduled = true;
            QCoreApplication::postEvent(this, new QEvent(QEvent::User));
        }
    }
    static void run(Queue &queue)
    {
        auto fn = std::move(queue.front());
        queue.pop_front();
        try {
            fn();
        } catch (const std::exception &ex) {
            reportError("posted callback", ex.what());
        } catch (...) {
            reportError("posted callback", "unknown exception");
        }
    }

    Queue m_queue;
    Queue m_paced;
    qint64 m_turnStartNs = -1;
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

void postPaced(std::function<void()> fn)
{
    if (Dispatcher::instanceGone())
        return;
    Dispatcher::instance().enqueuePaced(std::move(fn));
}

bool pacedMayRunNow()
{
    return !Dispatcher::instanceGone() && Dispatcher::instance().hasTimeForPaced();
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
