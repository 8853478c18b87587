#include "app_entry.h"
#include "app/core/startup/startup_fakes.h"
#include "support/run_task.h"

#include <memory>

#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The whole start, headless, with fake platform services and a temporary
// application-support directory.
TEST(AppEntry, StartsTheWindowAndWritesTheLogBox)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    StartupFakes fakes;
    fakes.registerAll(dir.path());

    auto owned = std::make_unique<QMainWindow>();
    QMainWindow &window = *owned;
    morviAppMain(&window);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("MORVI Control"));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(fakes.windows->minimumInForce, QSize(1024, 790));

    const QStringList logs = QDir(dir.path() + "/support/hive").entryList({QStringLiteral("morvi-client-log *.hive")}, QDir::Files);
    ASSERT_EQ(logs.size(), 1) << logs.join(',').toStdString();
    QFile log(dir.path() + "/support/hive/" + logs[0]);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Logger initialized successfully"));

    // The geometry is stored once the window is shown.
    EXPECT_TRUE(testing_support::waitUntil([&] { return fakes.preferences->values.contains("windowY"); }, std::chrono::seconds(5)));
    EXPECT_EQ(fakes.preferences->getDouble("windowX"), 40.0);

    // The window takes the root with it; the root's unawaited start-up work
    // then unwinds on its next turns instead of staying suspended for ever.
    owned.reset();
    testing_support::waitUntil([] { return false; }, std::chrono::milliseconds(300));
    PlatformServices::instance().clear();
}
