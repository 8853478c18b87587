/*
 * Runs the whole start-up sequence against fake platform services and checks what it leaves
 * behind: window requests, loaded build and package data, the store, the bloc observer and the log
 * box. The services it fills are process-wide, so the fixture resets them on both sides of each
 * test. Two further tests break one precondition each and check that the root callback is then not
 * called.
 */
#include "core/services/hive/hive_service.h"
#include "core/services/logger/client_bloc_observer.h"
#include "core/services/logger/client_logger.h"
#include "core/startup/app_startup.h"
#include "core/startup/build_info_service.h"
#include "core/startup/package_info_service.h"
#include "core/startup/platform_utils.h"
#include "startup_fakes.h"
#include "support/run_task.h"

#include "state/bloc_base.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::runTask;

namespace {

class AppStartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        resetAll();
        fakes.registerAll(dir.path());
    }
    void TearDown() override
    {
        // The logger writes to a box of the store, so it is shut down before resetAll() resets
        // that store.
        ClientLogger::dispose();
        morvi::setBlocObserver(nullptr);
        PlatformServices::instance().clear();
        resetAll();
    }
    static void resetAll()
    {
        PlatformUtils::resetForTesting();
        BuildInfoService::resetForTesting();
        // MissingBuildDateStopsStartUp points this path at a file of its own; setting it back here
        // lets the next test read the embedded asset again.
        BuildInfoService::setAssetPath(QStringLiteral(":/assets/json/build_info.json"));
        PackageInfoService::resetForTesting();
        HiveService::instance().reset();
    }

    QTemporaryDir dir;
    StartupFakes fakes;
};

}  // namespace

TEST_F(AppStartupTest, RunsTheStepsInOrderAndHandsOverTheRoot)
{
    int shown = 0;
    runTask(AppStartup::run([&] { ++shown; }));
    EXPECT_EQ(shown, 1);

    // Restore at step 3, then step 4's three requests; the second restore's
    // minimum size is the one in force.
    EXPECT_EQ(fakes.windows->calls,
              (QStringList{"ensureInitialized", "waitUntilReadyToShow", "show", "focus", "ensureInitialized", "setMinimumSize 480x790",
                           "waitUntilReadyToShow", "show", "focus"}));
    // The window is prepared twice, once by each restore, and both times nothing is stored, so
    // both must use the default size.
    ASSERT_EQ(fakes.windows->prepared.size(), 2u);
    for (const auto &o : fakes.windows->prepared) {
        EXPECT_EQ(o.size, QSize(800, 600));
        EXPECT_TRUE(o.center);
    }
    EXPECT_EQ(fakes.windows->minimumInForce, QSize(1024, 790));
    EXPECT_EQ(fakes.rive->initialized, 1);

    EXPECT_TRUE(PlatformUtils::isLinux());
    EXPECT_EQ(PackageInfoService::packageInfo().buildNumber, QStringLiteral("45"));
    EXPECT_EQ(BuildInfoService::commitId().size(), 7);
    EXPECT_EQ(HiveService::instance().directory(), dir.path() + "/support/hive");
    // 18 is one of the ids registerStoreAdapters adds, so its presence shows that the store was
    // opened with the adapters.
    EXPECT_TRUE(HiveService::instance().store().registry().isRegistered(18));
    // dynamic_cast on a null pointer gives null, so this fails both for a missing observer and for
    // one of another type.
    EXPECT_NE(dynamic_cast<ClientBlocObserver *>(morvi::blocObserver()), nullptr);

    // The log box of this run, with its first row.
    ASSERT_TRUE(ClientLogger::isInitialized());
    // Box files carry the lower-cased name.
    QFile log(dir.path() + "/support/hive/" + ClientLogger::logBoxName().toLower() + ".hive");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << log.fileName().toStdString();
    EXPECT_TRUE(log.readAll().contains("Logger initialized successfully"));
}

TEST_F(AppStartupTest, AStoredSizeOpensTheWindowAtIt)
{
    // The values are stored as doubles under the same keys that saving the window geometry writes.
    fakes.preferences->values["windowWidth"] = 1500.0;
    fakes.preferences->values["windowHeight"] = 900.0;
    runTask(AppStartup::run([] {}));
    ASSERT_FALSE(fakes.windows->prepared.empty());
    // The last preparation is the one that counts, as it replaces what the earlier restore asked
    // for.
    EXPECT_EQ(fakes.windows->prepared.back().size, QSize(1500, 900));
    EXPECT_TRUE(fakes.windows->prepared.back().center);
}

TEST_F(AppStartupTest, MissingBuildDateStopsStartUp)
{
    QFile asset(dir.filePath("build_info.json"));
    ASSERT_TRUE(asset.open(QIODevice::WriteOnly));
    asset.write(R"({"commit_id":"0123456789abcdef"})");
    // Closing writes the buffered text out before start-up opens the same file.
    asset.close();
    BuildInfoService::setAssetPath(asset.fileName());
    int shown = 0;
    EXPECT_THROW(runTask(AppStartup::run([&] { ++shown; })), BuildInfoError);
    EXPECT_EQ(shown, 0);
    // Not even ensureInitialized was requested, so the build data is read before the window is
    // touched.
    EXPECT_TRUE(fakes.windows->calls.isEmpty());
    // The logger's step was never reached: no box was opened.
    EXPECT_FALSE(QDir(dir.path() + "/support/hive").exists());
}

TEST_F(AppStartupTest, AMissingPlatformServiceStopsStartUp)
{
    // Takes away what SetUp registered, so the first lookup of a service fails.
    PlatformServices::instance().clear();
    int shown = 0;
    EXPECT_THROW(runTask(AppStartup::run([&] { ++shown; })), std::logic_error);
    EXPECT_EQ(shown, 0);
}
