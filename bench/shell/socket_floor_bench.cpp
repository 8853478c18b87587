// What the kernel alone costs a single thread to take in the traffic of 100
// hosts x 6 modules on loopback, without Qt or the app: the floor under
// main_window_bench's creator_cpu_pct. A peer thread plays the devices as the
// simulator does: each module socket gets a 250-byte message (a metering tick
// of eight values) per period, spread over the period; each device answers
// every keep-alive it gets and sends its own just after.
// The measured thread reads them as Qt's glib loop does (poll over every
// socket, then FIONREAD and read per ready socket) and writes the app's own
// keep-alives (modules every second, hosts every 5 s, on one tick each).
// The arguments are the metering period in ms (0: off) and the reader: 0
// reads as above, 1 waits with epoll and reads each ready socket once
// without asking its size first, the least a thread can do that reads each
// message as it comes. Readers 2 (epoll) and 3 (poll with FIONREAD) wake
// once per 60 Hz frame (or for a keep-alive tick) and read what is ready
// then: a meter's latest value still reaches a view within its frame, with
// a wake-up per frame instead of per arrival, the least a thread pays
// within that bound. Counters:
// - floor_cpu_pct: the measured thread's CPU over the run, in % of one core;
// - messages_per_s, bytes_per_s, reads_per_s, polls_per_s: what came in,
//   and how it was read.
// MORVI_BENCH_FLOOR_MS (5000) sets the length of a run, MORVI_BENCH_FLOOR_HOSTS
// the hosts (100: 4 is bench/dashboard's load); MORVI_BENCH_SIM_CPUS
// pins the peer, as it pins main_window_bench's simulator.
#include "bench_main.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

namespace {

// MORVI_BENCH_FLOOR_HOSTS (100) hosts of six modules each.
const int kHosts = [] {
    const char *v = std::getenv("MORVI_BENCH_FLOOR_HOSTS");
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : 100;
}();
const int kModules = 6 * kHosts;
constexpr int kMeterBytes = 250;
constexpr int kKeepAliveBytes = 12;

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double nowSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void closeAll(std::vector<int> &fds)
{
    for (int fd : fds)
        if (fd >= 0)
            ::close(fd);
    fds.clear();
}

// Connected pairs on 127.0.0.1: ours[i] talks to theirs[i]. False when the
// descriptors run out.
bool connectPairs(int count, std::vector<int> &ours, std::vector<int> &theirs)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(listener, 128) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(listener);
        return false;
    }
    const int one = 1;
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        const int client = ::socket(AF_INET, SOCK_STREAM, 0);
        ok = client >= 0 && ::connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        const int server = ok ? ::accept(listener, nullptr, nullptr) : -1;
        ok = ok && server >= 0;
        if (client >= 0)
            ours.push_back(client);
        if (server >= 0)
            theirs.push_back(server);
        for (int fd : {client, server}) {
            if (fd >= 0) {
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            }
        }
    }
    ::close(listener);
    return ok;
}

// Sends what is due on `fds[i]` for i in [from, to): one message of `bytes`.
void sendSlice(const std::vector<int> &fds, int from, int to, const char *bytes, int size)
{
    for (int i = from; i < to; ++i)
        (void)!::write(fds[i], bytes, size);
}

// A schedule of one message per socket per period, spread over the period in
// slices of a millisecond: the slice due at `t` is the sockets whose phase
// falls in it since the last call.
struct Spread {
    int count = 0;
    double period = 1;
    double start = 0;
    long sent = 0;  // messages sent so far, across periods
    template<typename F>
    void due(double t, F send)
    {
        const long want = long((t - start) / period * count);
        while (sent < want) {
            const int from = int(sent % count);
            const int to = int(std::min<long>(count, from + (want - sent)));
            send(from, to);
            sent += to - from;
        }
    }
};

// The peer plays the simulator, which main_window_bench runs on cores of its
// own: MORVI_BENCH_SIM_CPUS ("first-last") pins it likewise.
void pinToSimCpus()
{
    const char *cpus = std::getenv("MORVI_BENCH_SIM_CPUS");
    int first = -1, last = -1;
    if (!cpus || std::sscanf(cpus, "%d-%d", &first, &last) != 2 || first < 0 || last < first)
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c = first; c <= last && c < CPU_SETSIZE; ++c)
        CPU_SET(c, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

// Sleeps on the steady clock up to `when` (nowSeconds' clock).
void sleepUntil(double when)
{
    const double wait = when - nowSeconds();
    if (wait <= 0)
        return;
    timespec ts{};
    ts.tv_sec = time_t(wait);
    ts.tv_nsec = long((wait - double(ts.tv_sec)) * 1e9);
    ::nanosleep(&ts, nullptr);
}

void drain(int fd, std::vector<char> &buffer)
{
    while (::read(fd, buffer.data(), buffer.size()) > 0) {
    }
}

void BM_SocketFloor(benchmark::State &state)
{
    const int meteringMs = int(state.range(0));
    const char *env = std::getenv("MORVI_BENCH_FLOOR_MS");
    const double runSeconds = (env ? std::atoi(env) : 5000) / 1000.0;
    for (auto _ : state) {
        std::vector<int> ours, theirs;
        if (!connectPairs(kHosts + kModules, ours, theirs)) {
            closeAll(ours);
            closeAll(theirs);
            state.SkipWithError("could not open the sockets (raise the descriptor limit)");
            break;
        }
        std::atomic<bool> stop{false};
        long sent = 0;
        std::thread peer([&] {
            pinToSimCpus();
            const std::vector<char> meter(kMeterBytes, 1);
            const std::vector<char> keepAlive(kKeepAliveBytes, 2);
            std::vector<char> sink(65536);
            const std::vector<int> modules(theirs.begin() + kHosts, theirs.end());
            std::vector<pollfd> polled;
            for (int fd : theirs)
                polled.push_back({fd, POLLIN, 0});
            const double t0 = nowSeconds();
            Spread meters{kModules, meteringMs / 1000.0, t0};
            long keepAlives = 0;
            std::vector<int> ownDue;  // own keep-alives for the next pass
            while (!stop.load(std::memory_order_relaxed)) {
                const double t = nowSeconds();
                if (meteringMs > 0)
                    meters.due(t, [&](int a, int b) { sendSlice(modules, a, b, meter.data(), kMeterBytes); });
                for (int fd : ownDue)
                    (void)!::write(fd, keepAlive.data(), kKeepAliveBytes);
                keepAlives += long(ownDue.size());
                ownDue.clear();
                // A device answers each keep-alive it is sent, and sends its
                // own on a timer that its first answer started: a moment
                // after the answer, every period.
                if (::poll(polled.data(), polled.size(), 1) > 0) {
                    for (const pollfd &p : polled) {
                        if (!(p.revents & POLLIN))
                            continue;
                        drain(p.fd, sink);
                        (void)!::write(p.fd, keepAlive.data(), kKeepAliveBytes);
                        ++keepAlives;
                        ownDue.push_back(p.fd);
                    }
                }
            }
            sent = meters.sent + keepAlives;
        });

        const int reader = int(state.range(1));
        const bool epollReader = reader == 1 || reader == 2;
        const bool perFrame = reader >= 2;
        constexpr double kFrame = 1.0 / 60.0;
        std::vector<pollfd> polled;
        for (int fd : ours)
            polled.push_back({fd, POLLIN, 0});
        const int epollFd = epollReader ? ::epoll_create1(EPOLL_CLOEXEC) : -1;
        for (int i = 0; epollFd >= 0 && i < int(ours.size()); ++i) {
            epoll_event event{};
            event.events = EPOLLIN;
            event.data.fd = ours[i];
            ::epoll_ctl(epollFd, EPOLL_CTL_ADD, ours[i], &event);
        }
        std::vector<epoll_event> ready(ours.size());
        std::vector<char> buffer(65536);
        const std::vector<char> keepAlive(kKeepAliveBytes, 3);
        const std::vector<int> modules(ours.begin() + kHosts, ours.end());
        const std::vector<int> hosts(ours.begin(), ours.begin() + kHosts);
        long bytes = 0, reads = 0, polls = 0;
        const double cpuStart = threadCpuSeconds();
        const double t0 = nowSeconds();
        // The app's keep-alives go out on one shared tick per period, 128 a
        // loop turn.
        double nextModuleTick = t0 + 1.0, nextHostTick = t0 + 5.0;
        int modulesDue = 0, hostsDue = 0;
        double t = t0;
        while ((t = nowSeconds()) - t0 < runSeconds) {
            if (t >= nextModuleTick) {
                nextModuleTick += 1.0;
                modulesDue = kModules;
            }
            if (t >= nextHostTick) {
                nextHostTick += 5.0;
                hostsDue = kHosts;
            }
            int turn = 128;
            for (; modulesDue > 0 && turn > 0; --modulesDue, --turn)
                (void)!::write(modules[kModules - modulesDue], keepAlive.data(), kKeepAliveBytes);
            for (; hostsDue > 0 && turn > 0; --hostsDue, --turn)
                (void)!::write(hosts[kHosts - hostsDue], keepAlive.data(), kKeepAliveBytes);
            const double untilTick = std::min(nextModuleTick, nextHostTick) - t;
            int timeoutMs = (modulesDue > 0 || hostsDue > 0) ? 0 : std::max(1, int(untilTick * 1000.0));
            if (perFrame) {
                // Sleep to the next frame (or tick), then take what is ready.
                if (timeoutMs > 0) {
                    const double frameEnd = t0 + (std::floor((t - t0) / kFrame) + 1.0) * kFrame;
                    sleepUntil(std::min(frameEnd, t + untilTick));
                }
                timeoutMs = 0;
            }
            ++polls;
            if (epollReader) {
                const int n = ::epoll_wait(epollFd, ready.data(), int(ready.size()), timeoutMs);
                for (int i = 0; i < n; ++i) {
                    const ssize_t got = ::read(ready[i].data.fd, buffer.data(), buffer.size());
                    ++reads;
                    bytes += got > 0 ? got : 0;
                }
                continue;
            }
            if (::poll(polled.data(), polled.size(), timeoutMs) <= 0)
                continue;
            for (const pollfd &p : polled) {
                if (!(p.revents & POLLIN))
                    continue;
                int available = 0;
                ::ioctl(p.fd, FIONREAD, &available);
                const ssize_t n = ::read(p.fd, buffer.data(), available > 0 ? std::min<size_t>(available, buffer.size()) : 4096);
                ++reads;
                bytes += n > 0 ? n : 0;
            }
        }
        const double seconds = nowSeconds() - t0;
        const double cpu = threadCpuSeconds() - cpuStart;
        stop = true;
        peer.join();
        if (epollFd >= 0)
            ::close(epollFd);
        closeAll(ours);
        closeAll(theirs);
        state.SetIterationTime(seconds);
        state.counters["floor_cpu_pct"] = cpu * 100.0 / seconds;
        state.counters["messages_per_s"] = double(sent) / seconds;
        state.counters["bytes_per_s"] = double(bytes) / seconds;
        state.counters["reads_per_s"] = double(reads) / seconds;
        state.counters["polls_per_s"] = double(polls) / seconds;
    }
}
BENCHMARK(BM_SocketFloor)->ArgsProduct({{33, 0}, {0, 1, 2, 3}})->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char **argv)
{
    // Seven hundred sockets on each side.
    morvi::prepareDescriptors();
    return morvi::bench::runMain(argc, argv);
}
