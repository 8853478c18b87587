// Resize passes of the main window with a simulated host connected: each
// pass lays the window out, reports the size and writes the geometry.
// Target: under 5 ms per pass (Release).
#include "bench_main.h"
#include "../../tools/screens/screen_fakes.h"

#include "core/services/hive/hive_service.h"
#include "core/services/store_adapters/store_adapters.h"
#include "core/startup/package_info_service.h"
#include "core/startup/platform_utils.h"
#include "feature/base/presentation/base_view.h"
#include "morvi_app.h"
#include "sim/sim_host.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace {

// Runs the event loop in slices of up to 5 ms until the predicate holds, so timers and socket work
// on this thread can make it true. The predicate gets one last check after the deadline, and false
// means it still failed.
bool waitUntil(const std::function<bool()> &pred, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!pred()) {
        if (deadline.hasExpired())
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

template<typename T>
void runToEnd(QCoro::Task<T> task)
{
    bool done = false;
    // The task is a by-value parameter, so the coroutine frame owns it across suspensions; a
    // capture would live in the lambda object instead.
    auto wrap = [](QCoro::Task<T> t, bool &flag) -> QCoro::Task<> {
        co_await t;
        flag = true;
    };
    auto running = wrap(std::move(task), done);
    waitUntil([&] { return done; }, 5000);
}

void BM_ResizePasses(benchmark::State &state)
{
    QTemporaryDir temp;
    QMainWindow window;
    auto windows = std::make_shared<screens::WindowManager>(&window);
    auto &r = PlatformServices::instance();
    r.clear();
    r.add<DnsSdService>(QStringLiteral("dnssd"), std::make_shared<screens::QuietDnsSd>());
    r.add<PackageInfoProvider>(QStringLiteral("package_info"), std::make_shared<screens::FixedPackageInfo>());
    r.add<DirectoryService>(QStringLiteral("directories"), std::make_shared<screens::FixedDirectories>(temp.path()));
    r.add<PreferencesService>(QStringLiteral("preferences"), std::make_shared<MemoryPreferencesService>());
    r.add<WindowManagerService>(QStringLiteral("window_manager"), windows);
    PlatformUtils::resetForTesting();
    runToEnd(PlatformUtils::init());
    runToEnd(PackageInfoService::init());
    // The store lives under the temporary directory, which is declared first and so is removed
    // last, after the window and app are gone.
    HiveService::instance().initWithDirectory(temp.path() + QStringLiteral("/hive"), registerStoreAdapters);

    morvi::sim::HostConfig config;
    const QString address = QStringLiteral("127.%1.11.5").arg(150 + ::getpid() % 50);
    config.address = QHostAddress(address);
    config.port = quint16(32000 + (::getpid() % 1000) * 20);
    config.staticIpPort = -1;
    config.modules = morvi::sim::defaultModules();
    morvi::sim::SimHost sim(config);
    if (!sim.start()) {
        state.SkipWithError("simulated host did not start");
        return;
    }
    MorviAppOptions options;
    options.lifecycle = std::make_shared<ManualAppLifecycleSource>();
    options.shell.loadingDelay = std::chrono::milliseconds(10);
    options.shell.exit = [](int) {};
    auto app = std::make_unique<MorviApp>(&window, options);
    window.resize(1280, 800);
    app->build();
    window.show();
    waitUntil([&] { return window.findChild<BaseView *>() != nullptr; }, 5000);
    app->deviceManager().addHost(address, config.port);
    if (!waitUntil([&] { return app->deviceManager().hosts().size() == 1; }, 15000)) {
        state.SkipWithError("simulated host did not connect");
        return;
    }
    int pass = 0;
    for (auto _ : state) {
        for (int i = 0; i < 200; ++i, ++pass) {
            // The pass number carries on across iterations, so each size differs from the last and
            // Qt has a real resize to deliver: pass 299 gives 1399x899, pass 300 gives 1100x800.
            window.resize(1100 + pass % 300, 800 + pass % 100);
            // Handles the events posted by this resize before the next one, keeping their cost
            // inside the timed loop.
            QCoreApplication::processEvents();
        }
    }
    // Inverting the rate yields time per pass: 600 passes in 3 s report 0.005.
    state.counters["seconds_per_pass"] = benchmark::Counter(200.0 * state.iterations(),
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Hosts are closed while the app that holds them still exists; the store and service registry
    // are cleared only after it is destroyed.
    for (const auto &h : app->deviceManager().hosts())
        runToEnd(h->close());
    app.reset();
    HiveService::instance().reset();
    r.clear();
}
BENCHMARK(BM_ResizePasses)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char **argv)
{
    // Must precede QApplication, whose constructor picks the platform plugin; offscreen needs no
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return morvi::bench::runAll(&argc, argv);
}
