#include "async/framed_reads.h"

#include "async/frame_clock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>

#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/epoll.h>
#endif

#include <algorithm>
#include <functional>
#include <limits>
#include <vector>

namespace morvi {
namespace {

constexpr unsigned short kReadEvents = POLLIN | POLLPRI;
constexpr std::int64_t kGapNs = 8'000'000;
constexpr std::int64_t kQuietGapNs = 16'000'000;
constexpr std::int64_t kQuietPassMaxNs = 1'000'000;
// A pass of the shared set stops once it has read for this long, and the
// next poll reads the set again without waiting for the gap: a hundred
// routed hosts connecting made passes of 5-8 ms within turns of 18-28 ms.
constexpr std::int64_t kPassBudgetNs = 2'000'000;
int g_awaitedReplies = 0;
static_assert(sizeof(PollEntry) == sizeof(pollfd));

std::int64_t monotonicNs()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock.nsecsElapsed();
}

int systemPoll(PollEntry *fds, unsigned count, int timeoutMs)
{
    return ::poll(reinterpret_cast<pollfd *>(fds), count, timeoutMs);
}

FramedPoll &framed()
{
    static FramedPoll poll = [] {
        FramedPoll p(systemPoll, monotonicNs, kGapNs);
        p.setQuietGap(kQuietGapNs, kQuietPassMaxNs, [] { return g_awaitedReplies > 0 || FrameClock::instance().isRunning(); });
        return p;
    }();
    return poll;
}

int framedPollFunction(PollEntry *fds, unsigned count, int timeoutMs)
{
    return framed()(fds, count, timeoutMs);
}

// Puts the poll function into the main thread's glib context, once; false
// where the loop is not glib's (then nothing is marked).
bool installed()
{
    static const bool done = [] {
        auto *dispatcher = QAbstractEventDispatcher::instance(QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr);
        if (!dispatcher || !dispatcher->inherits("QEventDispatcherGlib"))
            return false;
        using ContextDefault = void *(*)();
        using SetPollFunc = void (*)(void *, int (*)(PollEntry *, unsigned, int));
        const auto contextDefault = reinterpret_cast<ContextDefault>(::dlsym(RTLD_DEFAULT, "g_main_context_default"));
        const auto setPollFunc = reinterpret_cast<SetPollFunc>(::dlsym(RTLD_DEFAULT, "g_main_context_set_poll_func"));
        if (!contextDefault || !setPollFunc)
            return false;
        setPollFunc(contextDefault(), framedPollFunction);
        return true;
    }();
    return done && QThread::currentThread() == QCoreApplication::instance()->thread();
}

bool onMainThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

#if defined(__linux__)
// The shared epoll set. An event names its member by descriptor and serial,
// so that one read by an earlier reader of the same batch, closed, and its
// number taken by a new member, is not read for the old one. One wait takes
// as many events as the set has members, and a pass reads every ready member
// until its budget is spent (with a fixed batch, the rest waited for the next
// pass, a whole gap later, and at 200 hosts a meter value missed its frame).
class WatchSet {
public:
    bool add(int fd, FramedReader *reader)
    {
        if (fd < 0 || !ensure())
            return false;
        epoll_event ev{};
        ev.events = EPOLLIN;
        const std::uint32_t serial = m_nextSerial++;
        ev.data.u64 = (std::uint64_t(serial) << 32) | std::uint32_t(fd);
        if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &ev) != 0)
            return false;
        if (std::size_t(fd) >= m_members.size())
            m_members.resize(std::size_t(fd) + 1);
        m_members[std::size_t(fd)] = {serial, reader};
        if (++m_count > m_events.size())
            m_events.resize(std::max<std::size_t>(m_count, 2 * m_events.size()));
        return true;
    }
    void remove(int fd)
    {
        if (!contains(fd))
            return;
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
        m_members[std::size_t(fd)] = {};
        --m_count;
    }
    long passes() const { return m_passes; }
    bool contains(int fd) const { return fd >= 0 && std::size_t(fd) < m_members.size() && m_members[std::size_t(fd)].reader; }
    void setBudget(std::int64_t ns, std::function<std::int64_t()> clock)
    {
        m_budgetNs = ns;
        m_clock = clock ? std::move(clock) : std::function<std::int64_t()>(monotonicNs);
    }

private:
    struct Member {
        std::uint32_t serial = 0;
        FramedReader *reader = nullptr;
        std::uint64_t lastRead = 0;  // the count of reads when it was last read
    };

    bool ensure()
    {
        if (!onMainThread())
            return false;
        if (m_epoll < 0)
            m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
        if (m_epoll < 0)
            return false;
        if (!m_notifier) {
            // Owned by the application: it goes with it, and a later one
            // gets a notifier of its own.
            m_notifier = new QSocketNotifier(m_epoll, QSocketNotifier::Read, QCoreApplication::instance());
            QObject::connect(m_notifier.data(), &QSocketNotifier::activated, m_notifier.data(), [this] { dispatch(); });
            if (installed())
                framed().mark(m_epoll);
        }
        return true;
    }
    void dispatch()
    {
        ++m_passes;
        if (m_events.empty())
            return;
        const int n = ::epoll_wait(m_epoll, m_events.data(), int(m_events.size()), 0);
        if (n <= 0)
            return;
        // After a pass that ran out of time, the members read longest ago
        // first (those it left before those it read), else as the set gave
        // them.
        struct Ready {
            int fd;
            std::uint32_t serial;
            std::uint64_t lastRead;
        };
        std::vector<Ready> order;
        order.reserve(std::size_t(n));
        for (int i = 0; i < n; ++i) {
            const epoll_event event = m_events[std::size_t(i)];
            const int fd = int(std::uint32_t(event.data.u64));
            const auto serial = std::uint32_t(event.data.u64 >> 32);
            if (contains(fd) && m_members[std::size_t(fd)].serial == serial)
                order.push_back({fd, serial, m_members[std::size_t(fd)].lastRead});
        }
        if (m_lastCut)
            std::stable_sort(order.begin(), order.end(), [](const Ready &a, const Ready &b) { return a.lastRead < b.lastRead; });
        const std::int64_t start = m_clock();
        m_lastCut = false;
        for (const Ready &r : order) {
            // Looked up again: a reader may remove or free others, or add
            // members (which moves the table).
            if (!contains(r.fd) || m_members[std::size_t(r.fd)].serial != r.serial)
                continue;
            if (m_clock() - start >= m_budgetNs) {
                m_lastCut = true;
                framed().readAgainNow();
                break;
            }
            Member &member = m_members[std::size_t(r.fd)];
            member.lastRead = ++m_reads;
            FramedReader *reader = member.reader;
            reader->readable();
        }
    }

    int m_epoll = -1;
    QPointer<QSocketNotifier> m_notifier;
    std::vector<Member> m_members;  // by descriptor
    std::size_t m_count = 0;
    std::vector<epoll_event> m_events;  // as many as members
    long m_passes = 0;
    std::uint32_t m_nextSerial = 1;
    std::int64_t m_budgetNs = kPassBudgetNs;
    std::uint64_t m_reads = 0;
    bool m_lastCut = false;
    std::function<std::int64_t()> m_clock = monotonicNs;
};

WatchSet &watchSet()
{
    static WatchSet set;
    return set;
}
#endif

}  // namespace

bool readsInFrames(int descriptor)
{
#if defined(__linux__)
    if (watchSet().contains(descriptor))
        return true;
#endif
    return framed().isMarked(descriptor);
}

bool watchInFrames(int descriptor, FramedReader *reader)
{
#if defined(__linux__)
    return reader && watchSet().add(descriptor, reader);
#else
    (void)descriptor;
    (void)reader;
    return false;
#endif
}

void setReadPassBudget(std::int64_t ns, std::function<std::int64_t()> clock)
{
#if defined(__linux__)
    watchSet().setBudget(ns, std::move(clock));
#else
    (void)ns;
    (void)clock;
#endif
}

long watchedReadPasses()
{
#if defined(__linux__)
    return watchSet().passes();
#else
    return 0;
#endif
}

void unwatchInFrames(int descriptor)
{
#if defined(__linux__)
    watchSet().remove(descriptor);
#else
    (void)descriptor;
#endif
}

AwaitedReply::AwaitedReply()
{
    ++g_awaitedReplies;
}

AwaitedReply::~AwaitedReply()
{
    if (m_held)
        --g_awaitedReplies;
}

AwaitedReply::AwaitedReply(AwaitedReply &&other) noexcept : m_held(other.m_held)
{
    other.m_held = false;
}

AwaitedReply &AwaitedReply::operator=(AwaitedReply &&other) noexcept
{
    if (this != &other) {
        if (m_held)
            --g_awaitedReplies;
        m_held = other.m_held;
        other.m_held = false;
    }
    return *this;
}

int AwaitedReply::count()
{
    return g_awaitedReplies;
}

void readInFrames(int descriptor)
{
    if (descriptor >= 0 && QCoreApplication::instance() && installed())
        framed().mark(descriptor);
}

void stopReadingInFrames(int descriptor)
{
    if (descriptor >= 0 && QCoreApplication::instance() && installed())
        framed().unmark(descriptor);
}

FramedPoll::FramedPoll(Poll poll, Clock clock, std::int64_t gapNs)
    : m_poll(std::move(poll)), m_clock(std::move(clock)), m_gapNs(gapNs), m_lastRead(std::numeric_limits<std::int64_t>::min() / 4)
{
}

void FramedPoll::setQuietGap(std::int64_t gapNs, std::int64_t maxPassNs, Hurry hurry)
{
    m_quietGapNs = gapNs;
    m_hurry = std::move(hurry);
    m_maxPassNs = maxPassNs;
}

void FramedPoll::mark(int fd)
{
    if (fd < 0)
        return;
    if (std::size_t(fd) >= m_marked.size())
        m_marked.resize(std::size_t(fd) + 1, 0);
    if (m_marked[std::size_t(fd)]++ == 0)
        ++m_count;
}

void FramedPoll::unmark(int fd)
{
    if (!isMarked(fd))
        return;
    if (--m_marked[std::size_t(fd)] == 0)
        --m_count;
}

bool FramedPoll::readMarked(const PollEntry *fds, unsigned count) const
{
    for (unsigned i = 0; i < count; ++i)
        if (fds[i].revents != 0 && (fds[i].events & kReadEvents) && isMarked(fds[i].fd))
            return true;
    return false;
}

int FramedPoll::operator()(PollEntry *fds, unsigned count, int timeoutMs)
{
    if (m_count == 0)
        return m_poll(fds, count, timeoutMs);
    const std::int64_t start = m_clock();
    if (m_readPassStart >= 0) {
        // The longest of the recent passes, each one an eighth less: the
        // sockets' messages do not all come ready for the same pass, so a
        // short pass between long ones does not let the next gap grow.
        m_recentPassNs = std::max(start - m_readPassStart, m_recentPassNs - m_recentPassNs / 8);
        m_readPassStart = -1;
    }
    for (;;) {
        const std::int64_t now = m_clock();
        const int remaining = timeoutMs < 0 ? -1 : std::max(0, timeoutMs - int((now - start) / 1'000'000));
        const std::int64_t hold = m_lastRead + gap() - now;
        if (hold <= 0) {
            const int ready = m_poll(fds, count, remaining);
            if (ready > 0 && readMarked(fds, count))
                m_lastRead = m_readPassStart = m_clock();
            return ready;
        }
        // The marked descriptors' reads wait for the gap to end; the rest,
        // and writes to the marked ones, are polled now.
        m_others.clear();
        m_index.clear();
        for (unsigned i = 0; i < count; ++i) {
            fds[i].revents = 0;
            PollEntry entry = fds[i];
            if (isMarked(entry.fd)) {
                entry.events &= ~kReadEvents;
                if (!(entry.events & POLLOUT))
                    continue;
            }
            m_others.push_back(entry);
            m_index.push_back(i);
        }
        const int holdMs = int((hold + 999'999) / 1'000'000);
        const int wait = remaining < 0 ? holdMs : std::min(remaining, holdMs);
        const int ready = m_poll(m_others.data(), unsigned(m_others.size()), wait);
        if (ready != 0) {
            for (std::size_t k = 0; ready > 0 && k < m_others.size(); ++k)
                fds[m_index[k]].revents = m_others[k].revents;
            return ready;
        }
        if (remaining >= 0 && wait >= remaining)
            return 0;
        // The gap is over: everything is polled with what is left of the time-out.
    }
}

}  // namespace morvi
