#include "async/dispatcher.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QPointer>

#include <algorithm>
#include <vector>

namespace morvi {
namespace {

// Time a turn may spend before paced work waits for the next one. Qt's glib
// loop can run two turns between timer ticks, and socket reads come on top:
// 2 ms keeps a turn well inside a frame while a thousand hosts start at once.
constexpr qint64 kPacedBudgetNs = 2'000'000;
// Time a turn may spend on posted calls before the rest wait for the next
// turn, behind the input, paints and sockets that came meanwhile. One pass
// of the loop also reads the device sockets, lays out and paints, and Qt's
// glib loop runs two passes between timer ticks: 2 ms leaves them room
// inside a frame while a hundred hosts connect (5 ms did not, nor 3 ms
// every time).
constexpr qint64 kTurnBudgetNs = 2'000'000;

qint64 nowNs()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock.nsecsElapsed();
}

// First in, first out, in one block that only grows: a busy loop posts and
// runs thousands of calls a turn without touching the heap.
class CallQueue {
public:
    bool empty() const { return m_size == 0; }
    std::size_t size() const { return m_size; }
    void push(PostedCall fn)
    {
        if (m_size == m_ring.size())
            grow();
        m_ring[(m_head + m_size) & (m_ring.size() - 1)] = std::move(fn);
        ++m_size;
    }
    PostedCall pop()
    {
        PostedCall fn = std::move(m_ring[m_head]);
        m_head = (m_head + 1) & (m_ring.size() - 1);
        --m_size;
        return fn;
    }

private:
    void grow()
    {
        std::vector<PostedCall> bigger(std::max<std::size_t>(64, m_ring.size() * 2));
        for (std::size_t i = 0; i < m_size; ++i)
            bigger[i] = std::move(m_ring[(m_head + i) & (m_ring.size() - 1)]);
        m_ring = std::move(bigger);
        m_head = 0;
    }

    std::vector<PostedCall> m_ring;  // a power of two long
    std::size_t m_head = 0;
    std::size_t m_size = 0;
};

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

    void enqueue(PostedCall fn)
    {
        m_queue.push(std::move(fn));
        schedule();
    }
    void enqueuePaced(PostedCall fn)
    {
        m_paced.push(std::move(fn));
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
    bool turnIsOver() const { return m_turnStartNs >= 0 && nowNs() - m_turnStartNs >= kTurnBudgetNs; }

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
        bool cut = false;
        while (count-- > 0 && !m_queue.empty()) {
            if (nowNs() - m_turnStartNs >= kTurnBudgetNs) {
                cut = true;
                break;
            }
            run(m_queue);
        }
        // Then paced work, while the turn has time left; one at least once
        // the posted calls are through, so that it goes on however busy the
        // turns are, and always behind what was posted before it.
        count = cut ? 0 : m_paced.size();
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
    using Queue = CallQueue;
    void schedule()
    {
        if (!m_scheduled) {
            m_scheduled = true;
            QCoreApplication::postEvent(this, new QEvent(QEvent::User));
        }
    }
    static void run(Queue &queue)
    {
        PostedCall fn = queue.pop();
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

void post(PostedCall fn)
{
    if (Dispatcher::instanceGone())
        return;
    Dispatcher::instance().enqueue(std::move(fn));
}

void postPaced(PostedCall fn)
{
    if (Dispatcher::instanceGone())
        return;
    Dispatcher::instance().enqueuePaced(std::move(fn));
}

bool pacedMayRunNow()
{
    return !Dispatcher::instanceGone() && Dispatcher::instance().hasTimeForPaced();
}

bool turnIsOver()
{
    return !Dispatcher::instanceGone() && Dispatcher::instance().turnIsOver();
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
