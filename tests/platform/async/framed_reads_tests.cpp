#include "async/framed_reads.h"
#include "support/run_task.h"

#include <QSocketNotifier>
#include <QTimer>

#include <gtest/gtest.h>

#include <limits>
#include <set>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

using namespace morvi;
using namespace std::chrono_literals;

namespace {

constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kGap = 8 * kMs;

// A poll over made-up descriptors: `ready` holds the events each one has;
// a call that finds none ready waits out its time-out on the clock.
struct FakePoll {
    std::int64_t now = 100 * kMs;
    std::map<int, unsigned short> ready;
    struct Call {
        std::vector<int> fds;
        int timeoutMs;
    };
    std::vector<Call> calls;

    FramedPoll make()
    {
        return FramedPoll(
            [this](PollEntry *fds, unsigned count, int timeoutMs) {
                Call call{{}, timeoutMs};
                int n = 0;
                for (unsigned i = 0; i < count; ++i) {
                    call.fds.push_back(fds[i].fd);
                    fds[i].revents = fds[i].events & ready[fds[i].fd];
                    n += fds[i].revents != 0;
                }
                calls.push_back(call);
                if (n == 0 && timeoutMs > 0)
                    now += timeoutMs * kMs;
                return n;
            },
            [this] { return now; }, kGap);
    }
};

// 3 and 4: a marked socket's read and write entries; 5: another descriptor.
std::vector<PollEntry> entries()
{
    return {{3, POLLIN | POLLHUP | POLLERR, 0}, {4, POLLOUT | POLLERR, 0}, {5, POLLIN, 0}};
}

}  // namespace

TEST(FramedPoll, UnmarkedDescriptorsArePolledAsTheyAre)
{
    FakePoll fake;
    auto poll = fake.make();
    auto fds = entries();
    fake.ready[3] = POLLIN;
    EXPECT_EQ(poll(fds.data(), 3, 50), 1);
    EXPECT_EQ(fds[0].revents, POLLIN);
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0].timeoutMs, 50);
}

TEST(FramedPoll, AMarkedReadWaitsForTheGapWhileTheRestIsServed)
{
    FakePoll fake;
    auto poll = fake.make();
    poll.mark(3);
    poll.mark(4);
    auto fds = entries();
    fake.ready[3] = POLLIN;
    // After a quiet time the first message is read at once.
    EXPECT_EQ(poll(fds.data(), 3, -1), 1);
    EXPECT_EQ(fds[0].revents, POLLIN);
    EXPECT_EQ(fake.calls.back().fds, (std::vector<int>{3, 4, 5}));

    // More comes in at once: its read waits; meanwhile the other descriptor
    // and the write entry are polled, and answer at once when ready.
    fake.calls.clear();
    fake.ready[5] = POLLIN;
    fake.ready[4] = POLLOUT;
    EXPECT_EQ(poll(fds.data(), 3, -1), 2);
    EXPECT_EQ(fds[0].revents, 0);
    EXPECT_EQ(fds[1].revents, POLLOUT);
    EXPECT_EQ(fds[2].revents, POLLIN);
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0].fds, (std::vector<int>{4, 5}));
    EXPECT_EQ(fake.calls[0].timeoutMs, 8);

    // Nothing else ready: the wait lasts the gap, then the read comes.
    fake.calls.clear();
    fake.ready.erase(4);
    fake.ready.erase(5);
    EXPECT_EQ(poll(fds.data(), 3, -1), 1);
    EXPECT_EQ(fds[0].revents, POLLIN);
    ASSERT_EQ(fake.calls.size(), 2u);
    EXPECT_EQ(fake.calls[0].fds, (std::vector<int>{4, 5}));
    EXPECT_EQ(fake.calls[1].fds, (std::vector<int>{3, 4, 5}));
    EXPECT_GE(fake.now - 100 * kMs, kGap);
}

TEST(FramedPoll, AReadAskedAgainComesWithoutTheGapAndOnlyOnce)
{
    FakePoll fake;
    auto poll = fake.make();
    poll.mark(3);
    auto fds = entries();
    fake.ready[3] = POLLIN;
    EXPECT_EQ(poll(fds.data(), 3, -1), 1);
    // A pass that stopped short: the next poll reads at once, with no time
    // passing.
    poll.readAgainNow();
    fake.calls.clear();
    const std::int64_t at = fake.now;
    EXPECT_EQ(poll(fds.data(), 3, -1), 1);
    EXPECT_EQ(fds[0].revents, POLLIN);
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0].fds, (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(fake.now, at);
    // Not asked again: the gap holds as before.
    fake.calls.clear();
    EXPECT_EQ(poll(fds.data(), 3, -1), 1);
    ASSERT_EQ(fake.calls.size(), 2u);
    EXPECT_EQ(fake.calls[0].fds, (std::vector<int>{4, 5}));
    EXPECT_GE(fake.now - at, kGap);
}

TEST(FramedPoll, ATimeOutShorterThanTheGapEndsTheWait)
{
    FakePoll fake;
    auto poll = fake.make();
    poll.mark(3);
    auto fds = entries();
    fake.ready[3] = POLLIN;
    ASSERT_EQ(poll(fds.data(), 3, 0), 1);
    for (const int timeout : {0, 3}) {
        SCOPED_TRACE(timeout);
        fake.calls.clear();
        EXPECT_EQ(poll(fds.data(), 3, timeout), 0);
        EXPECT_EQ(fds[0].revents, 0);
        ASSERT_EQ(fake.calls.size(), 1u);
        EXPECT_EQ(fake.calls[0].timeoutMs, timeout);
    }
    // The gap is over (8 ms of waits and time passed): read.
    fake.now += kGap;
    EXPECT_EQ(poll(fds.data(), 3, 0), 1);
    EXPECT_EQ(fds[0].revents, POLLIN);
}

TEST(FramedPoll, AnUnmarkedDescriptorIsReadAtOnceAgain)
{
    FakePoll fake;
    auto poll = fake.make();
    poll.mark(3);
    poll.mark(3);
    auto fds = entries();
    fake.ready[3] = POLLIN;
    ASSERT_EQ(poll(fds.data(), 3, 0), 1);
    poll.unmark(3);
    EXPECT_TRUE(poll.isMarked(3));  // marked twice
    poll.unmark(3);
    poll.unmark(3);  // once too often: nothing
    EXPECT_FALSE(poll.isMarked(3));
    EXPECT_EQ(poll.markedCount(), 0);
    fake.calls.clear();
    EXPECT_EQ(poll(fds.data(), 3, 0), 1);
    EXPECT_EQ(fds[0].revents, POLLIN);
}

// Nothing hurrying: a flood is read once per frame; once something hurries
// (a view waits for its frame, a reply is awaited), or a recent pass that
// read held the loop long, the short gap holds again, from the read before.
TEST(FramedPoll, TheGapIsAWholeFrameWhileNothingHurriesAndPassesAreShort)
{
    FakePoll fake;
    auto poll = fake.make();
    bool hurry = false;
    poll.setQuietGap(2 * kGap, kMs, [&] { return hurry; });
    poll.mark(3);
    auto fds = entries();
    fake.ready[3] = POLLIN;
    ASSERT_EQ(poll(fds.data(), 3, -1), 1);  // the first message at once
    // How long the read takes to come after the last one, when the loop
    // spent `passNs` on that one.
    const auto nextRead = [&](std::int64_t passNs) {
        fake.now += passNs;
        const auto readAt = fake.now - passNs;
        EXPECT_EQ(poll(fds.data(), 3, -1), 1);
        EXPECT_EQ(fds[0].revents, POLLIN);
        return fake.now - readAt;
    };
    EXPECT_EQ(nextRead(0), 2 * kGap);
    hurry = true;
    EXPECT_EQ(nextRead(0), kGap);
    hurry = false;
    EXPECT_EQ(nextRead(2 * kMs), kGap);
    // Short passes after a long one: the gap grows again after a few.
    EXPECT_EQ(nextRead(0), kGap);
    int shortReads = 1;
    while (shortReads < 20 && nextRead(0) == kGap)
        ++shortReads;
    EXPECT_GT(shortReads, 2);
    EXPECT_LT(shortReads, 20);
}

TEST(FramedPoll, AnAwaitedReplyCountsWhileItLives)
{
    const int before = AwaitedReply::count();
    {
        AwaitedReply first;
        AwaitedReply second;
        EXPECT_EQ(AwaitedReply::count(), before + 2);
        AwaitedReply moved(std::move(first));
        EXPECT_EQ(AwaitedReply::count(), before + 2);
        second = std::move(moved);
        EXPECT_EQ(AwaitedReply::count(), before + 1);
    }
    EXPECT_EQ(AwaitedReply::count(), before);
}

// On the app's loop: data on a descriptor read in frames still arrives,
// every byte of a stream of writes.
TEST(FramedReads, AMarkedDescriptorIsStillReadOnTheLoop)
{
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    readInFrames(pipeFds[0]);
    QSocketNotifier notifier(pipeFds[0], QSocketNotifier::Read);
    int received = 0;
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const auto n = ::read(pipeFds[0], buffer, sizeof buffer);
        received += n > 0 ? int(n) : 0;
    });
    constexpr int kWrites = 40;
    int written = 0;
    QTimer writer;
    QObject::connect(&writer, &QTimer::timeout, [&] {
        if (written < kWrites)
            written += int(::write(pipeFds[1], "x", 1));
    });
    writer.start(1);
    EXPECT_TRUE(testing_support::waitUntil([&] { return received == kWrites; }, 10s)) << received;
    writer.stop();
    stopReadingInFrames(pipeFds[0]);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

namespace {

// Leaves the shared set and closes the pipes, and gives the set its own
// budget back.
void closeWatchedPipes(std::vector<std::array<int, 2>> &pipes)
{
    for (auto &p : pipes) {
        if (p[0] >= 0) {
            unwatchInFrames(p[0]);
            ::close(p[0]);
        }
        if (p[1] >= 0)
            ::close(p[1]);
    }
    setReadPassBudget(2'000'000);
}

// A member of the shared set that drains its pipe and notes the pass that
// read it.
struct PipeReader final : FramedReader {
    int fd = -1;
    int reads = 0;
    long pass = -1;
    void readable() override
    {
        char buffer[64];
        while (::read(fd, buffer, sizeof buffer) > 0) {
        }
        ++reads;
        pass = watchedReadPasses();
    }
};

}  // namespace

// However many members are ready, one pass within its budget reads them
// all: a fixed batch left the rest for a later pass, a whole gap behind.
TEST(FramedReads, OnePassReadsEveryReadyMemberOfTheSharedSet)
{
    constexpr int kPipes = 600;
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (limit.rlim_cur < rlim_t(2 * kPipes + 64))
        GTEST_SKIP() << "too few descriptors allowed: " << limit.rlim_cur;
    // Time is not what this counts: a loaded machine would cut the pass.
    setReadPassBudget(std::numeric_limits<std::int64_t>::max() / 2);
    std::vector<std::array<int, 2>> pipes(kPipes, {-1, -1});
    std::vector<PipeReader> readers(kPipes);
    const auto closeAll = [&] { closeWatchedPipes(pipes); };
    for (int i = 0; i < kPipes; ++i) {
        ASSERT_EQ(::pipe2(pipes[std::size_t(i)].data(), O_NONBLOCK | O_CLOEXEC), 0) << i;
        readers[std::size_t(i)].fd = pipes[std::size_t(i)][0];
        ASSERT_EQ(::write(pipes[std::size_t(i)][1], "x", 1), 1);
    }
    const long before = watchedReadPasses();
    for (int i = 0; i < kPipes; ++i) {
        if (!watchInFrames(pipes[std::size_t(i)][0], &readers[std::size_t(i)])) {
            closeAll();
            GTEST_SKIP() << "no shared epoll set here";
        }
    }
    const auto allRead = [&] { return std::all_of(readers.begin(), readers.end(), [](const PipeReader &r) { return r.reads > 0; }); };
    EXPECT_TRUE(testing_support::waitUntil(allRead, 10s));
    for (int i = 0; i < kPipes; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(readers[std::size_t(i)].reads, 1);
        EXPECT_EQ(readers[std::size_t(i)].pass, before + 1);
    }
    closeAll();
}

namespace {

// A member that always has more: it reads its byte, notes the order, moves
// the pass's clock on by 1 ms and writes its byte again.
struct BusyReader final : FramedReader {
    int fd = -1;
    int writeFd = -1;
    int index = 0;
    std::vector<int> *order = nullptr;
    std::vector<long> *passes = nullptr;
    std::int64_t *clock = nullptr;
    void readable() override
    {
        char byte;
        while (::read(fd, &byte, 1) > 0) {
        }
        order->push_back(index);
        passes->push_back(watchedReadPasses());
        *clock += 1'000'000;
        [[maybe_unused]] const auto w = ::write(writeFd, "x", 1);
    }
};

}  // namespace

// A pass that runs past its budget stops and leaves the rest, and the next
// passes read the members left, longest waiting first, before those read
// already: members that always have more do not keep the others waiting.
TEST(FramedReads, APassPastItsBudgetLeavesTheRestAndTheNextReadsThemFirst)
{
    constexpr int kPipes = 8;
    std::int64_t clock = 0;
    setReadPassBudget(3'000'000, [&] { return clock; });
    std::vector<int> order;
    std::vector<long> passes;
    std::vector<std::array<int, 2>> pipes(kPipes, {-1, -1});
    std::vector<BusyReader> readers(kPipes);
    const auto closeAll = [&] { closeWatchedPipes(pipes); };
    for (int i = 0; i < kPipes; ++i) {
        ASSERT_EQ(::pipe2(pipes[std::size_t(i)].data(), O_NONBLOCK | O_CLOEXEC), 0) << i;
        readers[std::size_t(i)] = BusyReader{};
        readers[std::size_t(i)].fd = pipes[std::size_t(i)][0];
        readers[std::size_t(i)].writeFd = pipes[std::size_t(i)][1];
        readers[std::size_t(i)].index = i;
        readers[std::size_t(i)].order = &order;
        readers[std::size_t(i)].passes = &passes;
        readers[std::size_t(i)].clock = &clock;
        ASSERT_EQ(::write(pipes[std::size_t(i)][1], "x", 1), 1);
    }
    for (int i = 0; i < kPipes; ++i) {
        if (!watchInFrames(pipes[std::size_t(i)][0], &readers[std::size_t(i)])) {
            closeAll();
            GTEST_SKIP() << "no shared epoll set here";
        }
    }
    EXPECT_TRUE(testing_support::waitUntil([&] { return order.size() >= 2 * kPipes; }, 10s));
    closeAll();
    ASSERT_GE(order.size(), std::size_t(2 * kPipes));
    // Three reads a pass: each read moved the clock 1 ms past a 3 ms budget.
    for (std::size_t i = 0; i + 3 <= 2 * kPipes; i += 3) {
        SCOPED_TRACE(i);
        EXPECT_EQ(passes[i], passes[i + 2]);
        EXPECT_NE(passes[i + 2], passes[i + 3]);
    }
    // Every member once before any twice, and again in the same order.
    const std::vector<int> first(order.begin(), order.begin() + kPipes);
    const std::vector<int> second(order.begin() + kPipes, order.begin() + 2 * kPipes);
    EXPECT_EQ(std::set<int>(first.begin(), first.end()).size(), std::size_t(kPipes));
    EXPECT_EQ(second, first) << ::testing::PrintToString(passes);
}
