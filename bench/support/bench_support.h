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

// Simulated hosts spread over as many simulator processes as it takes: one
// simulator is one thread, and on a shared machine it sends the full
// metering of about 50 hosts x 6 modules, no more (at 100 hosts it sent
// about 80 % of what it was asked). Process k plays hosts 50k .. 50k + 49
// from the farm address that follows its predecessor's last, so that the
// whole farm keeps the one range a single simulator would have used.
class SimFarm {
public:
    static constexpr int hostsPerProcess = 50;
    // `common` holds every option but --hosts and --address.
    SimFarm(int hosts, const QString &firstAddress, QStringList common, int perProcess = hostsPerProcess);
    bool start(int timeoutMs = 120000);
    void stop();
    bool running() const;
    int processes() const { return int(m_processes.size()); }
    // CPU time of all the simulators so far, -1 if unknown.
    double cpuSeconds() const;
    QString errorString() const { return m_error; }

private:
    std::vector<std::unique_ptr<SimProcess>> m_processes;
    QString m_error;
};

// The farm's address of host i (0-based), as the simulator numbers them
// from `first`: 254 a block, .1 to .254.
QString farmAddress(int i, const QString &first);

// Messages a second that simulated devices are asked to send while nothing
// else goes on: each metering tick as one message per module, and the
// keep-alives (a module answers the app's every second and sends its own,
// a host likewise every 5 s).
double askedMessagesPerSecond(int hosts, int modulesPerHost, int meteringMs);

// The share of the asked traffic that the app read over a window; under
// 0.95 a line on stderr says that the phase's figures were taken at less
// than the load they name (sim_run_teardown.h reports it as counters).
double arrivedShare(double readPerSecond, double askedPerSecond, const char *phase);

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
