// The dashboard against 4 simulated hosts with 6 metering modules each (one
// morvi-sim process, loopback, meters every 33 ms), one named path per
// module, offscreen at 1280 x 800: this process's CPU while the meters move
// and while the same hosts are connected with nothing placed (idle; both in
// a plain event loop without the probe), paints
// per faceplate board and per meter (per second and per display frame),
// event-loop lag (p50, p99, max of a
// 1 ms probe), memory, and the time from a new set of paths to the row
// showing it (first placement, then a reorder of all columns).
// MORVI_BENCH_HOLD_MS (10000) changes the measuring window.
#include "bench_main.h"
#include "bench_support.h"
#include "sim_run_teardown.h"
#include "core/log/log.h"
#include "core/platform/memory_preferences.h"
#include "core/platform/platform_services.h"
#include "feature/dashboard/application/chain_panel_size_cubit.h"
#include "feature/dashboard/application/dashboard_bloc.h"
#include "feature/dashboard/application/dashboard_rive_board_scroll_cubit.h"
#include "feature/dashboard/application/dashboard_zoom_cubit.h"
#include "feature/dashboard/domain/chain_repository.h"
#include "feature/dashboard/presentation/dahsboard_scroll_container.h"
#include "feature/dashboard/presentation/dashboard_meter.h"
#include "feature/dashboard/presentation/dashboard_path_widget.h"
#include "feature/device_manager/device_manager.h"
#include "feature/module/presentation/rive/module_rive_board.h"
#include "libmorvi/infrastructure/websocket/device_web_socket.h"
#include "async/frame_clock.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace {

using namespace morvi::bench;

// 4 hosts with 6 modules each give 24 paths, and so 24 columns.
constexpr int kHosts = 4;
constexpr int kMeteringMs = 33;
constexpr int kModules = 6;
// Address and port come from the process id, so runs side by side seldom collide. Process 12345
// gets octet 125 and port 52450; ids that differ by a multiple of 200 get the same pair.
const int kSecondOctet = 100 + ::getpid() % 40;
const quint16 kPort = quint16(52000 + (::getpid() % 100) * 10);

// An unset variable, text that is no number, zero and negative values all give the fallback.
int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

// A real event loop for the measuring windows: processEvents with a time
// limit never sleeps, so CPU figures taken under it would read 100 %.
void runLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// User plus system time of all threads of this process. The simulator is a process of its own and
// is not included. Several busy threads can push the percentage above 100.
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// Keeps the chain order in memory only, so no order stored by an earlier run can change the row.
class MemoryChain : public ChainRepository {
public:
    QStringList stored;
    QCoro::Task<QStringList> getChainOrderData() override { co_return QStringList(stored); }
    QCoro::Task<void> setChainOrderData(QStringList titles) override
    {
        stored = titles;
        co_return;
    }
};

// Reads as empty and drops what is written, so each run starts without a stored zoom.
class MemoryZoom : public DashboardZoomRepositoryHive {
public:
    QCoro::Task<QStringList> getData() override { co_return QStringList{}; }
    QCoro::Task<void> setData(QStringList) override { co_return; }
};

// Counts paint events of faceplate boards and meters.
class PaintCounter : public QObject {
public:
    long boards = 0;
    long meters = 0;
    // The sets hold each painted widget once and serve as divisor for the averages per board and
    // per meter. The pointers are only compared and counted, never followed.
    QSet<QObject *> boardWidgets;
    QSet<QObject *> meterWidgets;
    // Installed on the application, it sees the events of all widgets. Returning false lets each
    // event go on to its receiver.
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint) {
            if (dynamic_cast<ModuleRiveBoard *>(o)) {
                ++boards;
                boardWidgets.insert(o);
            } else if (dynamic_cast<DashboardMeter *>(o)) {
                ++meters;
                meterWidgets.insert(o);
            }
        }
        return false;
    }
    void reset()
    {
        boards = meters = 0;
        boardWidgets.clear();
        meterWidgets.clear();
    }
};

void BM_DashboardFourHostsSixModules(benchmark::State &state)
{
    const int holdMs = envInt("MORVI_BENCH_HOLD_MS", 10000);
    // Log records are dropped, so that writing them does not count as dashboard CPU.
    Log::setSink([](const LogRecord &) {});
    for (auto _ : state) {
        QStringList slots;
        for (int s = 1; s <= kModules; ++s)
            slots << QStringLiteral("%1=channel").arg(s);
        SimFarm sim(kHosts, QStringLiteral("127.%1.0.1").arg(kSecondOctet),
                    {QStringLiteral("--port"), QString::number(kPort), QStringLiteral("--slots"), slots.join(QLatin1Char(',')),
                     QStringLiteral("--static-ip-port"), QStringLiteral("-1"), QStringLiteral("--metering-ms"), QString::number(kMeteringMs)});
        if (!sim.start()) {
            state.SkipWithError(sim.errorString().toStdString().c_str());
            // After SkipWithError the loop has to be left by hand, as the library does not end it.
            break;
        }
        // Services from an earlier iteration are removed, and preferences held in memory take
        // their place, so the user's own settings play no part.
        PlatformServices::instance().clear();
        PlatformServices::instance().add<PreferencesService>(QStringLiteral("preferences"), std::make_shared<MemoryPreferencesService>());
        // The same trim comes before the second reading further down, so both readings are taken
        // under like conditions.
        trimHeap();
        const ProcessMemory before = readProcessMemory();
        {
            DeviceManager manager;
            morvi::spawn(manager.init(), "DeviceManager.init");
            for (int i = 0; i < kHosts; ++i)
                manager.addHost(QStringLiteral("127.%1.0.%2").arg(kSecondOctet).arg(i + 1), kPort);
            // True only when all 4 hosts are there and each has exactly 6 modules with a non-empty
            // faceplate and a metering file. One module still loading keeps the wait going, so the
            // measured windows do not include this loading.
            const auto ready = [&] {
                if (manager.hosts().size() != kHosts)
                    return false;
                for (const auto &h : manager.hosts()) {
                    int loaded = 0;
                    for (const auto &m : h->moduleRepositories())
                        if (m->riveData() && !m->riveData()->isEmpty() && m->meteringRiveFile())
                            ++loaded;
                    if (loaded != kModules)
                        return false;
                }
                return true;
            };
            if (!spinUntil(ready, 120000)) {
                state.SkipWithError("the simulated hosts did not connect with their modules");
                break;
            }
            auto chain = std::make_shared<MemoryChain>();
            DashboardBloc bloc(manager, chain);
            ChainPanelSizeCubit size;
            DashboardZoomCubit zoom(std::make_unique<MemoryZoom>());
            DashboardRiveBoardScrollCubit scroll;
            // The container receives the addresses of four objects declared before it. They are
            // destroyed after it, so the pointers stay valid for its whole life.
            DahsboardScrollContainer container({&bloc, &size, &zoom, &scroll});
            container.resize(1280, 800);
            container.show();
            spinFor(500);

            // Only created here. It is started after the CPU windows, since its 1 ms ticks would
            // add load to them.
            LagProbe lag;
            PaintCounter paints;
            qApp->installEventFilter(&paints);

            // Idle: the hosts connected and metering, nothing placed.
            double cpu0 = cpuSeconds();
            QElapsedTimer wall;
            wall.start();
            // The traffic counter keeps running, so a rate is the difference between two readings
            // over the time between them.
            auto traffic0 = DeviceWebSocket::traffic();
            // The idle window is half the hold time, 5 s by default.
            runLoopFor(holdMs / 2);
            // CPU seconds over wall seconds: 0.5 s used in 5 s gives 10.
            state.counters["idle_cpu_pct"] = 100.0 * (cpuSeconds() - cpu0) / (wall.elapsed() / 1000.0);
            // The message rate the simulator was asked for. It is reported with the rate that
            // arrived, because a CPU figure means little if the meters came in slower than
            // intended.
            const double asked = askedMessagesPerSecond(kHosts, kModules, kMeteringMs);
            reportArrival(state, "idle", double(DeviceWebSocket::traffic().messages - traffic0.messages) / (wall.elapsed() / 1000.0), asked);

            // One named path per module.
            QList<Path> paths;
            // Runs on over all hosts from 0 to 23, so pathIndex is the place in the whole row, not
            // within a host.
            int index = 0;
            for (const auto &h : manager.hosts()) {
                auto modules = h->moduleRepositories();
                // Sorted by slot, so the columns do not depend on the order in which the modules
                // were loaded. The list is a copy, and the host's own order stays as it is.
                std::sort(modules.begin(), modules.end(), [](const auto &a, const auto &b) { return a->slotNumber() < b->slotNumber(); });
                for (const auto &m : modules) {
                    Path p;
                    p.hostPathIndex = h->index();
                    p.pathIndex = index;
                    // The label has to differ between paths, since the check below recognises
                    // columns by label alone. The first module of the first host becomes "H1 Path
                    // 1".
                    p.label = QStringLiteral("H%1 Path %2").arg(h->index() + 1).arg(m->slotNumber());
                    p.moduleRepositories = {m};
                    paths << p;
                    ++index;
                }
            }
            // The row holds the paths in order and has built the columns
            // near the view (the others are built when scrolled near).
            const auto shows = [&](const QList<Path> &wanted) {
                // The container may not have a row yet, which counts as not shown.
                if (!container.row())
                    return false;
                auto *list = container.row()->list();
                const auto &items = list->items();
                // The length is compared before the labels, so the loops below can index both
                // lists with one counter.
                if (items.size() != wanted.size() || list->isBuilding())
                    return false;
                for (int i = 0; i < wanted.size(); ++i)
                    if (items[i].label != wanted[i].label)
                        return false;
                int built = 0;
                // Items without a path widget are passed over, but a built column must already
                // carry the wanted label. This catches a row whose list is new while its widgets
                // still show the old order.
                for (int i = 0; i < list->itemWidgets().size(); ++i) {
                    if (auto *c = list->itemWidgets()[i]->findChild<DashboardPathWidget *>()) {
                        if (c->label() != wanted[i].label)
                            return false;
                        ++built;
                    }
                }
                // Without at least one built column the check would also pass on a row that shows
                // nothing.
                return built > 0;
            };
            // Started right before the paths are handed over, so the figure covers the way from
            // manager to visible columns. If the wait runs out it reads about 20000 ms, and the
            // applied counter is 0.
            QElapsedTimer apply;
            apply.start();
            manager.updateCreatorPaths(paths);
            const bool placed = spinUntil([&] { return shows(paths); }, 20000);
            state.counters["apply_first_ms"] = apply.nsecsElapsed() / 1e6;
            state.counters["columns"] = container.row() ? container.row()->columns().size() : 0;
            spinFor(1000);  // faceplates read and drawn

            // Meters moving: CPU and paints without the probe, then lag.
            paints.reset();
            // All start values are taken right before the window, after the faceplates had a
            // second to be drawn, so the first drawing is not counted as metering.
            const long ticks0 = morvi::FrameClock::instance().ticks();
            cpu0 = cpuSeconds();
            wall.restart();
            traffic0 = DeviceWebSocket::traffic();
            runLoopFor(holdMs);
            // The time that really passed, which can exceed holdMs when the quit timer fires late
            // on a busy loop.
            const double seconds = wall.elapsed() / 1000.0;
            reportArrival(state, "meter", double(DeviceWebSocket::traffic().messages - traffic0.messages) / seconds, asked);
            const long frames = morvi::FrameClock::instance().ticks() - ticks0;
            // Paints of this window only (the probe's window below is not counted).
            const long boardPaints = paints.boards, meterPaints = paints.meters;
            state.counters["meter_cpu_pct"] = 100.0 * (cpuSeconds() - cpu0) / seconds;
            lag.start();
            // Reset after the start, so the statistics cover this window only.
            lag.reset();
            runLoopFor(holdMs / 2);
            const LagStats stats = lag.stats();
            state.counters["lag_p50_ms"] = stats.p50Ms;
            state.counters["lag_p99_ms"] = stats.p99Ms;
            state.counters["lag_max_ms"] = stats.maxMs;
            // With no painted board the result is 0 instead of a division by zero; the meters are
            // handled likewise.
            state.counters["board_paints_per_s_per_board"] = paints.boardWidgets.isEmpty()
                ? 0
                : boardPaints / seconds / paints.boardWidgets.size();
            state.counters["meter_paints_per_s_per_meter"] = paints.meterWidgets.isEmpty()
                ? 0
                : meterPaints / seconds / paints.meterWidgets.size();
            // At most one paint per view per display frame.
            state.counters["frames_per_s"] = frames / seconds;
            // 24 boards painted 1440 times over 60 frames give 1440 / 60 / 24 = 1, one paint per
            // board and frame.
            state.counters["board_paints_per_frame"] =
                paints.boardWidgets.isEmpty() || frames == 0 ? 0 : double(boardPaints) / frames / paints.boardWidgets.size();
            state.counters["meter_paints_per_frame"] =
                paints.meterWidgets.isEmpty() || frames == 0 ? 0 : double(meterPaints) / frames / paints.meterWidgets.size();
            state.counters["boards_painted"] = paints.boardWidgets.size();
            state.counters["meters_painted"] = paints.meterWidgets.size();

            // A new state: every column in reverse order.
            QList<Path> reversed(paths.rbegin(), paths.rend());
            // The indices are numbered anew to match the reversed places: the old last path gets 0
            // and the old first one 23.
            for (int i = 0; i < reversed.size(); ++i)
                reversed[i].pathIndex = i;
            apply.restart();
            manager.updateCreatorPaths(reversed);
            const bool reordered = spinUntil([&] { return shows(reversed); }, 20000);
            state.counters["apply_reorder_ms"] = apply.nsecsElapsed() / 1e6;
            // 1 only if both the placement and the reorder appeared within their 20 s.
            state.counters["applied"] = placed && reordered ? 1 : 0;
            // With manual time the library takes the duration from here. It is the length of the
            // metering window, so setup and waiting do not count.
            state.SetIterationTime(seconds);

            trimHeap();
            const ProcessMemory shown = readProcessMemory();
            state.counters["rss_MiB"] = shown.rssMiB;
            state.counters["rss_added_MiB"] = shown.rssMiB - before.rssMiB;
            state.counters["heap_added_MiB"] = shown.heapMiB - before.heapMiB;
            lag.stop();
            // Taken out before the teardown, so hiding and destroying widgets no longer reaches
            // the counter.
            qApp->removeEventFilter(&paints);
            // The teardown runs from the view inwards: first the container, then the blocs it
            // shows, last the hosts that feed them.
            container.hide();
            bloc.close();
            zoom.close();
            size.close();
            scroll.close();
            closeHostsAndSettle(manager);
        }
        // Runs after the inner scope, when the manager and all views are gone and nothing here
        // uses the simulator any more.
        finishSimRun(state, sim);
    }
}
// A single iteration holds all windows and takes many seconds, so the library must not repeat it
// to reach its minimum time.
BENCHMARK(BM_DashboardFourHostsSixModules)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char **argv)
{
    // Set before QApplication, which reads it on construction, and without looking at the
    // environment: this bench always runs offscreen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return morvi::bench::runAll(&argc, argv);
}
