// 100 simulated hosts with six modules each, all connected at once over
// loopback: time until every host is initialised, PDUs per host by method,
// peak memory (simulators included: they run in this process), event-loop lag,
// and watchdog closes while connecting and over a hold past the receive time-out.
#include "feature/host/application/repository/host_repository_online.h"
#include "feature/host/application/repository/host_repository_settings.h"
#include "feature/module/application/module_repository_online.h"
#include "feature/rive/rive_manager.h"
#include "libmorvi/infrastructure/websocket/connection_settings.h"
#include "sim/sim_host.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <map>

namespace {

constexpr int kHosts = 100;
constexpr int kSlots = 6;
const int kSecondOctet = 180 + ::getpid() % 40;
const quint16 kPort = quint16(40000 + (::getpid() % 500) * 30);

QString addressOf(int i)
{
    return QStringLiteral("127.%1.%2.%3").arg(kSecondOctet).arg(1 + i / 200).arg(1 + i % 200);
}

bool spinUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

double peakMemoryMiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// Largest delay of a 10 ms timer beyond its period.
class LagProbe {
public:
    LagProbe()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            maxLagMs = std::max(maxLagMs, now - m_last - 10);
            m_last = now;
        });
        m_clock.start();
        m_timer.start();
    }
    qint64 maxLagMs = 0;

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
};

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

void BM_HundredHostsConnectAtOnce(benchmark::State &state)
{
    std::vector<std::unique_ptr<morvi::sim::SimHost>> sims;
    for (int i = 0; i < kHosts; ++i) {
        morvi::sim::HostConfig cfg;
        cfg.address = QHostAddress(addressOf(i));
        cfg.port = kPort;
        cfg.staticIpPort = -1;
        for (int s = 1; s <= kSlots; ++s)
            cfg.modules.insert(s, *morvi::sim::modulePreset(QStringLiteral("channel")));
        auto sim = std::make_unique<morvi::sim::SimHost>(cfg);
        if (!sim->start()) {
            state.SkipWithError(("simulator did not start: " + sim->errorString()).toStdString().c_str());
            return;
        }
        sims.push_back(std::move(sim));
    }
    RiveManager rive;
    for (auto _ : state) {
        for (auto &s : sims)
            s->clearRecords();
        int closes = 0;
        std::vector<std::shared_ptr<HostRepositoryOnline>> hosts;
        for (int i = 0; i < kHosts; ++i)
            hosts.push_back(std::make_shared<HostRepositoryOnline>(
                addressOf(i), [](const QString &) { return false; }, [&closes](const QString &, bool) { ++closes; }, kPort, nullptr, &rive,
                [](int) {}));
        LagProbe lag;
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
        const qint64 connectLag = lag.maxLagMs;
        // Held connected past the receive time-out: nobody may be closed.
        LagProbe holdLag;
        spinUntil([] { return false; }, static_cast<int>(ConnectionSettings::current().hostReceiveTimeout.count()) + 1000);
        std::map<QString, double> byMethod;
        for (const auto &s : sims)
            for (const auto &c : s->commands())
                byMethod[QStringLiteral("pdus_%1.%2").arg(c.method.level).arg(c.method.index)] += 1.0 / kHosts;
        for (const auto &[name, perHost] : byMethod)
            state.counters[name.toStdString()] = perHost;
        state.counters["hosts_initialised"] = done - failed;
        state.counters["init_failures"] = failed;
        state.counters["time_to_all_initialised_ms"] = initMs;
        state.counters["all_done"] = allDone ? 1 : 0;
        state.counters["closes_while_connecting"] = closesWhileConnecting;
        state.counters["false_watchdog_closes"] = closes - closesWhileConnecting;
        state.counters["max_event_loop_lag_connect_ms"] = static_cast<double>(connectLag);
        state.counters["max_event_loop_lag_hold_ms"] = static_cast<double>(holdLag.maxLagMs);
        state.counters["peak_memory_MiB"] = peakMemoryMiB();
        int closed = 0;
        for (auto &h : hosts)
            morvi::spawn(closeInto(h, &closed), "bench host close");
        spinUntil([&] { return closed == kHosts; }, 30000);
        hosts.clear();
        spinUntil([] { return false; }, 100);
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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
