/*
 * Checks the static services that start-up fills once and the rest of the program then reads:
 * platform queries, build data, package data, flags and the icon cache. They keep their values for
 * the whole process, and several refuse to be read before they are initialised or to be
 * initialised twice. Each test that changes such state therefore resets it first and puts it back
 * at the end.
 */
#include "core/startup/build_info_service.h"
#include "core/startup/package_info_service.h"
#include "core/startup/platform_utils.h"
#include "core/startup/precache_assets.h"
#include "core/startup/runtime_flags.h"
#include "startup_fakes.h"
#include "support/run_task.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::runTask;

TEST(PlatformUtils, ReportsTheRunningSystemOnceInitialised)
{
    PlatformUtils::resetForTesting();
    EXPECT_THROW(PlatformUtils::isLinux(), std::logic_error);
    runTask(PlatformUtils::init());
    // These expectations describe a Linux desktop, so the test passes on no other system.
    EXPECT_TRUE(PlatformUtils::isLinux());
    EXPECT_FALSE(PlatformUtils::isMacos());
    EXPECT_FALSE(PlatformUtils::isWeb());
    EXPECT_TRUE(PlatformUtils::isDesktop());
    EXPECT_FALSE(PlatformUtils::isMobile());
    EXPECT_FALSE(PlatformUtils::isApple());
    // Marking the device as a tablet must have no effect on a desktop.
    PlatformUtils::setTablet();
    EXPECT_FALSE(PlatformUtils::isTablet());
    // A second init() without a reset in between is refused.
    EXPECT_THROW(runTask(PlatformUtils::init()), std::logic_error);
    PlatformUtils::resetForTesting();
}

TEST(BuildInfoService, ReadsCommitAndDate)
{
    struct Case {
        // A std::string rather than a literal pointer, because the last row is put together at run
        // time.
        std::string json;
        const char *commitId;  // nullptr: the reading fails
    };
    // The commit id is cut to seven characters: 123456789, given as a number, becomes "1234567".
    // Exactly seven are kept as they are, and six are refused. The date may carry a fraction or
    // lack a zone but must be text. The last row is well-formed JSON nested 100000 deep, which
    // must end in the ordinary error.
    const std::vector<Case> cases{
        {R"({"commit_id":"0123456789abcdef","build_date":"2024-05-01T13:45:12Z"})", "0123456"},
        {R"({"commit_id":123456789,"build_date":"2024-05-01T13:45:12.250Z"})", "1234567"},
        {R"({"commit_id":"0123456","build_date":"2024-05-01T13:45:12"})", "0123456"},
        {R"({"commit_id":"0123456789abcdef"})", nullptr},
        {R"({"commit_id":"0123456789abcdef","build_date":"yesterday"})", nullptr},
        {R"({"commit_id":"0123456789abcdef","build_date":20240501})", nullptr},
        {R"({"commit_id":"012345","build_date":"2024-05-01T13:45:12Z"})", nullptr},
        {R"({"build_date":"2024-05-01T13:45:12Z"})", nullptr},
        {R"([1,2])", nullptr},
        {R"({"commit_id":)", nullptr},
        {R"({"commit_id":"0123456789abcdef","build_date":"2024-05-01T13:45:12Z","x":)" + std::string(100000, '[') +
             std::string(100000, ']') + "}",
         nullptr},
    };
    for (const auto &c : cases) {
        BuildInfoService::resetForTesting();
        if (c.commitId) {
            BuildInfoService::initFromJson(QByteArray::fromStdString(c.json));
            EXPECT_EQ(BuildInfoService::commitId(), QString::fromLatin1(c.commitId)) << c.json;
            // Only the day is compared, because the accepted rows differ in fraction and zone.
            EXPECT_EQ(BuildInfoService::buildDate().date(), QDate(2024, 5, 1)) << c.json;
        } else {
            EXPECT_THROW(BuildInfoService::initFromJson(QByteArray::fromStdString(c.json)), BuildInfoError) << c.json.substr(0, 100);
            // A failed reading leaves nothing behind: the service still counts as not initialised.
            // The text shown is cut to 100 characters because one row is over 200000 long.
            EXPECT_THROW(BuildInfoService::commitId(), std::logic_error) << c.json.substr(0, 100);
        }
    }
    BuildInfoService::resetForTesting();
}

TEST(BuildInfoService, TheEmbeddedAssetHoldsThisBuild)
{
    BuildInfoService::resetForTesting();
    runTask(BuildInfoService::init());
    EXPECT_EQ(BuildInfoService::commitId().size(), 7);
    EXPECT_TRUE(BuildInfoService::buildDate().isValid());
    // The extra 60 seconds allow for a build clock that ran slightly ahead of this one.
    EXPECT_LE(BuildInfoService::buildDate(), QDateTime::currentDateTimeUtc().addSecs(60));
    BuildInfoService::resetForTesting();
}

TEST(PackageInfoService, HoldsWhatThePlatformReports)
{
    PackageInfoService::resetForTesting();
    StartupFakes fakes;
    // The root only feeds the fake directory service, which joins strings, so the folder need not
    // exist.
    fakes.registerAll(QStringLiteral("/nonexistent"));
    runTask(PackageInfoService::init());
    EXPECT_EQ(PackageInfoService::packageInfo().version, QStringLiteral("1.2.3"));
    PlatformServices::instance().clear();
    // The reset is needed for the last check; otherwise the exception could come from the repeated
    // init() instead of the missing provider.
    PackageInfoService::resetForTesting();
    EXPECT_THROW(runTask(PackageInfoService::init()), std::logic_error);  // no provider registered
}

TEST(RuntimeFlags, AllOff)
{
    const auto &c = RuntimeFlags::config();
    EXPECT_FALSE(c.showDebugOverlay || c.useOfflineHosts || c.logProtocolTraffic || c.skipDescriptionCheck);
}

TEST(PrecacheAssets, CompletesWithMissingAssetsAndCachesThePresentOnes)
{
    EXPECT_EQ(PrecacheAssets::iconNames().size(), 21);
    // The list names "expand" twice, so its 21 entries are at most 20 different icons.
    EXPECT_EQ(PrecacheAssets::iconNames().count(QStringLiteral("expand")), 2);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage icon(4, 4, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    // This is the only icon on disk; any other name in the list finds no file, and the run must
    // complete all the same.
    ASSERT_TRUE(icon.save(dir.filePath("gang.png")));
    const QString oldRoot = PrecacheAssets::assetRoot();
    PrecacheAssets::setAssetRoot(dir.path());
    // Drops images cached earlier from the other root, which could hide a failed load.
    PrecacheAssets::clearCache();
    runTask(PrecacheAssets::preCacheIconAssets());
    EXPECT_EQ(PrecacheAssets::cached(QStringLiteral("gang")).size(), QSize(4, 4));
    EXPECT_TRUE(PrecacheAssets::cached(QStringLiteral("add")).isNull());
    // Root and cache are static, so both are put back for the tests that follow.
    PrecacheAssets::setAssetRoot(oldRoot);
    PrecacheAssets::clearCache();
}
