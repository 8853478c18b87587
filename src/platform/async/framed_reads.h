#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace morvi {

// Device sockets read in frames instead of on every arrival. Qt's glib loop
// polls every descriptor on every wake-up; with hundreds of module sockets
// each sending thirty meter messages a second, the wake-ups (each a poll
// over all of them) cost more than the messages. A descriptor marked here is
// read at most once per gap while messages keep coming: the wake-up that
// read marked descriptors makes the next read of all of them wait for the
// rest of the gap, and meanwhile everything else (input, timers, the loop's
// own wake-up, writes to the marked sockets) is served at once. A message
// after a quiet gap is read at once. The gap is half a frame while a view
// waits for its next frame or a reply is awaited (a value read late still
// makes its frame, an answer comes about as soon as it would), and a whole
// frame otherwise: nobody sees a value sooner, and the wake-ups halve. Only
// while the loop's recent passes that read them took under 1 ms, though: a
// pass that reads twice as much holds the loop twice as long.
// Without Qt's glib loop it does nothing.
void readInFrames(int descriptor);
void stopReadingInFrames(int descriptor);
// Marked, or watched through the shared set below.
bool readsInFrames(int descriptor);

// Where the system has epoll, descriptors read in frames can leave the
// loop's poll array altogether: they go into one shared epoll set, whose
// own descriptor is the one marked entry, and its ready members are read
// when it is. A wake-up then polls the few other descriptors, not hundreds
// of sockets. Main thread only.
class FramedReader {
public:
    virtual void readable() = 0;

protected:
    ~FramedReader() = default;
};
// False where there is no such set (nothing is changed then): the caller
// reads the descriptor itself, and may mark it.
bool watchInFrames(int descriptor, FramedReader *reader);
// Before the descriptor is closed.
void unwatchInFrames(int descriptor);
// Times the shared set was read so far. A pass reads every ready member
// unless it runs past its budget (2 ms): it then stops after the member it
// was reading, and the members it left are read first by the next pass,
// which comes at the loop's next poll (not a gap later), so a burst of
// arrivals does not hold the loop for all of them at once and no message
// waits longer for it.
long watchedReadPasses();
// The budget of a pass, and the clock it is measured with (tests; an empty
// clock is the monotonic one).
void setReadPassBudget(std::int64_t ns, std::function<std::int64_t()> clock = {});

// A reply awaited on a device connection, for as long as it lives: marked
// descriptors are read with the short gap meanwhile. Main thread only.
class AwaitedReply {
public:
    AwaitedReply();
    ~AwaitedReply();
    AwaitedReply(AwaitedReply &&other) noexcept;
    AwaitedReply &operator=(AwaitedReply &&other) noexcept;
    AwaitedReply(const AwaitedReply &) = delete;
    AwaitedReply &operator=(const AwaitedReply &) = delete;

    static int count();

private:
    bool m_held = true;
};

// One entry of the poll array, as glib's GPollFD and poll's pollfd lay it out.
struct PollEntry {
    int fd;
    unsigned short events;
    unsigned short revents;
};

// The poll function itself, apart from glib: tests give it their own poll
// and clock.
class FramedPoll {
public:
    using Poll = std::function<int(PollEntry *fds, unsigned count, int timeoutMs)>;
    using Clock = std::function<std::int64_t()>;  // nanoseconds
    using Hurry = std::function<bool()>;
    FramedPoll(Poll poll, Clock clock, std::int64_t gapNs);
    // The gap while `hurry` is false and the recent passes that read marked
    // descriptors (from the return of that poll to the next call; the
    // longest, each one counting an eighth less than the one after it) took
    // under `maxPassNs`; otherwise the one given above.
    void setQuietGap(std::int64_t gapNs, std::int64_t maxPassNs, Hurry hurry);

    // As poll(2): fills every entry's revents, returns how many are set.
    int operator()(PollEntry *fds, unsigned count, int timeoutMs);

    void mark(int fd);
    void unmark(int fd);
    // The next poll reads the marked descriptors again without waiting for
    // the gap (a pass that stopped short left some of them ready).
    void readAgainNow() { m_lastRead = std::numeric_limits<std::int64_t>::min() / 4; }
    bool isMarked(int fd) const { return fd >= 0 && std::size_t(fd) < m_marked.size() && m_marked[std::size_t(fd)] > 0; }
    int markedCount() const { return m_count; }

private:
    bool readMarked(const PollEntry *fds, unsigned count) const;
    std::int64_t gap() const
    {
        return m_quietGapNs > m_gapNs && m_recentPassNs < m_maxPassNs && m_hurry && !m_hurry() ? m_quietGapNs : m_gapNs;
    }

    Poll m_poll;
    Clock m_clock;
    std::int64_t m_gapNs;
    std::int64_t m_quietGapNs = 0;
    Hurry m_hurry;
    std::int64_t m_maxPassNs = 0;
    std::int64_t m_readPassStart = -1;  // when the poll that read them returned
    std::int64_t m_recentPassNs = 0;
    std::int64_t m_lastRead;
    std::vector<unsigned char> m_marked;  // by descriptor: how many marks
    int m_count = 0;
    std::vector<PollEntry> m_others;
    std::vector<unsigned> m_index;  // where each of m_others came from
};

}  // namespace morvi
