// A module with 200 controls initialised from the simulator (commands sent,
// time to ready), the cost of one control change, and a flood of meter
// notifications (100,000 in a second, half of them for a meter the shown
// board draws): how long the meters lag behind after it, how often
// listeners were called and what memory it kept.
#include "bench_main.h"
#include "bench_support.h"
#include "feature/gang/domain/gang_type.h"
#include "feature/module/application/module_rive_bloc.h"
#include "feature/module/presentation/rive/module_rive_board.h"
#include "feature/module/application/module_repository_online.h"
#include "feature/rive/rive_manager.h"
#include "libmorvi/infrastructure/websocket/connection_settings.h"
#include "sim/sim_module.h"

#include <QElapsedTimer>
#include <QApplication>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace {

// The count is also the readiness test of BM_InitModuleWith200Controls, which waits for at least
// this many subscriptions, so the configuration and that test move together.
constexpr int kControls = 200;
const QString kAddress = QStringLiteral("127.%1.7.1").arg(150 + ::getpid() % 50);
const quint16 kPort = quint16(36000 + (::getpid() % 1500) * 20);

// Control i is named k<i> and has object number 2000 + i; BM_OneControlChange relies on this
// pairing when it changes k100 and waits on 2100. The knobs fill rows of 20, a 16-wide knob every
// 19 units: i = 100 lands in column 0, row 5, at x 10, y 105.
morvi::sim::ModuleConfig config200()
{
    morvi::sim::ModuleConfig config;
    for (int i = 0; i < kControls; ++i) {
        morvi::sim::ControlConfig c;
        c.type = QStringLiteral("knob");
        c.name = QStringLiteral("k%1").arg(i);
        c.objectNumber = 2000 + i;
        c.initial = 0.25;
        c.x = 10 + (i % 20) * 19;
        c.y = 10 + (i / 20) * 19;
        c.width = 16;
        c.height = 16;
        config.controls << c;
    }
    config.echo = morvi::sim::EchoMode::Float32;
    return config;
}

// Runs the event loop on the calling thread, so coroutines and sockets advance only while it
// spins. The condition is evaluated once per turn and again at the end, so it must bear repeated
// calls; one that comes true during the last turn still counts as success.
bool spinUntil(const std::function<bool()> &done, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// Blocks until init() has ended and gives nullptr when it threw or did not end within spinUntil's
// 20 s.
std::shared_ptr<ModuleRepositoryOnline> startModule(RiveManager &rive, quint16 port = kPort)
{
    auto m = std::make_shared<ModuleRepositoryOnline>(kAddress, DeviceUrl(kAddress, kPort - 1), nullptr, port, nullptr, &rive, 1,
                                                      QString());
    bool done = false;
    bool failed = false;
    // The lambda takes its state as parameters because those are copied into the coroutine's
    // frame; captures would go with the temporary lambda while the coroutine is still suspended.
    morvi::spawn(
        [](ModuleRepositoryOnline *m, bool *d, bool *f) -> QCoro::Task<> {
            // A throw must still reach the line that sets done, or a failed init would be waited
            // for until the time-out.
            try {
                co_await m->init();
            } catch (...) {
                *f = true;
            }
            *d = true;
        }(m.get(), &done, &failed),
        "bench init");
    spinUntil([&] { return done; });
    return failed || !done ? nullptr : m;
}

void closeModule(std::shared_ptr<ModuleRepositoryOnline> m)
{
    bool done = false;
    // The shared pointer travels by value, so the coroutine's frame keeps the module alive until
    // close() has finished.
    morvi::spawn(
        [](std::shared_ptr<ModuleRepositoryOnline> m, bool *d) -> QCoro::Task<> {
            co_await m->close();
            *d = true;
        }(m, &done),
        "bench close");
    spinUntil([&] { return done; });
}

void BM_InitModuleWith200Controls(benchmark::State &state)
{
    morvi::sim::SimModule sim(config200(), 1);
    if (!sim.start(QHostAddress(kAddress), kPort)) {
        state.SkipWithError("simulator did not start");
        return;
    }
    double commands = 0;
    for (auto _ : state) {
        // Cleared per pass, so the commands counter holds one init's commands, those of the last
        // pass, and not a sum.
        sim.clearRecords();
        RiveManager rive;
        auto m = startModule(rive);
        if (!m) {
            state.SkipWithError("init failed");
            return;
        }
        // Ready: boards built and every control subscribed.
        spinUntil([&] { return !sim.connections().isEmpty() && sim.subscriptions(sim.connections().first()).size() >= kControls; });
        state.PauseTiming();
        // Read before closeModule, so that nothing sent while closing is counted.
        commands = static_cast<double>(sim.commands().size());
        closeModule(m);
        m.reset();
        // The next pass looks at connections().first(); a connection left from this one could
        // satisfy its readiness test too early.
        spinUntil([&] { return sim.connections().isEmpty(); }, 2000);
        state.ResumeTiming();
    }
    state.counters["commands"] = commands;
}
BENCHMARK(BM_InitModuleWith200Controls)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OneControlChange(benchmark::State &state)
{
    morvi::sim::SimModule sim(config200(), 1);
    if (!sim.start(QHostAddress(kAddress), quint16(kPort + 5))) {
        state.SkipWithError("simulator did not start");
        return;
    }
    RiveManager rive;
    auto m = std::make_shared<ModuleRepositoryOnline>(kAddress, DeviceUrl(kAddress, kPort), nullptr, kPort + 5, nullptr, &rive, 1,
                                                      QString());
    bool done = false;
    morvi::spawn(
        [](ModuleRepositoryOnline *m, bool *d) -> QCoro::Task<> {
            co_await m->init();
            *d = true;
        }(m.get(), &done),
        "bench init");
    if (!spinUntil([&] { return done; })) {
        state.SkipWithError("init failed");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        // The values run from 0.30 to 0.79 and start over, so successive calls never send the same
        // value. Only the call itself is timed: the event loop does not turn here.
        m->riveControlValueChanged(QStringLiteral("k100"), false, 0, GangType::none, 0.3 + (i++ % 50) * 0.01);
        // Every 50 changes the loop runs untimed until none is unconfirmed, so the backlog stays
        // bounded; 2000 iterations make 40 such stops.
        if (i % 50 == 0) {
            state.PauseTiming();
            spinUntil([&] { return m->getUnconfirmedControlValuesCount(2100) == 0; }, 5000);
            state.ResumeTiming();
        }
    }
    closeModule(m);
}
BENCHMARK(BM_OneControlChange)->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_MeterFlood100kPerSecond(benchmark::State &state)
{
    auto config = morvi::sim::modulePreset(QStringLiteral("channel"));
    morvi::sim::SimModule sim(*config, 1);
    if (!sim.start(QHostAddress(kAddress), quint16(kPort + 10))) {
        state.SkipWithError("simulator did not start");
        return;
    }
    RiveManager rive;
    auto m = startModule(rive, quint16(kPort + 10));
    constexpr quint32 kPacked = 0xFFFFFFFFu;
    const auto subscribed = [&] {
        int found = 0;
        for (int c : sim.connections())
            for (const auto &sub : sim.subscriptions(c))
                found += sub.emitter == kPacked || sub.emitter == 1003 ? 1 : 0;
        return found >= 2;
    };
    if (!m || !spinUntil(subscribed)) {
        state.SkipWithError("init failed");
        return;
    }
    // The board as the module dialog shows it.
    ModuleRiveBloc bloc(m);
    // If no board is selected in time the flood still runs without one, and board_paints reports
    // -1.
    spinUntil([&] { return bloc.state().selectedBoard() != nullptr; }, 5000);
    std::unique_ptr<ModuleRiveBoard> board;
    if (const RiveDatum *shown = bloc.state().selectedBoard()) {
        board = std::make_unique<ModuleRiveBoard>(bloc, *shown, ModuleRiveBoardOptions{});
        board->resize(400, 250);
        board->show();
    }
    constexpr quint32 kLevel = 1003;  // the channel's "level" meter
    constexpr int kChunks = 100;
    // 100 chunks x 500 x 2 objects = 100,000 notifications, over 100 ticks of 10 ms.
    constexpr int kPerChunk = 500;  // of each object, every 10 ms
    double latest = 0;
    long deliveries = 0;
    auto sub = m->meteringIndicatorStream().listen([&](const MeterValues &values) {
        ++deliveries;
        // As an int the key is -1. A batch without this object leaves the latest value as it was.
        latest = values.value(int(kPacked), latest);
    });
    for (auto _ : state) {
        morvi::bench::trimHeap();
        const double heapBefore = morvi::bench::readProcessMemory().heapMiB;
        double heapPeak = heapBefore;
        deliveries = 0;
        int chunk = 0;
        int sent = 0;
        QElapsedTimer clock;
        clock.start();
        qint64 floodEndNs = 0;
        QTimer flood;
        flood.setTimerType(Qt::PreciseTimer);
        QObject::connect(&flood, &QTimer::timeout, [&] {
            for (int i = 0; i < kPerChunk; ++i) {
                // The value is a serial number, 1 to 50,000, so latest == sent shows that the
                // newest one has reached the listener.
                sim.setValue(kPacked, morvi::sim::Value::ofNumber(++sent));
                sim.setValue(kLevel, morvi::sim::Value::ofNumber(-60.0 + sent % 60));
            }
            if (++chunk == kChunks) {
                flood.stop();
                floodEndNs = clock.nsecsElapsed();
            }
        });
        flood.start(10);
        const bool caughtUp = spinUntil(
            [&] {
                heapPeak = std::max(heapPeak, morvi::bench::readProcessMemory().heapMiB);
                // The chunk count matters: between two chunks the listener may already have caught
                // up while the flood is still going. The heap is sampled here because this runs on
                // every turn.
                return chunk == kChunks && latest == sent;
            },
            60000);
        // Taken before trimHeap, whose time would otherwise count as lag.
        const qint64 endNs = clock.nsecsElapsed();
        morvi::bench::trimHeap();
        state.counters["caught_up"] = caughtUp ? 1 : 0;
        state.counters["flood_ms"] = floodEndNs / 1e6;
        // Uses the time the flood really took, since a busy loop stretches the ticks: 100,000 in
        // 1.25 s gives 80,000.
        state.counters["sent_per_s"] = floodEndNs > 0 ? 2 * sent / (floodEndNs / 1e9) : 0;
        state.counters["board_paints"] = board ? board->paintCount() : -1;
        // With caught_up at 0 this shows where the wait gave up, not a lag that was made good.
        state.counters["behind_after_flood_ms"] = (endNs - floodEndNs) / 1e6;
        state.counters["listener_calls"] = double(deliveries);
        state.counters["heap_peak_added_MiB"] = heapPeak - heapBefore;
        state.counters["heap_kept_MiB"] = morvi::bench::readProcessMemory().heapMiB - heapBefore;
    }
    // Users go before what they use: the listener writes to locals of this function and the board
    // was built on the bloc, which in turn was built on the module.
    sub.cancel();
    board.reset();
    bloc.close();
    closeModule(m);
}
BENCHMARK(BM_MeterFlood100kPerSecond)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin when the application object is constructed, so this must come
    // first; it lets the board be shown without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    auto &s = ConnectionSettings::current();
    s.attempts = 1;
    return morvi::bench::runAll(&argc, argv);
}
