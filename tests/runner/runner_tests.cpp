#include "app_entry.h"
#include "core/platform/platform_services.h"
#include "main_window.h"
#include "plugin_registrant.h"
#include "runner_services.h"
#include "single_instance.h"
#include "support/run_task.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

TEST(Runner, RegistersTheSixteenServicesInOrder)
{
    auto &registry = PlatformServices::instance();
    registry.clear();
    MainWindow window;
    registerGeneratedPlugins(registry, &window);
    const QStringList expected{"dnssd_browser", "connectivity",    "secondary_windows", "device_info", "file_dialogs", "file_saver",
                               "network_info",  "dnssd_discovery", "package_info",      "directories", "rive_native",  "screens",
                               "preferences",   "url_launcher",    "window_manager",    "window_size"};
    EXPECT_EQ(registry.registrarNames(), expected);
    for (auto present : {registry.get<ConnectivityService>() != nullptr, registry.get<FileDialogService>() != nullptr,
                         registry.get<FileSaverService>() != nullptr, registry.get<NetworkInfoService>() != nullptr,
                         registry.get<DnsSdService>() != nullptr, registry.get<PackageInfoProvider>() != nullptr,
                         registry.get<DirectoryService>() != nullptr, registry.get<PreferencesService>() != nullptr,
                         registry.get<UrlLauncherService>() != nullptr, registry.get<WindowManagerService>() != nullptr})
        EXPECT_TRUE(present);
    registry.clear();
}

TEST(Runner, EntryShowsTheTitledWindowAndClosingItDoesNotQuit)
{
    // The entry runs the start steps on the real services; their files go to
    // a directory of the test's own.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    MainWindow window;
    auto &registry = PlatformServices::instance();
    registry.clear();
    registerGeneratedPlugins(registry, &window);
    bool quit = false;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] { quit = true; });
    morviAppMain(&window);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("MORVI Control"));
    window.close();
    testing_support::spin(std::chrono::milliseconds(50));
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(quit);
    registry.clear();
}

TEST(Runner, UnconsumedKeysStopAtTheWindowAndConsumedOnesStillWork)
{
    MainWindow window;
    auto *edit = new QLineEdit(&window);
    window.setCentralWidget(edit);
    window.show();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&window, &press);
    EXPECT_TRUE(press.isAccepted());
    QTest::keyClicks(edit, "ab");
    EXPECT_EQ(edit->text(), QStringLiteral("ab"));
}

TEST(Runner, WindowManagerAppliesSizeMinimumAndPreventsClose)
{
    MainWindow window;
    QtWindowManagerService wm(&window);
    testing_support::runTask(wm.waitUntilReadyToShow(WindowOptions{QSize(1500, 900), true, QSize(1024, 790)}));
    testing_support::runTask(wm.show());
    // Fitted to the screen it opens on: at most its free area, never below the minimum.
    const QRect available = window.screen()->availableGeometry();
    const QSize expected(std::max(1024, std::min(1500, available.width())), std::max(790, std::min(900, available.height())));
    EXPECT_EQ(testing_support::runTask(wm.size()), expected);
    EXPECT_TRUE(available.contains(window.frameGeometry().topLeft()));
    EXPECT_EQ(window.minimumSize(), QSize(1024, 790));
    int closes = 0;
    auto sub = wm.windowEvents().listen([&](const QString &e) { closes += e == "close"; });
    testing_support::runTask(wm.setPreventClose(true));
    window.close();
    // The event comes on a later turn, behind whatever else is queued.
    EXPECT_TRUE(testing_support::waitUntil([&] { return closes > 0; }));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(closes, 1);
}

TEST(Runner, PreferencesStoreTypedValues)
{
    QTemporaryDir dir;
    QSettingsPreferencesService prefs(dir.filePath("prefs.ini"));
    testing_support::runTask(prefs.set("windowWidth", 1500.0));
    testing_support::runTask(prefs.set("savedArtboardTabs", QStringList{"A123", "B456"}));
    EXPECT_EQ(prefs.getDouble("windowWidth"), 1500.0);
    EXPECT_EQ(prefs.getStringList("savedArtboardTabs"), (QStringList{"A123", "B456"}));
    EXPECT_FALSE(prefs.getDouble("windowHeight"));
    testing_support::runTask(prefs.remove("windowWidth"));
    EXPECT_FALSE(prefs.get("windowWidth"));
}

// The system ending the app (a logout, a service stop, Control+C in a
// terminal) ends it at once and cleanly: no closing question, the stores and
// the log closed and their locks given back.
TEST(Runner, TerminationSignalsEndTheAppCleanly)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        QProcess app;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_RUNTIME_DIR", home.path());
        // The observer's lines below tell when the window is up.
        env.insert("QT_LOGGING_RULES", "morvi.debug.debug=true");
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        // Whatever happens below, the process does not outlive the test.
        struct Reaper {
            QProcess &p;
            ~Reaper()
            {
                if (p.state() != QProcess::NotRunning) {
                    p.kill();
                    p.waitForFinished(30000);
                }
            }
        } reaper{app};
        app.start(QStringLiteral(MORVI_CONTROL_BINARY), {});
        ASSERT_TRUE(app.waitForStarted(30000));
        // Up once the main view has shown its first frame (it reports the
        // window size then): the window's close guard is on by that time.
        const QByteArray shown("CreatorModuleDragWindowSizeUpdated");
        QByteArray out;
        const QDeadlineTimer deadline(60000);
        while (!out.contains(shown) && !deadline.hasExpired() && app.waitForReadyRead(int(deadline.remainingTime())))
            out += app.readAll();
        ASSERT_TRUE(out.contains(shown)) << out.right(4000).toStdString();
        ::kill(pid_t(app.processId()), signal);
        ASSERT_TRUE(app.waitForFinished(30000));
        out += app.readAll();
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0) << out.right(4000).toStdString();
        QDir boxes(home.filePath("data/MORVI/MORVI_Control/hive"));
        const auto hives = boxes.entryInfoList({QStringLiteral("*.hive")}, QDir::Files);
        EXPECT_FALSE(hives.isEmpty());
        bool log = false;
        for (const auto &f : hives)
            log = log || (f.fileName().startsWith(QStringLiteral("morvi-client-log ")) && f.size() > 0);
        EXPECT_TRUE(log);
        EXPECT_TRUE(boxes.entryList({QStringLiteral("*.lock")}, QDir::Files).isEmpty()) << boxes.entryList().join(' ').toStdString();
    }
}

// One lock per data folder: a second one fails while the first is held and
// succeeds once it is gone; a lock left by a process that died is taken over.
TEST(SingleInstance, ASecondLockOnTheFolderFailsUntilTheFirstIsGone)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString folder = home.filePath(QStringLiteral("data/MORVI/MORVI_Control"));
    auto first = std::make_unique<SingleInstance>(folder);
    EXPECT_EQ(first->acquire(), SingleInstance::Outcome::acquired);
    SingleInstance second(folder);
    EXPECT_EQ(second.acquire(), SingleInstance::Outcome::heldByAnother);
    first.reset();
    EXPECT_EQ(second.acquire(), SingleInstance::Outcome::acquired);

    // A process id that cannot be running holds the lock of another folder.
    const QString other = home.filePath(QStringLiteral("other"));
    ASSERT_TRUE(QDir().mkpath(other));
    QFile stale(SingleInstance::lockFilePath(other));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("2147483000\nMORVI_Control\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    stale.close();
    SingleInstance third(other);
    EXPECT_EQ(third.acquire(), SingleInstance::Outcome::acquired);
}

namespace {
// Every file under the folder with its size and time, to see what a run wrote.
QStringList filesUnder(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        out << QStringLiteral("%1 %2 %3").arg(f.filePath()).arg(f.size()).arg(f.lastModified().toMSecsSinceEpoch());
    }
    out.sort();
    return out;
}

// The app with its data and settings under `home`; it does not outlive the test.
struct AppProcess {
    explicit AppProcess(const QString &home, const QString &runtime)
    {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_DATA_HOME", home + QStringLiteral("/data"));
        env.insert("XDG_CONFIG_HOME", home + QStringLiteral("/config"));
        env.insert("XDG_RUNTIME_DIR", runtime);
        // The observer's lines tell when the window is up.
        env.insert("QT_LOGGING_RULES", "morvi.debug.debug=true");
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(MORVI_CONTROL_BINARY), {});
    }
    ~AppProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(30000);
        }
    }
    // Reads the output until it holds `text`, for at most a minute.
    bool waitFor(const QByteArray &text)
    {
        const QDeadlineTimer deadline(60000);
        while (!out.contains(text) && !deadline.hasExpired() && process.waitForReadyRead(int(deadline.remainingTime())))
            out += process.readAll();
        return out.contains(text);
    }
    // SIGTERM, as the system ends an app; true when it ended within 30 s.
    bool terminate()
    {
        ::kill(pid_t(process.processId()), SIGTERM);
        const bool ended = process.waitForFinished(30000);
        out += process.readAll();
        return ended;
    }

    QProcess process;
    QByteArray out;
};

int logBoxes(const QString &home)
{
    return QDir(home + QStringLiteral("/data/MORVI/MORVI_Control/hive"))
        .entryList({QStringLiteral("morvi-client-log *.hive")}, QDir::Files)
        .size();
}
}  // namespace

// With the data folder taken, a start says that the app is already running
// and ends with nothing written: no store, no log, no settings.
TEST(Runner, AStartOnATakenDataFolderSaysSoAndWritesNothing)
{
    QTemporaryDir home, runtime;
    ASSERT_TRUE(home.isValid() && runtime.isValid());
    SingleInstance running(home.filePath(QStringLiteral("data/MORVI/MORVI_Control")));
    ASSERT_EQ(running.acquire(), SingleInstance::Outcome::acquired);
    const QStringList before = filesUnder(home.path());
    AppProcess second(home.path(), runtime.path());
    ASSERT_TRUE(second.process.waitForStarted(30000));
    ASSERT_TRUE(second.waitFor(SingleInstance::alreadyRunningText().toUtf8())) << second.out.right(4000).toStdString();
    // Its dialog waits for the user; the system's end closes it.
    ASSERT_TRUE(second.terminate());
    EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process.exitCode(), 1) << second.out.right(4000).toStdString();
    EXPECT_EQ(filesUnder(home.path()), before);
}

// Two starts on one data folder: the second ends, the first runs on alone
// with the only log of the two.
TEST(Runner, ASecondAppOnTheSameDataFolderEndsAndTheFirstGoesOn)
{
    QTemporaryDir home, runtime;
    ASSERT_TRUE(home.isValid() && runtime.isValid());
    AppProcess first(home.path(), runtime.path());
    ASSERT_TRUE(first.process.waitForStarted(30000));
    // Up once the main view has shown its first frame.
    ASSERT_TRUE(first.waitFor("CreatorModuleDragWindowSizeUpdated")) << first.out.right(4000).toStdString();
    ASSERT_EQ(logBoxes(home.path()), 1);
    AppProcess second(home.path(), runtime.path());
    ASSERT_TRUE(second.process.waitForStarted(30000));
    ASSERT_TRUE(second.waitFor(SingleInstance::alreadyRunningText().toUtf8())) << second.out.right(4000).toStdString();
    ASSERT_TRUE(second.terminate());
    EXPECT_EQ(second.process.exitCode(), 1);
    EXPECT_EQ(logBoxes(home.path()), 1);
    EXPECT_EQ(first.process.state(), QProcess::Running);
    ASSERT_TRUE(first.terminate());
    EXPECT_EQ(first.process.exitCode(), 0) << first.out.right(4000).toStdString();
}
