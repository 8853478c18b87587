#pragma once

#include <cstdint>
#include <functional>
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
// after a quiet gap is read at once. Without Qt's glib loop it does nothing.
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
// The gap (8 ms: half a frame, so a value read late still makes its frame).
std::int64_t framedReadGapNs();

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
    FramedPoll(Poll poll, Clock clock, std::int64_t gapNs);

    // As poll(2): fills every entry's revents, returns how many are set.
    int operator()(PollEntry *fds, unsigned count, int timeoutMs);

    void mark(int fd);
    void unmark(int fd);
    bool isMarked(int fd) const { return fd >= 0 && std::size_t(fd) < m_marked.size() && m_marked[std::size_t(fd)] > 0; }
    int markedCount() const { return m_count; }

private:
    bool readMarked(const PollEntry *fds, unsigned count) const;

    Poll m_poll;
    Clock m_clock;
    std::int64_t m_gapNs;
    std::int64_t m_lastRead;
    std::vector<unsigned char> m_marked;  // by descriptor: how many marks
    int m_count = 0;
    std::vector<PollEntry> m_others;
    std::vector<unsigned> m_index;  // where each of m_others came from
};

}  // namespace morvi
