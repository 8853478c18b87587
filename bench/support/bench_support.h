// Helpers shared by the load benchmarks. The simulator runs in a process of
// its own so that lag and memory figures are this process's alone.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace morvi::bench {

// The environment variable as a positive number, else fallback.
int envInt(const char *name, int fallback);

// Runs the event loop until done() or ms have passed; returns done().
bool spinUntil(const std::function<bool()> &done, qint64 ms);
// Runs the event loop for ms.
void spinFor(qint64 ms);

// The morvi-sim executable started with the given options; stopped (SIGTERM,
// then kill) on stop() or destruction. MORVI_BENCH_SIM_CPUS ("3-7") gives it
// cores of its own when the benchmark is pinned.
class SimProcess {
public:
    explicit SimProcess(QStringList arguments);
    ~SimProcess();
    SimProcess(const SimProcess &) = delete;
    SimProcess &operator=(const SimProcess &) = delete;

    // Starts the simulator and waits up to timeoutMs until it prints "ready"
    // (every host listens). False with errorString() if it did not.
    bool start(int timeoutMs = 120000);
    void stop(int timeoutMs = 10000);
    bool running() const;
    qint64 pid() const;
    // CPU time the simulator used so far (user + system), -1 if unknown.
    double cpuSeconds() const;
    QString errorString() const { return m_error; }
    // What the simulator printed so far (stdout and stderr).
    QByteArray output();

    static QString program();

private:
    QStringList m_arguments;
    QProcess m_process;
    QByteArray m_output;
    QString m_error;
};

struct LagStats {
    double p50Ms = 0;
    double p99Ms = 0;
    double maxMs = 0;
    // The same over the thread's own CPU time per tick: on a shared machine a
    // late tick with little CPU time was the scheduler's, not ours.
    double busyP50Ms = 0;
    double busyP99Ms = 0;
    double busyMaxMs = 0;
    std::size_t samples = 0;
};

// Event-loop lag: a 1 ms precise timer; each tick's lateness beyond its period
// is one sample. With MORVI_BENCH_STALL_TRACE_MS set, a watcher thread takes
// the main thread's stack whenever a tick is that late (and again every
// MORVI_BENCH_STALL_SAMPLE_MS while it stays late), printed to stderr when the
// probe stops (for finding what stalls; each sample adds a little lag).
class LagProbe {
public:
    LagProbe();
    ~LagProbe();
    void start();
    void stop();
    // Drops the samples so far (e.g. between a connect phase and a hold).
    void reset();
    LagStats stats() const;

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_lastCpuNs = 0;
    std::vector<qint64> m_lateNs;
    std::vector<qint64> m_busyNs;
    struct StallTracer;
    std::unique_ptr<StallTracer> m_tracer;
};

struct ProcessMemory {
    double rssMiB = 0;  // resident now (VmRSS)
    double peakRssMiB = 0;  // resident at most so far (VmHWM)
    double heapMiB = 0;  // malloc'd and in use (mallinfo2 arena + mmap)
};

ProcessMemory readProcessMemory();
// Loads the TLS backend plugins, as the app's first socket does once at
// start-up (a few hundred ms), so that this one-time cost is not counted as
// lag under load.
void loadNetworkBackends();
// Returns freed heap to the system so that RSS follows what is in use.
void trimHeap();

}  // namespace morvi::bench
