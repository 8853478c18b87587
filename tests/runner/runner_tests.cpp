#include "app_entry.h"
#include "core/platform/platform_services.h"
#include "main_window.h"
#include "plugin_registrant.h"
#include "runner_services.h"
#include "support/run_task.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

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
    EXPECT_EQ(testing_support::runTask(wm.size()), QSize(1500, 900));
    EXPECT_EQ(window.minimumSize(), QSize(1024, 790));
    int closes = 0;
    auto sub = wm.windowEvents().listen([&](const QString &e) { closes += e == "close"; });
    testing_support::runTask(wm.setPreventClose(true));
    window.close();
    testing_support::spin(std::chrono::milliseconds(20));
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
