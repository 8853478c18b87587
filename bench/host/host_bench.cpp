// 100 simulated hosts with six modules each (one morvi-sim process of its own,
// loopback), all connected at once: time until every host is initialised,
// event-loop lag (p50, p99, max of a 1 ms probe) while connecting and over a
// hold past the receive time-out, this process's memory per connected host,
// and watchdog closes (there should be none).
#include "bench_main.h"
#include "bench_support.h"
#include "sim_run_teardown.h"
#include "feature/host/application/repository/host_repository_online.h"
#include "feature/host/application/repository/host_repository_settings.h"
#include "feature/module/application/module_repository_online.h"
#include "feature/rive/rive_manager.h"
#include "libmorvi/infrastructure/websocket/connection_settings.h"
#include "libmorvi/infrastructure/websocket/device_web_socket.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace {

using namespace morvi::bench;

const int kHosts = [] {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("MORVI_BENCH_HOSTS", &ok);
    return ok && n > 0 ? n : 100;
}();
constexpr int kSlots = 6;
const int kSecondOctet = 180 + ::getpid() % 40;
const quint16 kPort = quint16(40000 + (::getpid() % 500) * 30);

// The simulator's farm addressing from 127.<octet>.0.1.
QString addressOf(int i)
{
    return QStringLiteral("127.%1.%2.%3").arg(kSecondOctet).arg(i / 254).arg(i % 254 + 1);
}

QCoro::Task<> initInto(std::shared_ptr<HostRepositoryOnline> host, int *done, int *failed)
{
    try {
        co_await host->init();
    } catch (...) {
        ++*failed;
    }
    ++*done;
}

QCoro::Task<> closeInto(std::shared_ptr<HostRepositoryOnline> host, int *done)
{
    co_await host->close();
    ++*done;
}

void putLag(benchmark::State &state, const std::string &phase, const LagStats &lag)
{
    state.counters["lag_" + phase + "_p50_ms"] = lag.p50Ms;
    state.counters["lag_" + phase + "_p99_ms"] = lag.p99Ms;
    state.counters["lag_" + phase + "_max_ms"] = lag.maxMs;
    state.counters["busy_" + phase + "_p99_ms"] = lag.busyP99Ms;
    state.counters["busy_" + phase + "_max_ms"] = lag.busyMaxMs;
}

void BM_HundredHostsConnectAtOnce(benchmark::State &state)
{
    QStringList slots;
    for (int s = 1; s <= kSlots; ++s)
        slots << QStringLiteral("%1=channel").arg(s);
    SimProcess sim({QStringLiteral("--hosts"), QString::number(kHosts), QStringLiteral("--address"),
                    QStringLiteral("127.%1.0.1").arg(kSecondOctet), QStringLiteral("--port"), QString::number(kPort),
                    QStringLiteral("--slots"), slots.join(QLatin1Char(',')), QStringLiteral("--static-ip-port"), QStringLiteral("-1"),
                    QStringLiteral("--metering-ms"), QStringLiteral("0")});
    if (!sim.start()) {
        state.SkipWithError(sim.errorString().toStdString().c_str());
        return;
    }
    RiveManager rive;
    for (auto _ : state) {
        int closes = 0;
        // Made before the first reading: its sample buffers (1 MiB) are not the hosts'.
        LagProbe lag;
        trimHeap();
        const ProcessMemory before = readProcessMemory();
        std::vector<std::shared_ptr<HostRepositoryOnline>> hosts;
        for (int i = 0; i < kHosts; ++i)
            hosts.push_back(std::make_shared<HostRepositoryOnline>(
                addressOf(i), [](const QString &) { return false; }, [&closes](const QString &, bool) { ++closes; }, kPort, nullptr, &rive,
                [](int) {}));
        lag.start();
        int done = 0;
        int failed = 0;
        QElapsedTimer clock;
        clock.start();
        for (auto &h : hosts)
            morvi::spawn(initInto(h, &done, &failed), "bench host init");
        const bool allDone = spinUntil([&] { return done == kHosts; }, 120000);
        const auto modulesReady = [&] {
            for (const auto &h : hosts)
                if (h->moduleRepositories().size() != kSlots)
                    return false;
            return true;
        };
        spinUntil(modulesReady, 30000);
        const double initMs = static_cast<double>(clock.elapsed());
        state.PauseTiming();
        const int closesWhileConnecting = closes;
        const LagStats connectLag = lag.stats();
        // Held connected past the receive time-out: nobody may be closed.
        lag.reset();
        const int holdMs = static_cast<int>(ConnectionSettings::current().hostReceiveTimeout.count()) + 1000;
        // Without metering, the keep-alives are what the devices are asked to send.
        if (const auto read = holdReadRate(holdMs, false, spinFor))
            reportArrival(state, "hold", *read, askedMessagesPerSecond(kHosts, kSlots, 0));
        const LagStats holdLag = lag.stats();
        lag.stop();
        trimHeap();
        const ProcessMemory connected = readProcessMemory();
        state.counters["sim_cpu_s"] = sim.cpuSeconds();
        state.counters["hosts_initialised"] = done - failed;
        state.counters["init_failures"] = failed;
        state.counters["time_to_all_initialised_ms"] = initMs;
        state.counters["all_done"] = allDone ? 1 : 0;
        state.counters["closes_while_connecting"] = closesWhileConnecting;
        state.counters["false_watchdog_closes"] = closes - closesWhileConnecting;
        putLag(state, "connect", connectLag);
        putLag(state, "hold", holdLag);
        state.counters["peak_rss_MiB"] = connected.peakRssMiB;
        state.counters["rss_per_host_KiB"] = (connected.rssMiB - before.rssMiB) * 1024.0 / kHosts;
        state.counters["heap_per_host_KiB"] = (connected.heapMiB - before.heapMiB) * 1024.0 / kHosts;
        int closed = 0;
        for (auto &h : hosts)
            morvi::spawn(closeInto(h, &closed), "bench host close");
        spinUntil([&] { return closed == kHosts; }, 30000);
        hosts.clear();
        spinFor(100);
        trimHeap();
        // What stays once every host is gone: files parsed once and shared.
        const double afterCloseMiB = readProcessMemory().heapMiB;
        state.counters["heap_after_close_KiB"] = (afterCloseMiB - before.heapMiB) * 1024.0;
        // What each connected host holds of its own (the shared files left out).
        state.counters["heap_per_host_own_KiB"] = (connected.heapMiB - afterCloseMiB) * 1024.0 / kHosts;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HundredHostsConnectAtOnce)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    auto &s = ConnectionSettings::current();
    s.attempts = 1;
    // Keep-alive and watchdog keep the system's timings (5 s, 15 s).
    s.readyTimeout = std::chrono::milliseconds(10000);
    s.requestTimeout = std::chrono::milliseconds(20000);
    morvi::bench::loadNetworkBackends();
    return morvi::bench::runAll(&argc, argv);
}
