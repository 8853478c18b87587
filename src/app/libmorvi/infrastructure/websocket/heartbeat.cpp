#include "libmorvi/infrastructure/websocket/heartbeat.h"

#include "core/log/log.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <map>
#include <vector>

// One periodic timer for every member with the same period. Members join
// and leave at any time, also from inside a tick. A tick calls its members
// a slice at a time, one slice per loop turn: a thousand keep-alive writes
// in one turn would hold the loop for milliseconds once a period.
class SharedTick {
public:
    static constexpr std::size_t kSlice = 128;

    explicit SharedTick(std::chrono::milliseconds period)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(period);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { fire(); });
    }

    bool isRunning() const { return m_timer.isActive(); }

    // `fromNextPeriod`: skip the ticks that come sooner than one period.
    void join(SharedTickMember *m, bool fromNextPeriod)
    {
        if (!m_timer.isActive()) {
            m_timer.start();
            m->firstTick = m_ticks + 1;
        } else {
            // Inside a tick's first slice the next tick is a whole period
            // away; in a later slice a little less, so the one after it.
            m->firstTick = m_ticks + (m_firing && m_next == 0 ? 1 : 2);
        }
        if (!fromNextPeriod)
            m->firstTick = 0;
        m->tick = this;
        m->index = m_members.size();
        m_members.push_back(m);
    }

    void leave(SharedTickMember *m)
    {
        m->tick = nullptr;
        if (m_walking) {
            // The tick in progress walks the list: leave a hole.
            m_members[m->index] = nullptr;
            m_holes = true;
            return;
        }
        m_members[m->index] = m_members.back();
        m_members[m->index]->index = m->index;
        m_members.pop_back();
        if (m_members.empty())
            m_timer.stop();
    }

private:
    void fire()
    {
        // A tick that comes while the last one still walks is dropped:
        // each member is called at most once a period.
        if (m_walking)
            return;
        ++m_ticks;
        m_walking = true;
        m_next = 0;
        walkSlice();
    }

    void walkSlice()
    {
        const long tick = m_ticks;
        m_firing = true;
        // Joins during the tick append; they start on a later tick.
        const std::size_t end = std::min(m_members.size(), m_next + kSlice);
        for (std::size_t i = m_next; i < end; ++i) {
            SharedTickMember *m = m_members[i];
            if (m && m->firstTick <= tick)
                m->onTick();  // may end this member or others
        }
        m_next = end;
        m_firing = false;
        if (m_next < m_members.size()) {
            QMetaObject::invokeMethod(&m_timer, [this] { walkSlice(); }, Qt::QueuedConnection);
            return;
        }
        m_walking = false;
        if (m_holes) {
            m_holes = false;
            std::erase(m_members, nullptr);
            for (std::size_t i = 0; i < m_members.size(); ++i)
                m_members[i]->index = i;
        }
        if (m_members.empty())
            m_timer.stop();
    }

    QTimer m_timer;
    std::vector<SharedTickMember *> m_members;
    std::size_t m_next = 0;  // the walk's next member
    long m_ticks = 0;
    bool m_walking = false;  // from a tick until its last slice
    bool m_firing = false;   // inside a slice
    bool m_holes = false;
};

namespace {
// Every heartbeat lives on the GUI thread; the ticks live as long as the process.
std::map<std::int64_t, SharedTick *> &ticks()
{
    static auto *byPeriod = new std::map<std::int64_t, SharedTick *>;
    return *byPeriod;
}

SharedTick &tickFor(std::chrono::milliseconds period)
{
    SharedTick *&t = ticks()[std::max<std::int64_t>(1, period.count())];
    if (!t)
        t = new SharedTick(std::chrono::milliseconds(std::max<std::int64_t>(1, period.count())));
    return *t;
}

std::int64_t nowMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock.elapsed();
}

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

std::chrono::milliseconds Heartbeat::checkPeriod(std::chrono::milliseconds receiveTimeout)
{
    // A fifteenth of the time-out: a connection silent for its time-out
    // ends before 1/15 more has passed.
    return std::max(std::chrono::milliseconds(1), receiveTimeout / 15);
}

int Heartbeat::runningTicks()
{
    return static_cast<int>(std::ranges::count_if(ticks(), [](const auto &entry) { return entry.second->isRunning(); }));
}

std::size_t Heartbeat::membersPerTurn()
{
    return SharedTick::kSlice;
}

void Heartbeat::resetPeriodicSendTimer()
{
    cancelPeriodicSendTimer();
    m_send.onTick = [this] { runGuarded(sendAction, "send"); };
    tickFor(sendPeriod).join(&m_send, true);
}

void Heartbeat::resetReceiveTimer()
{
    // Runs for every incoming message: it only moves the deadline.
    m_deadlineMs = nowMs() + receiveTimeout.count();
    if (m_watch.tick)
        return;
    m_watch.onTick = [this] { check(); };
    tickFor(checkPeriod(receiveTimeout)).join(&m_watch, false);
}

void Heartbeat::check()
{
    if (nowMs() < m_deadlineMs)
        return;
    cancelReceiveTimer();
    runGuarded(timeoutAction, "timeout");
}

void Heartbeat::cancelPeriodicSendTimer()
{
    if (m_send.tick)
        m_send.tick->leave(&m_send);
}

void Heartbeat::cancelReceiveTimer()
{
    if (m_watch.tick)
        m_watch.tick->leave(&m_watch);
}

void Heartbeat::dispose()
{
    cancelPeriodicSendTimer();
    cancelReceiveTimer();
}
