/*
 * Helpers for benchmarks that run an event loop against simulators in other processes. SimFarm
 * splits the hosts over SimProcess objects, which start a simulator, wait for its ready line and
 * read its CPU time. LagProbe measures with a 1 ms timer how late the event loop runs, and can
 * have a watcher thread signal the main thread to record its stack during a stall. The remaining
 * functions turn the loop, work out the expected message load and read memory figures.
 */
#include "bench_support.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QHostAddress>
#include <QSslSocket>

#include <malloc.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <thread>

#include <execinfo.h>
#include <pthread.h>

namespace morvi::bench {

namespace {

// CPU time of the calling thread only; time spent asleep or waiting does not count.
qint64 threadCpuNs()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct Percentiles {
    double p50, p99, max;
};

// Takes nanoseconds, gives milliseconds. The vector is a copy because it is sorted here; no
// samples give zeros.
Percentiles percentiles(std::vector<qint64> v)
{
    if (v.empty())
        return {0, 0, 0};
    std::sort(v.begin(), v.end());
    const auto at = [&](double q) {
        // Nearest rank: with 11 samples, 0.50 gives 5.5, cut to index 5, and 0.99 gives 10.4, cut
        // to index 10, the largest.
        const auto i = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
        return static_cast<double>(v[std::min(i, v.size() - 1)]) / 1e6;
    };
    return {at(0.50), at(0.99), static_cast<double>(v.back()) / 1e6};
}

constexpr int kFrames = 48;
// At 48 frames a sample takes about 408 bytes on a 64-bit system, so the buffer is some 20 MB. It
// is allocated only once a tracer is made.
constexpr int kSamples = 50000;
// Sampled stacks are kept raw and named only at the end: naming them in the
// handler would itself stall the loop that is being sampled.
struct Sample {
    int count;
    void *frames[kFrames];
    qint64 stall;  // the last tick's time: samples of one stall share it
    qint64 lateNs;
};
Sample *g_samples = nullptr;
std::atomic<int> g_sampleCount{0};
// Set by the watcher before it signals the main thread.
std::atomic<qint64> g_stall{0}, g_lateNs{0};

// Signal handler, so it only fills a slot allocated beforehand and takes no lock. The count is
// raised last, once the slot is complete; when the buffer is full, further samples are dropped.
void recordStack(int)
{
    const int i = g_sampleCount.load(std::memory_order_relaxed);
    if (!g_samples || i >= kSamples)
        return;
    g_samples[i].count = ::backtrace(g_samples[i].frames, kFrames);
    g_samples[i].stall = g_stall.load(std::memory_order_relaxed);
    g_samples[i].lateNs = g_lateNs.load(std::memory_order_relaxed);
    g_sampleCount.store(i + 1, std::memory_order_relaxed);
}

// Called after the watcher has been joined, so no new sample arrives meanwhile. Header and frames
// both go straight to descriptor 2, which keeps them in order.
void printSamples()
{
    for (int i = 0; i < g_sampleCount; ++i) {
        char line[96];
        const int n = std::snprintf(line, sizeof line, "---- stall %lld at %.1f ms ----\n",
                                    static_cast<long long>(g_samples[i].stall / 1000000),
                                    static_cast<double>(g_samples[i].lateNs) / 1e6);
        [[maybe_unused]] auto w = ::write(2, line, static_cast<std::size_t>(n));
        ::backtrace_symbols_fd(g_samples[i].frames, g_samples[i].count, 2);
    }
    g_sampleCount = 0;
}

}  // namespace

// Must be made on the thread that is to be watched, since the constructor takes pthread_self() as
// the signal's target. The clock belongs to the probe and has to outlive the watcher.
struct LagProbe::StallTracer {
    std::atomic<qint64> lastTickNs{0};
    std::atomic<bool> stop{false};
    std::thread watcher;
    StallTracer(qint64 thresholdMs, QElapsedTimer *clock)
    {
        // backtrace() loads libgcc on its first call, which must not happen
        // inside the signal handler (it may take the allocator's lock).
        void *warm[4];
        ::backtrace(warm, 4);
        if (!g_samples)
            g_samples = new Sample[kSamples];
        std::signal(SIGUSR2, recordStack);
        const pthread_t main = ::pthread_self();
        // With MORVI_BENCH_STALL_SAMPLE_MS, a late tick is sampled again at
        // that period until it comes, so the stacks profile the whole stall.
        const qint64 sampleNs = qint64(envInt("MORVI_BENCH_STALL_SAMPLE_MS", 0)) * 1000000;
        watcher = std::thread([this, thresholdMs, clock, main, sampleNs] {
            qint64 traced = -1, sampledAt = 0;
            while (!stop) {
                std::this_thread::sleep_for(std::chrono::milliseconds(sampleNs ? 1 : 5));
                const qint64 last = lastTickNs, now = clock->nsecsElapsed();
                if (now - last <= thresholdMs * 1000000)
                    continue;
                // The last tick's time identifies a stall, so without a sampling period each stall
                // is recorded once. With a threshold of 20 ms and a period of 10 ms, a tick last
                // seen at 100 ms is sampled at about 121, 131 and so on until the next one.
                if (last != traced || (sampleNs && now - sampledAt >= sampleNs)) {
                    traced = last;
                    sampledAt = now;
                    g_stall = last;
                    g_lateNs = now - last;
                    ::pthread_kill(main, SIGUSR2);
                }
            }
        });
    }
    ~StallTracer()
    {
        // The order matters: after the join no further signal can be sent, and only then are the
        // samples printed.
        stop = true;
        watcher.join();
        printSamples();
    }
};

// Unset, malformed, zero and negative values all give the fallback.
int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

bool spinUntil(const std::function<bool()> &done, qint64 ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        // As the app's event loop does on each turn: objects let go with
        // deleteLater (closed sockets) are freed, not kept to the end.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Asked again, so a condition met in the last turn counts even when the time has run out.
    return done();
}

void spinFor(qint64 ms)
{
    // A condition that never holds makes spinUntil() serve events for the whole time.
    spinUntil([] { return false; }, ms);
}

SimProcess::SimProcess(QStringList arguments) : m_arguments(std::move(arguments))
{
    m_process.setProgram(program());
    m_process.setArguments(m_arguments);
    // One stream for both channels, so that start() finds the ready line and any error text in the
    // same output.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // The benchmark may be pinned to one core; the simulator should not share it.
    bool ok = false;
    // "2-5" gives cores 2 to 5 and "3" core 3 alone. Unset, the first part is empty, ok is false
    // and the child is not pinned.
    const QStringList cpus = qEnvironmentVariable("MORVI_BENCH_SIM_CPUS").split(QLatin1Char('-'));
    const int first = cpus.value(0).toInt(&ok);
    const int last = cpus.size() > 1 ? cpus.value(1).toInt() : first;
    // The modifier runs in the child between fork and exec, so the affinity holds for the
    // simulator and not for the benchmark.
    if (ok && last >= first && last < CPU_SETSIZE)
        m_process.setChildProcessModifier([first, last] {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (int c = first; c <= last; ++c)
                CPU_SET(c, &set);
            ::sched_setaffinity(0, sizeof set, &set);
        });
}

SimProcess::~SimProcess()
{
    stop();
}

QString SimProcess::program()
{
    return QStringLiteral(MORVI_SIM_PATH);
}

// readAll() empties the process's buffer, so what was read is gathered in m_output; otherwise a
// ready line split over two reads would be missed.
QByteArray SimProcess::output()
{
    m_output += m_process.readAll();
    return m_output;
}

bool SimProcess::start(int timeoutMs)
{
    m_error.clear();
    m_process.start();
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("cannot start %1: %2").arg(program(), m_process.errorString());
        return false;
    }
    // The wait also ends when the process exits, so an early failure does not use up the timeout.
    // Afterwards both must hold: the line was printed and the process still runs.
    const bool ready = spinUntil([&] { return output().contains("ready\n") || m_process.state() == QProcess::NotRunning; }, timeoutMs) &&
        m_output.contains("ready\n") && m_process.state() == QProcess::Running;
    if (!ready) {
        m_error = QStringLiteral("simulator not ready: ") + QString::fromUtf8(m_output.left(500));
        stop();
    }
    return ready;
}

void SimProcess::stop(int timeoutMs)
{
    // Makes repeated calls harmless, such as the destructor's after an explicit stop.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // A polite end first; a simulator that ignores it for timeoutMs is killed.
    if (!m_process.waitForFinished(timeoutMs)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool SimProcess::running() const
{
    return m_process.state() == QProcess::Running;
}

qint64 SimProcess::pid() const
{
    return m_process.processId();
}

// Total since the process started, so a load is the difference of two readings. -1 means it could
// not be read.
double SimProcess::cpuSeconds() const
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid()));
    if (!running() || !f.open(QIODevice::ReadOnly))
        return -1;
    // Fields 14 and 15 (user, system time in ticks) follow the ")" of the name.
    const QByteArray text = f.readAll();
    // The name may itself hold spaces or brackets, hence the last ")". Skipping two characters
    // puts field 3 at index 0, so fields 14 and 15 are at 11 and 12.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return (fields[11].toDouble() + fields[12].toDouble()) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

SimFarm::SimFarm(int hosts, const QString &firstAddress, QStringList common, int perProcess)
{
    // A step of zero would never end the loop below.
    perProcess = std::max(1, perProcess);
    // Ten hosts at four per process make processes of 4, 4 and 2, whose first addresses are those
    // of hosts 0, 4 and 8.
    for (int first = 0; first < hosts; first += perProcess) {
        QStringList args = common;
        args << QStringLiteral("--hosts") << QString::number(std::min(perProcess, hosts - first)) << QStringLiteral("--address")
             << farmAddress(first, firstAddress);
        m_processes.push_back(std::make_unique<SimProcess>(args));
    }
}

// One process after another, each ready before the next starts. If one fails, those already up are
// stopped too.
bool SimFarm::start(int timeoutMs)
{
    for (auto &p : m_processes) {
        if (!p->start(timeoutMs)) {
            m_error = p->errorString();
            stop();
            return false;
        }
    }
    return true;
}

void SimFarm::stop()
{
    for (auto &p : m_processes)
        p->stop();
}

bool SimFarm::running() const
{
    return std::all_of(m_processes.begin(), m_processes.end(), [](const auto &p) { return p->running(); });
}

double SimFarm::cpuSeconds() const
{
    double sum = 0;
    for (const auto &p : m_processes) {
        const double s = p->cpuSeconds();
        // One unreadable process voids the sum, which would otherwise look too low.
        if (s < 0)
            return -1;
        sum += s;
    }
    return sum;
}

QString farmAddress(int i, const QString &first)
{
    const quint32 base = QHostAddress(first).toIPv4Address();
    const quint32 c = (base >> 8) & 0xFF, d = base & 0xFF;
    const quint32 index = c * 254 + (d >= 1 ? d - 1 : 0) + quint32(i);
    return QHostAddress((base & 0xFFFF0000u) | ((index / 254) << 8) | (index % 254 + 1)).toString();
}

double askedMessagesPerSecond(int hosts, int modulesPerHost, int meteringMs)
{
    const double modules = double(hosts) * modulesPerHost;
    const double metering = meteringMs > 0 ? modules * 1000.0 / meteringMs : 0.0;
    return metering + modules * 2.0 + hosts * 2.0 / 5.0;
}

double arrivedShare(double readPerSecond, double askedPerSecond, const char *phase)
{
    // With nothing asked the share is 1, which avoids dividing by zero. A low share only prints a
    // warning; what follows from it is up to the caller.
    const double arrived = askedPerSecond > 0 ? readPerSecond / askedPerSecond : 1.0;
    if (arrived < 0.95)
        std::fprintf(stderr, "UNDER LOAD: %s read %.0f messages/s of %.0f asked (%.3f < 0.95): its figures are at less than the load they name\n",
                     phase, readPerSecond, askedPerSecond, arrived);
    return arrived;
}

LagProbe::LagProbe()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        // A tick 8 ms after the last one is 7 ms late; one that comes early counts as 0.
        m_lateNs.push_back(std::max<qint64>(0, now - m_lastNs - 1000000));
        // CPU time used between two ticks beyond 1 ms. A late tick with little of it means that
        // the thread was waiting or not scheduled, not working.
        m_busyNs.push_back(std::max<qint64>(0, cpu - m_lastCpuNs - 1000000));
        m_lastNs = now;
        m_lastCpuNs = cpu;
        if (m_tracer)
            m_tracer->lastTickNs = now;
    });
    // Room for 65536 ticks, about a minute at 1 ms, so that growing the vectors does not itself
    // cause lag.
    m_lateNs.reserve(1 << 16);
    m_busyNs.reserve(1 << 16);
}

// Defaulted here, where StallTracer is a complete type and can be destroyed.
LagProbe::~LagProbe() = default;

void LagProbe::start()
{
    m_clock.start();
    bool ok = false;
    const int traceMs = qEnvironmentVariableIntValue("MORVI_BENCH_STALL_TRACE_MS", &ok);
    if (ok && traceMs > 0 && !m_tracer)
        m_tracer = std::make_unique<StallTracer>(traceMs, &m_clock);
    // Zero is right because the clock was restarted just above.
    m_lastNs = 0;
    m_lastCpuNs = threadCpuNs();
    m_timer.start();
}

void LagProbe::stop()
{
    m_timer.stop();
    // Ends the watcher and prints its stacks; the lag samples stay for stats().
    m_tracer.reset();
}

void LagProbe::reset()
{
    m_lateNs.clear();
    m_busyNs.clear();
    // Moves the baseline to now, so that the next tick is not charged with the time before the
    // reset. A clock that was never started has no reading to take.
    if (m_clock.isValid())
        m_lastNs = m_clock.nsecsElapsed();
    m_lastCpuNs = threadCpuNs();
}

LagStats LagProbe::stats() const
{
    LagStats s;
    s.samples = m_lateNs.size();
    const Percentiles late = percentiles(m_lateNs);
    const Percentiles busy = percentiles(m_busyNs);
    s.p50Ms = late.p50;
    s.p99Ms = late.p99;
    s.maxMs = late.max;
    s.busyP50Ms = busy.p50;
    s.busyP99Ms = busy.p99;
    s.busyMaxMs = busy.max;
    return s;
}

ProcessMemory readProcessMemory()
{
    ProcessMemory m;
    QFile f(QStringLiteral("/proc/self/status"));
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : f.readAll().split('\n')) {
            // Skips the six characters of the label and turns the kernel's KiB into MiB: 204800 kB
            // gives 200.
            const auto kib = [&](int skip) { return line.mid(skip).trimmed().split(' ').first().toDouble() / 1024.0; };
            if (line.startsWith("VmRSS:"))
                m.rssMiB = kib(6);
            else if (line.startsWith("VmHWM:"))
                m.peakRssMiB = kib(6);
        }
    }
    const struct mallinfo2 mi = ::mallinfo2();
    // hblkhd adds the large blocks that malloc maps separately and uordblks leaves out.
    m.heapMiB = static_cast<double>(mi.uordblks + mi.hblkhd) / (1024.0 * 1024.0);
    return m;
}

// Called for its side effect: the first SSL query loads the backend, which would otherwise fall
// into a measurement.
void loadNetworkBackends()
{
#if QT_CONFIG(ssl)
    (void)QSslSocket::supportsSsl();
#endif
}

// Hands free heap pages back to the system, so that a later resident size shows less of what was
// already freed.
void trimHeap()
{
    ::malloc_trim(0);
}

}  // namespace morvi::bench
