// A /23 of loopback addresses where nothing listens (every connect refused),
// typed as one range, left for MORVI_BENCH_SECONDS (60): the device manager
// retries each address, the host setup state holder follows its list of
// unconnectable hosts, and every state-holder event is logged as the app
// does. Reported: log lines in all and in the run's second half, resident
// memory at the start, after the first pass and at the end, and this
// process's CPU time (user + system) after the first pass as a share of the
// wall time.
#include "bench_main.h"
#include "bench_support.h"
#include "core/log/log.h"
#include "core/platform/platform_services.h"
#include "core/services/logger/client_bloc_observer.h"
#include "feature/device_manager/device_manager.h"
#include "feature/setup/application/setup_hosts_bloc.h"

#include <QApplication>
#include <QEventLoop>
#include <QHash>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

using namespace morvi::bench;

// A second octet nobody else uses, and a port nothing listens on.
const int kSecondOctet = 140 + ::getpid() % 40;
constexpr int kPort = 65000;

class QuietDnsSd : public DnsSdService {
public:
    QCoro::Task<> startDiscovery(QString) override { co_return; }
    QCoro::Task<> stopDiscovery() override { co_return; }
    morvi::Broadcast<std::vector<DnsSdServiceInfo>> &services() override { return m_services; }
    morvi::Broadcast<std::vector<DnsSdServiceInfo>> m_services;
};

// The event loop as the app runs it, for ms: it sleeps while nothing is due
// (spinUntil polls, which would be counted as CPU time).
void runLoopFor(qint64 ms)
{
    if (ms <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(ms), &loop, &QEventLoop::quit);
    loop.exec();
}

double cpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_SilentRangeLeftUnanswered(benchmark::State &state)
{
    const int seconds = envInt("MORVI_BENCH_SECONDS", 60);
    // 127.o.0.0/23: every address strictly between the network and the last one.
    QStringList addresses;
    for (int i = 1; i < 511; ++i)
        addresses << QStringLiteral("127.%1.%2.%3").arg(kSecondOctet).arg(i / 256).arg(i % 256);
    qint64 lines = 0;
    qint64 bytes = 0;
    // What the lines say, by their first words, printed at the end.
    QHash<QString, qint64> kinds;
    Log::setSink([&](const LogRecord &r) {
        ++lines;
        bytes += r.message.size();
        ++kinds[r.message.left(60)];
    });
    morvi::setBlocObserver(std::make_shared<ClientBlocObserver>());
    for (auto _ : state) {
        PlatformServices::instance().clear();
        PlatformServices::instance().add<DnsSdService>(QStringLiteral("QuietDnsSd"), std::make_shared<QuietDnsSd>());
        trimHeap();
        const ProcessMemory start = readProcessMemory();
        {
            DeviceManager manager;
            SetupHostsBloc setup(manager);
            morvi::spawn(manager.init(), "DeviceManager.init");
            spinUntil([&] { return !manager.isInitializing(); }, 10000);
            lines = 0;
            bytes = 0;
            kinds.clear();
            const double cpu0 = cpuSeconds();
            QElapsedTimer clock;
            clock.start();
            for (const auto &a : addresses)
                manager.addHost(a, kPort);
            spinUntil([&] { return manager.unconnectableHosts().size() == addresses.size(); }, 60000);
            const double firstPass = clock.elapsed() / 1000.0;
            trimHeap();
            const ProcessMemory afterFirst = readProcessMemory();
            const double cpuFirst = cpuSeconds();
            const qint64 wallFirst = clock.elapsed();
            runLoopFor(qint64(seconds) * 500 - clock.elapsed());
            const qint64 linesAtHalf = lines;
            runLoopFor(qint64(seconds) * 1000 - clock.elapsed());
            const double wall = clock.elapsed() / 1000.0;
            const double cpu = cpuSeconds() - cpu0;
            const double cpuHold = cpuSeconds() - cpuFirst;
            const double wallHold = (clock.elapsed() - wallFirst) / 1000.0;
            trimHeap();
            const ProcessMemory end = readProcessMemory();
            state.SetIterationTime(wall);
            state.counters["addresses"] = addresses.size();
            state.counters["unconnectable"] = manager.unconnectableHosts().size();
            state.counters["first_pass_s"] = firstPass;
            state.counters["log_lines"] = double(lines);
            state.counters["log_lines_second_half"] = double(lines - linesAtHalf);
            state.counters["log_MiB"] = double(bytes) * 2 / (1024.0 * 1024.0);
            state.counters["rss_start_MiB"] = start.rssMiB;
            state.counters["rss_after_first_pass_MiB"] = afterFirst.rssMiB;
            state.counters["rss_end_MiB"] = end.rssMiB;
            state.counters["cpu_s"] = cpu;
            state.counters["cpu_share_after_first_pass"] = wallHold > 0 ? cpuHold / wallHold : 0;
            setup.close();
            QList<std::pair<qint64, QString>> sorted;
            for (auto it = kinds.cbegin(); it != kinds.cend(); ++it)
                sorted << std::make_pair(it.value(), it.key());
            std::sort(sorted.begin(), sorted.end(), std::greater<>());
            for (qsizetype i = 0; i < std::min<qsizetype>(sorted.size(), 8); ++i)
                fprintf(stderr, "%8lld  %s\n", static_cast<long long>(sorted[i].first), qPrintable(sorted[i].second));
        }
        spinFor(200);
    }
    morvi::setBlocObserver(nullptr);
    Log::setSink({});
}
BENCHMARK(BM_SilentRangeLeftUnanswered)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    morvi::bench::loadNetworkBackends();
    return morvi::bench::runAll(&argc, argv);
}
