// A module whose faceplate picture is close to the download limit, served by
// the simulator in a process of its own: how long the loop is held while one
// download and decode runs, and while the whole module starts (connection,
// reads, every file, and what the module repository does with them).
#include "async/detached.h"
#include "bench_main.h"
#include "bench_support.h"
#include "feature/module/application/module_repository_online.h"
#include "feature/rive/rive_manager.h"
#include "libmorvi/domain/cache/module_cache_repository.h"
#include "libmorvi/infrastructure/data/module_data_repository.h"
#include "libmorvi/infrastructure/websocket/connection_settings.h"
#include "libmorvi/infrastructure/websocket/device_connection_repository.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace {

using namespace morvi::bench;

// The last digits of the pid pick one of 50 loopback addresses: pid 1234 gives 1234 % 50 = 34 and
// so 127.184.9.1. Benchmark runs in parallel therefore seldom share an address.
const QString kAddress = QStringLiteral("127.%1.9.1").arg(150 + ::getpid() % 50);
// The step of 20 leaves each run room for the offsets used below: the first benchmark takes kPort
// and kPort + 1, the second kPort + 10 and kPort + 11.
const quint16 kPort = quint16(37000 + (::getpid() % 1500) * 20);
constexpr qint64 kFaceplateBytes = 15 * 1024 * 1024;

// Drives a task from plain code by turning the event loop until the task ends, for at most 60 s.
// Pass `out` empty: success is read from its having a value, so an old value would hide a failure.
template<typename T>
bool wait(QCoro::Task<T> task, std::optional<T> &out)
{
    bool done = false;
    // The lambda captures nothing and takes all it needs as parameters. Parameters are kept in the
    // coroutine's frame, whereas captures would die with the temporary lambda while the coroutine
    // is still suspended.
    morvi::spawn(
        [](QCoro::Task<T> t, std::optional<T> *o, bool *d) -> QCoro::Task<> {
            // An exception ends here and leaves `out` empty, but `done` is still set, so a failed
            // task returns false at once instead of using up the 60 s.
            try {
                o->emplace(co_await std::move(t));
            } catch (...) {
            }
            *d = true;
        }(std::move(task), &out, &done),
        "bench wait");
    return spinUntil([&] { return done; }, 60000) && out.has_value();
}

void BM_DownloadAndDecodeAFaceplateNearTheLimit(benchmark::State &state)
{
    SimProcess sim({QStringLiteral("--address"), kAddress, QStringLiteral("--port"), QString::number(kPort), QStringLiteral("--slots"),
                    QStringLiteral("1=channel"), QStringLiteral("--static-ip-port"), QStringLiteral("-1"), QStringLiteral("--metering-ms"),
                    QStringLiteral("0"), QStringLiteral("--big-faceplate"), QString::number(kFaceplateBytes)});
    if (!sim.start()) {
        state.SkipWithError(sim.errorString().toStdString().c_str());
        return;
    }
    // Works on a copy of the current settings, with an HTTP timeout as long as the limit in
    // wait(), so that a slow transfer of 15 MiB is not cut off early.
    ConnectionSettings settings = ConnectionSettings::current();
    settings.httpTimeout = std::chrono::milliseconds(60000);
    ModuleConnectionRepositoryWebsocket connection(kAddress, kPort + 1, 1, settings);
    std::optional<int> connected;
    // initialize() yields no value, so the wrapper returns a 0 that only marks success; if it
    // throws, `connected` stays empty and the run is skipped.
    if (!wait([](ModuleConnectionRepositoryWebsocket *c) -> QCoro::Task<int> {
            co_await c->initialize();
            co_return 0;
        }(&connection),
              connected)) {
        state.SkipWithError("no module connection");
        return;
    }
    // Not shared: every call downloads and decodes again.
    libmorvi::ModuleCacheRepository cache;
    // The repository borrows the cache and the connection's socket service. Both are declared
    // before it and so outlive it, and the connection has to be open by now.
    ModuleDataRepositoryWebSocket repo(kAddress, kPort + 1, 1, cache, connection.webSocketService(), {}, {});
    const libmorvi::ModelDescription model("MORVI", "Sim Channel", "1.0.0");
    LagProbe lag;
    double side = 0;
    for (auto _ : state) {
        lag.start();
        // A fresh optional each round, as wait() requires; one kept from the last round would let
        // a failed download pass.
        std::optional<libmorvi::FacePlate> image;
        const bool ok = wait(repo.getFaceplateFile(model), image);
        lag.stop();
        // The order matters: `image` may be dereferenced only once wait() has returned true.
        if (!ok || image->isNull()) {
            state.SkipWithError("no faceplate");
            return;
        }
        side = image->image.width();
    }
    const LagStats stats = lag.stats();
    state.counters["faceplate_MiB"] = double(kFaceplateBytes) / (1024 * 1024);
    state.counters["faceplate_side_px"] = side;
    state.counters["lag_p99_ms"] = stats.p99Ms;
    state.counters["lag_max_ms"] = stats.maxMs;
    state.counters["busy_max_ms"] = stats.busyMaxMs;
    // Closes while the event loop can still be run, before the repository and the connection go
    // out of scope.
    std::optional<int> closed;
    wait([](ModuleConnectionRepositoryWebsocket *c) -> QCoro::Task<int> {
        co_await c->close();
        co_return 0;
    }(&connection),
         closed);
}
BENCHMARK(BM_DownloadAndDecodeAFaceplateNearTheLimit)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same picture through a whole module start-up, as a host starts a
// module: each round a new animation-file holder, so that nothing of the
// model is cached and the picture is downloaded and taken in again.
void BM_StartAModuleWithAFaceplateNearTheLimit(benchmark::State &state)
{
    // A simulator of its own, ten ports above the first benchmark's, so that the two never compete
    // for a port.
    SimProcess sim({QStringLiteral("--address"), kAddress, QStringLiteral("--port"), QString::number(kPort + 10), QStringLiteral("--slots"),
                    QStringLiteral("1=channel"), QStringLiteral("--static-ip-port"), QStringLiteral("-1"), QStringLiteral("--metering-ms"),
                    QStringLiteral("0"), QStringLiteral("--big-faceplate"), QString::number(kFaceplateBytes)});
    if (!sim.start()) {
        state.SkipWithError(sim.errorString().toStdString().c_str());
        return;
    }
    ModuleRepositoryOnline::Options options;
    options.connection.httpTimeout = std::chrono::milliseconds(60000);
    options.connection.requestTimeout = std::chrono::milliseconds(60000);
    LagProbe lag;
    double side = 0;
    for (auto _ : state) {
        // Declared before the module, which keeps a pointer to it, and destroyed at the end of the
        // round, after module.reset().
        RiveManager rive;
        auto module = std::make_shared<ModuleRepositoryOnline>(kAddress, DeviceUrl(kAddress, kPort + 10), nullptr, kPort + 11, nullptr,
                                                               &rive, 1, QString(), options);
        lag.start();
        std::optional<int> started;
        const bool ok = wait(
            [](ModuleRepositoryOnline *m) -> QCoro::Task<int> {
                co_await m->init();
                co_return 0;
            }(module.get()),
            started);
        lag.stop();
        // Checking the picture, closing and settling are not part of a start-up, so they stay out
        // of the measured time.
        state.PauseTiming();
        // Bytes that are missing or cannot be decoded give a null image of width 0, which the
        // `side <= 1` test below turns into an error.
        side = QImage::fromData(module->facePlateFile()).width();
        std::optional<int> closed;
        // The shared pointer is passed by value, so the coroutine's frame keeps the module alive
        // until close() has finished.
        wait(
            [](std::shared_ptr<ModuleRepositoryOnline> m) -> QCoro::Task<int> {
                co_await m->close();
                co_return 0;
            }(module),
            closed);
        module.reset();
        // Runs the loop a little longer, so that work left over from the closed module falls in
        // the pause and not in the next round.
        spinFor(50);
        state.ResumeTiming();
        if (!ok || side <= 1) {
            state.SkipWithError("the module did not start with its faceplate");
            return;
        }
    }
    const LagStats stats = lag.stats();
    state.counters["faceplate_MiB"] = double(kFaceplateBytes) / (1024 * 1024);
    state.counters["faceplate_side_px"] = side;
    state.counters["lag_p99_ms"] = stats.p99Ms;
    state.counters["lag_max_ms"] = stats.maxMs;
    state.counters["busy_max_ms"] = stats.busyMaxMs;
}
BENCHMARK(BM_StartAModuleWithAFaceplateNearTheLimit)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char **argv)
{
    // Has to be set before the application object is built, because Qt chooses its platform plugin
    // in that constructor.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    morvi::bench::loadNetworkBackends();
    return morvi::bench::runAll(&argc, argv);
}
