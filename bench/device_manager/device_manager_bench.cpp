// 1,000 simulated hosts (one morvi-sim process, loopback, no modules) found
// through a discovery feed and connected through the device manager's queue:
// time until all are listed, memory of this process, open files, event-loop
// lag (p50, p99, max of a 1 ms probe), and hosts closed by the keep-alive
// watchdog while connecting and over a hold past the receive time-out (there
// should be none).
// MORVI_BENCH_HOSTS (1000) and MORVI_BENCH_HOLD_MS (20000) change the load;
// MORVI_BENCH_TURNS_MS prints what the event loop did in each longer gap
// between probe ticks while connecting (turn_profile.h).
#include "bench_main.h"
#include "bench_support.h"
#include "sim_run_teardown.h"
#include "turn_profile.h"
#include "core/log/log.h"
#include "core/platform/platform_services.h"
#include "feature/device_manager/device_manager.h"
#include "libmorvi/infrastructure/websocket/device_web_socket.h"

#include <QApplication>
#include <QDir>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>

namespace {

using namespace morvi::bench;

const int kSecondOctet = 60 + ::getpid() % 40;
const quint16 kPort = quint16(62000 + (::getpid() % 100) * 10);

// The simulator's farm addressing from 127.<octet>.0.1.
QString addressOf(int i)
{
    const int k = i;
    return QStringLiteral("127.%1.%2.%3").arg(kSecondOctet).arg(k / 254).arg(k % 254 + 1);
}

class FeedDnsSd : public DnsSdService {
public:
    QCoro::Task<> startDiscovery(QString) override { co_return; }
    QCoro::Task<> stopDiscovery() override { co_return; }
    morvi::Broadcast<std::vector<DnsSdServiceInfo>> &services() override { return m_services; }
    morvi::Broadcast<std::vector<DnsSdServiceInfo>> m_services;
};

int openFiles()
{
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

void BM_DeviceManagerThousandHosts(benchmark::State &state)
{
    const int hosts = envInt("MORVI_BENCH_HOSTS", 1000);
    const int holdMs = envInt("MORVI_BENCH_HOLD_MS", 20000);
    Log::setSink([](const LogRecord &) {});
    for (auto _ : state) {
        SimProcess sim({QStringLiteral("--hosts"), QString::number(hosts), QStringLiteral("--address"),
                        QStringLiteral("127.%1.0.1").arg(kSecondOctet), QStringLiteral("--port"), QString::number(kPort),
                        QStringLiteral("--slots"), QStringLiteral("none"), QStringLiteral("--static-ip-port"), QStringLiteral("-1"),
                        QStringLiteral("--metering-ms"), QStringLiteral("0")});
        if (!sim.start()) {
            state.SkipWithError(sim.errorString().toStdString().c_str());
            break;
        }

        auto feed = std::make_shared<FeedDnsSd>();
        PlatformServices::instance().clear();
        PlatformServices::instance().add<DnsSdService>(QStringLiteral("FeedDnsSd"), feed);
        const int filesBefore = openFiles();
        int closes = 0;
        trimHeap();
        const ProcessMemory before = readProcessMemory();
        {
            DeviceManager manager;
            int listed = 0;
            auto sub = manager.hostRepositoriesStream().listen([&](const QList<HostRepositoryPtr> &list) {
                if (list.size() < listed)
                    closes += listed - static_cast<int>(list.size());
                listed = static_cast<int>(list.size());
            });
            LagProbe lag;
            lag.start();
            morvi::spawn(manager.init(), "DeviceManager.init");
            std::vector<DnsSdServiceInfo> services;
            for (int i = 0; i < hosts; ++i) {
                DnsSdServiceInfo s;
                s.name = QStringLiteral("SIM-%1").arg(i);
                s.type = QStringLiteral("_ocaws._tcp");
                s.port = kPort;
                s.addresses = {addressOf(i)};
                services.push_back(s);
            }
            QElapsedTimer clock;
            clock.start();
            lag.reset();
            auto *app = static_cast<ProfilingApplication *>(QCoreApplication::instance());
            app->startRecording();
            feed->m_services.add(services);
            const bool all = spinUntil([&] { return manager.hosts().size() == hosts; }, 300000);
            const double seconds = clock.elapsed() / 1000.0;
            state.SetIterationTime(seconds);
            state.counters["seconds_to_list_all"] = seconds;
            state.counters["hosts_listed"] = manager.hosts().size();
            state.counters["all_listed"] = all ? 1 : 0;
            state.counters["open_files_added"] = openFiles() - filesBefore;
            const LagStats connectLag = lag.stats();
            app->report("connect");
            trimHeap();
            const ProcessMemory listedMemory = readProcessMemory();
            lag.reset();
            // Past the 15 s receive time-out. Without modules or metering, the
            // hosts' keep-alives are what they are asked to send.
            if (const auto read = holdReadRate(holdMs, false, spinFor))
                reportArrival(state, "hold", *read, askedMessagesPerSecond(hosts, 0, 0));
            const LagStats holdLag = lag.stats();
            state.counters["hosts_after_hold"] = manager.hosts().size();
            state.counters["watchdog_closes"] = closes + (hosts - static_cast<int>(manager.hosts().size()));
            for (const auto &[phase, stats] : {std::pair{"connect", connectLag}, std::pair{"hold", holdLag}}) {
                state.counters[std::string("lag_") + phase + "_p50_ms"] = stats.p50Ms;
                state.counters[std::string("lag_") + phase + "_p99_ms"] = stats.p99Ms;
                state.counters[std::string("lag_") + phase + "_max_ms"] = stats.maxMs;
                state.counters[std::string("busy_") + phase + "_p99_ms"] = stats.busyP99Ms;
                state.counters[std::string("busy_") + phase + "_max_ms"] = stats.busyMaxMs;
            }
            state.counters["rss_per_host_KiB"] = (listedMemory.rssMiB - before.rssMiB) * 1024.0 / hosts;
            state.counters["heap_per_host_KiB"] = (listedMemory.heapMiB - before.heapMiB) * 1024.0 / hosts;
            lag.stop();
            closeHostsAndSettle(manager);
        }
        finishSimRun(state, sim);
    }
}
BENCHMARK(BM_DeviceManagerThousandHosts)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char **argv)
{
    // Every host holds a socket; 1,000 of them need more than the usual 1,024 files.
    morvi::prepareDescriptors();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    morvi::bench::ProfilingApplication app(argc, argv);
    morvi::bench::loadNetworkBackends();
    return morvi::bench::runAll(&argc, argv);
}
