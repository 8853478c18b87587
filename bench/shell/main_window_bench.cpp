// The whole main window as the root builds it, against simulated hosts in
// processes of their own (100 hosts x 6 channel modules by default, 50 hosts
// a simulator: SimFarm): the range from 127.0.0.0 that holds them all
// ("127.0.0.0/25" for 100) is typed into the manual host dialog and
// submitted with its Discover button, the Creator tab shows the panel's
// library, then the Dashboard tab is clicked. The argument is the
// simulator's metering period (0: off). Counters, the same in every run:
// - hold_/creator_/dashboard_traffic_arrived: messages the app read a second
//   over those the simulators were asked to send (at least 0.95, else the
//   run says so on stderr), with _asked_per_s and _read_per_s;
// - creator_reads_per_s, creator_messages_per_read: socket reads on the idle
//   Creator, and messages each took in (about one when every socket is read
//   as often as its device sends; two mean a value waited a read), and
//   creator_read_passes_per_s, the passes that read them;
// - sim_cpu_pct: the simulators' CPU over the idle Creator, in % of a core
//   each (near 100 they cannot keep up);
// - seconds_to_list_all: until the library shows every host with its modules
//   (target 5 s); connect_cpu_ms_per_host / connect_process_cpu_ms_per_host:
//   the main thread's and the process's CPU over that phase, per host (the
//   connecting work a host costs, which should not grow with the hosts);
// - lag_connect_* / lag_hold_*: event-loop lag while connecting and over a
//   hold afterwards, metering when it is on (p99 under 16 ms, max under 50);
// - creator_cpu_pct: main-thread CPU on the idle Creator tab (under 15 % of
//   a core with metering, under 3 % without), dashboard_cpu_pct likewise;
//   creator_process_cpu_pct / dashboard_process_cpu_pct: the same over every
//   thread of the process, so that work moved off the loop still counts;
//   creator_user_cpu_pct / dashboard_user_cpu_pct: the process's share in
//   its own code (the rest is the kernel's: TCP receive and, on loopback,
//   the device side of the ACK that each read sends);
// - tab_switch_ms: the slower of Creator -> Dashboard and back until the new
//   page has painted (target 100 ms);
// - heap_per_host_KiB / rss_per_host_KiB: memory per listed host (target
//   under 1 MiB);
// - post_wait_*: how long a call posted every millisecond waited to run.
// MORVI_BENCH_HOSTS (100), MORVI_BENCH_HOLD_MS (10000) and
// MORVI_BENCH_IDLE_MS (10000) change the load; MORVI_BENCH_ROUTED=1 starts
// the hosts routed one module per path (a column per module on the
// Dashboard); MORVI_BENCH_SIM_CPUS pins the simulator.
#include "../../tools/screens/screen_fakes.h"
#include "libmorvi/infrastructure/websocket/device_web_socket.h"
#include "bench_main.h"
#include "bench_support.h"
#include "sim_run_teardown.h"

#include "async/dispatcher.h"
#include "async/framed_reads.h"
#include "core/log/log.h"
#include "core/services/hive/hive_service.h"
#include "core/services/store_adapters/store_adapters.h"
#include "core/startup/package_info_service.h"
#include "core/startup/platform_utils.h"
#include "feature/base/presentation/base_main_body.h"
#include "feature/base/presentation/base_view.h"
#include "feature/base/presentation/client_app_bar.h"
#include "feature/dashboard/presentation/dashboard_tab_page.h"
#include "feature/device_manager/presentation/manual_ip_dialog.h"
#include "feature/module/presentation/widget/module_widget.h"
#include "feature/panel/presentation/module_library.h"
#include "feature/rive/global_keys.h"
#include "morvi_app.h"

#include <QApplication>
#include <QEventLoop>
#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace {

using namespace morvi::bench;

// A port of this run's own, so that simulators of other runs on 127.0.0.x
// are never reached; below the ephemeral range (32768 up), where a client
// socket of an earlier run on 127.0.0.1 could hold it.
const quint16 kPort = quint16(20000 + (::getpid() % 500) * 20);

double threadCpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double processCpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The process's time in its own code, without the kernel's (on loopback the
// kernel's share includes the device side of each ACK a read sends).
double processUserCpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec) + double(u.ru_utime.tv_usec) / 1e6;
}

// Runs the app's own event loop (it sleeps while nothing happens; the
// support's spinUntil polls) until done() or ms have passed, looking every
// checkMs; returns done().
bool runLoopUntil(const std::function<bool()> &done, qint64 ms, int checkMs = 10)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(std::chrono::milliseconds(ms), &loop, &QEventLoop::quit);
    check.start(checkMs);
    loop.exec();
    return done();
}

void runLoopFor(qint64 ms)
{
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(ms), &loop, &QEventLoop::quit);
    loop.exec();
}

// What the device sockets took in over a phase, a second.
struct TrafficRate {
    double messages = 0;
    double reads = 0;
    double passes = 0;  // reads of the shared epoll set
};

class TrafficWatch {
public:
    TrafficWatch() : m_start(DeviceWebSocket::traffic()), m_passes(morvi::watchedReadPasses()) { m_clock.start(); }
    TrafficRate rate() const
    {
        const auto now = DeviceWebSocket::traffic();
        const double seconds = std::max(1e-9, double(m_clock.nsecsElapsed()) / 1e9);
        return {double(now.messages - m_start.messages) / seconds, double(now.reads - m_start.reads) / seconds,
                double(morvi::watchedReadPasses() - m_passes) / seconds};
    }

private:
    DeviceWebSocket::Traffic m_start;
    long m_passes;
    QElapsedTimer m_clock;
};

struct IdleFigures {
    double threadCpu = -1, processCpu = -1, userCpu = -1;
    TrafficRate traffic;
};

// Shares of one core the main thread and the whole process used over ms
// of idle event loop, and what came in meanwhile.
IdleFigures idleCpuPercent(qint64 ms)
{
    QElapsedTimer clock;
    clock.start();
    const double before = threadCpuSeconds();
    const double processBefore = processCpuSeconds();
    const double userBefore = processUserCpuSeconds();
    TrafficWatch traffic;
    runLoopFor(ms);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    return {(threadCpuSeconds() - before) * 100.0 / seconds, (processCpuSeconds() - processBefore) * 100.0 / seconds,
            (processUserCpuSeconds() - userBefore) * 100.0 / seconds, traffic.rate()};
}

// The range from 127.0.0.0 that holds the farm's first `hosts` addresses.
QString rangeFor(int hosts)
{
    int bits = 1;
    while ((1 << bits) < hosts + 2)
        ++bits;
    return QStringLiteral("127.0.0.0/%1").arg(32 - bits);
}

// Every host in the library with all its tiles. The library is found
// once: a search of the window every check walked thousands of widgets on
// the loop it measures.
bool libraryShowsAll(QWidget *window, QPointer<ModuleLibrary> &library, int hosts, int modulesPerHost)
{
    if (!library)
        library = window->findChild<ModuleLibrary *>(QString::fromLatin1(ModuleLibrary::objectKey));
    if (!library)
        return false;
    const auto groups = library->groups();
    if (groups.size() != hosts)
        return false;
    for (auto *g : groups)
        if (!g || !g->list() || g->list()->tiles().size() != modulesPerHost)
            return false;
    return true;
}

// Sees the first paint of a page or anything on it.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget *page) : m_page(page) { qApp->installEventFilter(this); }
    ~PaintWatch() override { qApp->removeEventFilter(this); }
    bool painted() const { return m_painted; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            if (w == m_page || m_page->isAncestorOf(w))
                m_painted = true;
        }
        return false;
    }

private:
    QWidget *m_page;
    bool m_painted = false;
};

// Paint events per widget class over a phase, printed when
// MORVI_BENCH_PAINTS is set (a filter on every event costs time of its own).
class PaintCount : public QObject {
public:
    PaintCount()
    {
        if (qEnvironmentVariableIsSet("MORVI_BENCH_PAINTS"))
            qApp->installEventFilter(this);
    }
    ~PaintCount() override { qApp->removeEventFilter(this); }
    void print(const char *phase, double seconds) const
    {
        if (!qEnvironmentVariableIsSet("MORVI_BENCH_PAINTS"))
            return;
        std::vector<std::pair<long, QByteArray>> rows;
        for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it)
            rows.emplace_back(it.value(), it.key());
        std::sort(rows.rbegin(), rows.rend());
        for (const auto &[n, name] : rows)
            std::fprintf(stderr, "%s paints/s %8.1f %s\n", phase, double(n) / seconds, name.constData());
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType())
            ++m_counts[QByteArray(watched->metaObject()->className())];
        return false;
    }

private:
    QHash<QByteArray, long> m_counts;
};

// Milliseconds from a click on the tab until its page painted; -1 if never.
double switchTab(QWidget *window, const char *tabKey, QWidget *page)
{
    auto *tab = window->findChild<QWidget *>(QString::fromLatin1(tabKey));
    if (!tab || !page)
        return -1;
    PaintWatch watch(page);
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(tab, Qt::LeftButton);
    if (!runLoopUntil([&] { return watch.painted(); }, 30000, 1))
        return -1;
    return double(clock.nsecsElapsed()) / 1e6;
}

void typeInto(QWidget *dialog, const char *name, const QString &text)
{
    auto *field = dialog->findChild<QLineEdit *>(QString::fromLatin1(name));
    if (!field)
        return;
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

void registerServices(QMainWindow *window, const QString &root)
{
    auto &r = PlatformServices::instance();
    r.clear();
    r.add<ConnectivityService>(QStringLiteral("connectivity"), std::make_shared<screens::WiredConnectivity>());
    r.add<DnsSdService>(QStringLiteral("dnssd"), std::make_shared<screens::QuietDnsSd>());
    r.add<PackageInfoProvider>(QStringLiteral("package_info"), std::make_shared<screens::FixedPackageInfo>());
    r.add<DirectoryService>(QStringLiteral("directories"), std::make_shared<screens::FixedDirectories>(root));
    r.add<PreferencesService>(QStringLiteral("preferences"), std::make_shared<MemoryPreferencesService>());
    r.add<WindowManagerService>(QStringLiteral("window_manager"), std::make_shared<screens::WindowManager>(window));
}

// What a posted call waits before it runs (what a click's state update
// waits behind the queue): one call posted each millisecond.
class PostWaitProbe {
public:
    PostWaitProbe()
    {
        m_clock.start();
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            morvi::post([waits = m_waits, clock = m_clock, at = m_clock.nsecsElapsed()] { waits->push_back(clock.nsecsElapsed() - at); });
        });
        m_timer.start();
    }
    void reset() { m_waits->clear(); }
    void stop() { m_timer.stop(); }
    std::pair<double, double> p99AndMaxMs() const
    {
        std::vector<qint64> w = *m_waits;
        if (w.empty())
            return {0, 0};
        std::sort(w.begin(), w.end());
        return {double(w[std::min(w.size() - 1, w.size() * 99 / 100)]) / 1e6, double(w.back()) / 1e6};
    }

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
    std::shared_ptr<std::vector<qint64>> m_waits = std::make_shared<std::vector<qint64>>();
};

struct Figures {
    double secondsToList = -1;
    bool allListed = false;
    LagStats connectLag, holdLag;
    std::pair<double, double> connectPostWait, holdPostWait;
    double creatorCpu = -1, dashboardCpu = -1, creatorProcessCpu = -1, dashboardProcessCpu = -1, creatorUserCpu = -1, dashboardUserCpu = -1, tabSwitchMs = -1, toDashboardMs = -1, toCreatorMs = -1;
    double heapPerHostKiB = 0, rssPerHostKiB = 0;
    double connectThreadMsPerHost = -1, connectProcessMsPerHost = -1;
    std::optional<double> holdRead;  // messages a second (holdReadRate)
    TrafficRate creatorTraffic, dashboardTraffic;
    double simCpuPct = -1;
};

void report(benchmark::State &state, const Figures &f, int hosts, int meteringMs)
{
    const double asked = askedMessagesPerSecond(hosts, 6, meteringMs);
    // A hold too short for every keep-alive to run has none: the idle
    // phases later say.
    if (f.holdRead)
        reportArrival(state, "hold", *f.holdRead, asked);
    reportArrival(state, "creator", f.creatorTraffic.messages, asked);
    reportArrival(state, "dashboard", f.dashboardTraffic.messages, asked);
    state.counters["creator_reads_per_s"] = f.creatorTraffic.reads;
    state.counters["creator_read_passes_per_s"] = f.creatorTraffic.passes;
    state.counters["creator_messages_per_read"] = f.creatorTraffic.reads > 0 ? f.creatorTraffic.messages / f.creatorTraffic.reads : 0;
    state.counters["sim_cpu_pct"] = f.simCpuPct;
    state.counters["seconds_to_list_all"] = f.secondsToList;
    state.counters["connect_cpu_ms_per_host"] = f.connectThreadMsPerHost;
    state.counters["connect_process_cpu_ms_per_host"] = f.connectProcessMsPerHost;
    state.counters["all_listed"] = f.allListed ? 1 : 0;
    state.counters["hosts"] = hosts;
    for (const auto &[phase, stats] : {std::pair{"connect", f.connectLag}, std::pair{"hold", f.holdLag}}) {
        state.counters[std::string("lag_") + phase + "_p99_ms"] = stats.p99Ms;
        state.counters[std::string("lag_") + phase + "_max_ms"] = stats.maxMs;
        state.counters[std::string("busy_") + phase + "_p99_ms"] = stats.busyP99Ms;
    }
    state.counters["post_wait_connect_p99_ms"] = f.connectPostWait.first;
    state.counters["post_wait_connect_max_ms"] = f.connectPostWait.second;
    state.counters["post_wait_hold_p99_ms"] = f.holdPostWait.first;
    state.counters["post_wait_hold_max_ms"] = f.holdPostWait.second;
    state.counters["creator_cpu_pct"] = f.creatorCpu;
    state.counters["dashboard_cpu_pct"] = f.dashboardCpu;
    state.counters["creator_process_cpu_pct"] = f.creatorProcessCpu;
    state.counters["dashboard_process_cpu_pct"] = f.dashboardProcessCpu;
    state.counters["creator_user_cpu_pct"] = f.creatorUserCpu;
    state.counters["dashboard_user_cpu_pct"] = f.dashboardUserCpu;
    state.counters["tab_switch_ms"] = f.tabSwitchMs;
    state.counters["to_dashboard_ms"] = f.toDashboardMs;
    state.counters["to_creator_ms"] = f.toCreatorMs;
    state.counters["heap_per_host_KiB"] = f.heapPerHostKiB;
    state.counters["rss_per_host_KiB"] = f.rssPerHostKiB;
}

// One run: window up, range submitted, hosts listed, hold, idle, tab switch.
Figures runWindow(QMainWindow &window, MorviApp &app, int hosts, int meteringMs, const SimFarm &sim)
{
    Figures f;
    window.resize(1280, 800);
    app.build();
    window.show();
    QWidget *dialog = nullptr;
    runLoopUntil([&] { return (dialog = GlobalKeys::getKey(QString::fromLatin1(ManualIpDialog::manualIpDialogKey))->widget()); }, 20000);
    auto *discover = dialog ? dialog->findChild<QPushButton *>(QString::fromLatin1(ManualIpDialog::discoverButtonName)) : nullptr;
    if (!discover)
        return f;
    typeInto(dialog, ManualIpDialog::ipAddressFieldName, rangeFor(hosts));
    typeInto(dialog, ManualIpDialog::portFieldName, QString::number(kPort));
    runLoopFor(200);
    trimHeap();
    const ProcessMemory before = readProcessMemory();

    LagProbe lag;
    lag.start();
    lag.reset();
    PostWaitProbe postWait;
    QElapsedTimer clock;
    clock.start();
    const double connectThread0 = threadCpuSeconds();
    const double connectProcess0 = processCpuSeconds();
    QPointer<ModuleLibrary> library;
    QTest::mouseClick(discover, Qt::LeftButton);
    f.allListed = runLoopUntil([&] { return libraryShowsAll(&window, library, hosts, 6); }, 180000);
    f.secondsToList = double(clock.nsecsElapsed()) / 1e9;
    f.connectThreadMsPerHost = (threadCpuSeconds() - connectThread0) * 1000.0 / hosts;
    f.connectProcessMsPerHost = (processCpuSeconds() - connectProcess0) * 1000.0 / hosts;
    f.connectLag = lag.stats();
    f.connectPostWait = postWait.p99AndMaxMs();
    trimHeap();
    const ProcessMemory listed = readProcessMemory();
    f.heapPerHostKiB = (listed.heapMiB - before.heapMiB) * 1024.0 / hosts;
    f.rssPerHostKiB = (listed.rssMiB - before.rssMiB) * 1024.0 / hosts;

    lag.reset();
    postWait.reset();
    f.holdRead = holdReadRate(envInt("MORVI_BENCH_HOLD_MS", 10000), meteringMs > 0, runLoopFor);
    f.holdLag = lag.stats();
    f.holdPostWait = postWait.p99AndMaxMs();
    postWait.stop();
    lag.stop();

    const int idleMs = envInt("MORVI_BENCH_IDLE_MS", 10000);
    {
        PaintCount paints;
        const double simBefore = sim.cpuSeconds();
        const auto idle = idleCpuPercent(idleMs);
        const double simAfter = sim.cpuSeconds();
        if (simBefore >= 0 && simAfter >= 0)
            f.simCpuPct = (simAfter - simBefore) * 100.0 / (idleMs / 1000.0) / sim.processes();
        f.creatorCpu = idle.threadCpu;
        f.creatorProcessCpu = idle.processCpu;
        f.creatorUserCpu = idle.userCpu;
        f.creatorTraffic = idle.traffic;
        paints.print("creator", idleMs / 1000.0);
    }
    auto *body = window.findChild<BaseMainBody *>(QString::fromLatin1(BaseMainBody::objectKey));
    auto *dashboard = window.findChild<QWidget *>(QString::fromLatin1(DashboardTabPage::objectKey));
    const double toDashboard = switchTab(&window, DesktopAppBar::dashboardTabKey, dashboard);
    runLoopFor(1000);  // the tab animation ends
    PaintCount dashboardPaints;
    const auto dashboardIdle = idleCpuPercent(idleMs);
    dashboardPaints.print("dashboard", idleMs / 1000.0);
    f.dashboardCpu = dashboardIdle.threadCpu;
    f.dashboardProcessCpu = dashboardIdle.processCpu;
    f.dashboardUserCpu = dashboardIdle.userCpu;
    f.dashboardTraffic = dashboardIdle.traffic;
    const double toCreator = switchTab(&window, DesktopAppBar::creatorTabKey, body ? body->creatorTab() : nullptr);
    f.tabSwitchMs = (toDashboard < 0 || toCreator < 0) ? -1 : std::max(toDashboard, toCreator);
    f.toDashboardMs = toDashboard;
    f.toCreatorMs = toCreator;
    return f;
}

void BM_MainWindowHosts(benchmark::State &state)
{
    const int hosts = envInt("MORVI_BENCH_HOSTS", 100);
    const int meteringMs = static_cast<int>(state.range(0));
    Log::setSink([](const LogRecord &) {});
    for (auto _ : state) {
        QStringList args{QStringLiteral("--port"), QString::number(kPort), QStringLiteral("--slots"),
                         QStringLiteral("1=channel,2=channel,3=channel,4=channel,5=channel,6=channel"), QStringLiteral("--static-ip-port"),
                         QStringLiteral("-1"), QStringLiteral("--metering-ms"), QString::number(meteringMs)};
        if (envInt("MORVI_BENCH_ROUTED", 0))
            args << QStringLiteral("--routing");
        SimFarm sim(hosts, QStringLiteral("127.0.0.1"), args);
        if (!sim.start()) {
            state.SkipWithError(sim.errorString().toStdString().c_str());
            break;
        }
        QTemporaryDir temp;
        Figures f;
        {
            QMainWindow window;
            window.setObjectName(QStringLiteral("main_window"));
            registerServices(&window, temp.path());
            PlatformUtils::resetForTesting();
            QCoro::waitFor(PlatformUtils::init());
            QCoro::waitFor(PackageInfoService::init());
            HiveService::instance().initWithDirectory(temp.path() + QStringLiteral("/support/hive"), registerStoreAdapters);
            MorviAppOptions options;
            options.lifecycle = std::make_shared<ManualAppLifecycleSource>();
            options.shell.exit = [](int) {};
            auto app = std::make_unique<MorviApp>(&window, options);
            f = runWindow(window, *app, hosts, meteringMs, sim);
            closeHostsAndSettle(app->deviceManager());
            app.reset();
            HiveService::instance().reset();
        }
        state.SetIterationTime(std::max(f.secondsToList, 0.0));
        report(state, f, hosts, meteringMs);
        finishSimRun(state, sim);
    }
}
BENCHMARK(BM_MainWindowHosts)->Arg(33)->Arg(0)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

// The app's console lines would drown the figures.
void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg && !message.contains(QLatin1String("propagateSizeHints")))
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

int main(int argc, char **argv)
{
    qInstallMessageHandler(quietMessages);
    // Every host holds seven sockets.
    morvi::prepareDescriptors();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("MORVI Control"));
    loadNetworkBackends();
    return morvi::bench::runAll(&argc, argv);
}
