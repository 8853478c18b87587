/*
 * Checks how the dashboard's panel size, zoomed labels and chain order are turned into stored
 * values and back. The size travels as a display name through a preferences service that records
 * its writes, while zoom and order go through Hive boxes in a temporary directory. Both routes
 * rest on process-wide singletons, so the store must be in place before the cubit or repository
 * that reads it, and is cleared again afterwards.
 */
#include "core/log/log_capture.h"
#include "core/platform/memory_preferences.h"
#include "core/platform/platform_services.h"
#include "core/services/hive/hive_service.h"
#include "feature/dashboard/application/chain_panel_size_cubit.h"
#include "feature/dashboard/application/chain_repository_hive.h"
#include "feature/dashboard/application/dashboard_zoom_cubit.h"
#include "feature/dashboard/domain/dashboard_path_size.h"
#include "support/run_task.h"

#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::runTask;
using testing_support::spin;
using testing_support::waitUntil;
using Size = DashboardPathSize;

namespace {

// Records writes as "key=value" text before passing them to the base class, so a test can check
// their number and order as well as the final value.
class MemoryPreferences : public MemoryPreferencesService {
public:
    QStringList writes;
    QCoro::Task<> set(const QString &key, QVariant value) override
    {
        writes << key + QLatin1Char('=') + value.toString();
        return MemoryPreferencesService::set(key, std::move(value));
    }
};

// A fresh key-value store directory per test.
class HiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The service is a singleton, so whatever an earlier test opened is dropped before it is
        // pointed at this test's directory.
        HiveService::instance().reset();
        HiveService::instance().initWithDirectory(dir.path() + QStringLiteral("/hive"), {});
    }
    void TearDown() override { HiveService::instance().reset(); }
    QTemporaryDir dir;
};

}  // namespace

TEST(DashboardPathSize, ValuesAndFactors)
{
    struct Row {
        Size size;
        int index, factor;
        double width;
        const char *name, *label;
        Size zoomed;
    };
    // The factor is the index plus one. Zooming in goes two sizes up and stops at the largest: s
    // (0) becomes l (2), while m (1) and l (2) both end at xl (3).
    const Row rows[] = {
        {Size::s, 0, 1, 214, "Small", "S", Size::l},
        {Size::m, 1, 2, 315, "Medium", "M", Size::xl},
        {Size::l, 2, 3, 477, "Large", "L", Size::xl},
        {Size::xl, 3, 4, 577, "Extra Large", "XL", Size::xl},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(DashboardPathSizes::index(r.size), r.index);
        EXPECT_EQ(DashboardPathSizes::factor(r.size), r.factor);
        EXPECT_EQ(DashboardPathSizes::width(r.size), r.width);
        EXPECT_EQ(DashboardPathSizes::name(r.size), QString::fromUtf8(r.name));
        EXPECT_EQ(DashboardPathSizes::label(r.size), QString::fromUtf8(r.label));
        EXPECT_EQ(DashboardPathSizes::zoomedIn(r.size), r.zoomed);
    }
    // Factors outside 1 to 4 are clamped: -3 and 0 give s, 9 gives xl.
    const std::pair<int, Size> factors[] = {{-3, Size::s}, {0, Size::s},  {1, Size::s}, {2, Size::m},
                                            {3, Size::l},  {4, Size::xl}, {9, Size::xl}};
    for (const auto &[n, size] : factors)
        EXPECT_EQ(DashboardPathSizes::fromFactor(n), size) << n;
}

TEST(ChainPanelSizeCubit, ReadsTheStoredNameAndWritesOnlyChanges)
{
    struct Case {
        std::optional<QString> stored;
        Size expected;
    };
    // Stored sizes are matched by display name, not by short label: "Extra Large" gives xl, but
    // "XL" falls back to m just as junk or a missing value does.
    const Case cases[] = {
        {std::nullopt, Size::m},           {QStringLiteral("Extra Large"), Size::xl}, {QStringLiteral("Small"), Size::s},
        {QStringLiteral("junk"), Size::m}, {QStringLiteral("medium"), Size::m},       {QStringLiteral("XL"), Size::m},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored.value_or(QStringLiteral("<nothing>")).toStdString());
        auto prefs = std::make_shared<MemoryPreferences>();
        if (c.stored)
            prefs->values.insert(QStringLiteral("dashboardSize"), *c.stored);
        // Put in place before the cubit is built, since the state is checked right after
        // construction. The value above went straight into the map, past set(), so the write
        // record starts empty.
        PlatformServices::instance().clear();
        PlatformServices::instance().add<PreferencesService>(QStringLiteral("preferences"), prefs);

        ChainPanelSizeCubit cubit;
        EXPECT_EQ(cubit.state(), c.expected);
        spin(10ms);
        // Reading writes nothing.
        EXPECT_TRUE(prefs->writes.isEmpty()) << prefs->writes.join(QLatin1Char(' ')).toStdString();
        cubit.close();
        PlatformServices::instance().clear();
    }
}

TEST(ChainPanelSizeCubit, ChosenSizeIsStoredOnceAndReselectingChangesNothing)
{
    auto prefs = std::make_shared<MemoryPreferences>();
    PlatformServices::instance().clear();
    PlatformServices::instance().add<PreferencesService>(QStringLiteral("preferences"), prefs);
    ChainPanelSizeCubit cubit;
    EXPECT_EQ(cubit.state(), Size::m);
    // emit() returns true for a change and false for the size already held; the second call must
    // not reach the preferences.
    EXPECT_TRUE(cubit.emit(Size::l));
    EXPECT_FALSE(cubit.emit(Size::l));
    ASSERT_TRUE(waitUntil([&] { return !prefs->writes.isEmpty(); }, 2s));
    // The wait above ends at the first write, so a second one caused by the repeated emit needs
    // this extra time to be seen.
    spin(10ms);
    EXPECT_EQ(prefs->writes, QStringList{QStringLiteral("dashboardSize=Large")});
    cubit.emit(Size::m);
    ASSERT_TRUE(waitUntil([&] { return prefs->writes.size() == 2; }, 2s));
    EXPECT_EQ(prefs->writes.last(), QStringLiteral("dashboardSize=Medium"));
    cubit.close();
    PlatformServices::instance().clear();
}

using DashboardZoomStore = HiveTest;

TEST_F(DashboardZoomStore, ZoomingTwiceKeepsOneEntryAndRemovingAnUnzoomedLabelWritesNothing)
{
    int writes = 0;
    class CountingRepository : public DashboardZoomRepositoryHive {
    public:
        explicit CountingRepository(int &writes) : m_writes(writes) {}
        // Counts at the start of the call, before the inner task is awaited. A QCoro task runs at
        // once up to its first suspension, so the test can compare the count right after add() or
        // remove() without waiting.
        QCoro::Task<void> setData(QStringList labels) override
        {
            ++m_writes;
            co_await DashboardZoomRepositoryHive::setData(labels);
        }
        int &m_writes;
    };
    {
        DashboardZoomCubit cubit(std::make_unique<CountingRepository>(writes));
        EXPECT_TRUE(cubit.state().isEmpty());
        cubit.add(QStringLiteral("Vocals"));
        cubit.add(QStringLiteral("Vocals"));
        cubit.add(QStringLiteral("Drums"));
        EXPECT_EQ(cubit.state(), (QStringList{QStringLiteral("Vocals"), QStringLiteral("Drums")}));
        EXPECT_EQ(writes, 2);
        cubit.remove(QStringLiteral("Bass"));
        EXPECT_EQ(writes, 2);
        cubit.remove(QStringLiteral("Vocals"));
        EXPECT_EQ(cubit.state(), QStringList{QStringLiteral("Drums")});
        EXPECT_EQ(writes, 3);
        cubit.close();
    }
    // A later run reads the list back.
    DashboardZoomCubit again(std::make_unique<DashboardZoomRepositoryHive>());
    ASSERT_TRUE(waitUntil([&] { return !again.state().isEmpty(); }, 2s));
    EXPECT_EQ(again.state(), QStringList{QStringLiteral("Drums")});
    // Looks past the cubit and the repository to check the box and key that hold the list.
    auto box = HiveService::instance().openBox(QStringLiteral("dashboardZoomBox"));
    EXPECT_EQ(box->get(QStringLiteral("dashboardZoomValues")).toTextList(), QStringList{QStringLiteral("Drums")});
    again.close();
}

using ChainRepositoryHiveTest = HiveTest;

TEST_F(ChainRepositoryHiveTest, ReadsListsAndRejectsOtherValuesWithTheLoggedError)
{
    using morvi::box::Value;
    struct Case {
        const char *name;
        std::optional<Value> stored;
        QStringList expected;
        bool logsError;
    };
    // Nothing stored and an empty list both give an empty result without an error. The number 7
    // inside a list becomes "7", while a single text is refused and not split at its comma.
    const Case cases[] = {
        {"absent", std::nullopt, {}, false},
        {"text list", Value(QStringList{QStringLiteral("B"), QStringLiteral("A")}), {QStringLiteral("B"), QStringLiteral("A")}, false},
        {"mixed list", Value(morvi::box::ValueList{Value("Vox"), Value(7)}), {QStringLiteral("Vox"), QStringLiteral("7")}, false},
        {"empty list", Value(QStringList{}), {}, false},
        {"a text", Value("B,A"), {}, true},
        {"a number", Value(3), {}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto box = HiveService::instance().openBox(QStringLiteral("chainOrderBox"));
        box->clear();
        if (c.stored)
            box->put(QStringLiteral("chainOrderValues"), *c.stored);
        // A new capture per case keeps the error of "a text" out of the messages compared for "a
        // number".
        LogCapture log;
        ChainRepositoryHive repo;
        EXPECT_EQ(runTask(repo.getChainOrderData()), c.expected);
        if (c.logsError)
            EXPECT_EQ(log.messages(LogLevel::error),
                      QStringList{QStringLiteral("ChainRepositoryHive.getChainOrderData: Chain order list is not of expected type.")});
        else
            EXPECT_TRUE(log.messages(LogLevel::error).isEmpty());
    }
    ChainRepositoryHive repo;
    runTask(repo.setChainOrderData({QStringLiteral("R"), QStringLiteral("Q")}));
    EXPECT_EQ(runTask(repo.getChainOrderData()), (QStringList{QStringLiteral("R"), QStringLiteral("Q")}));
    // Other boxes stay readable after a bad value here.
    HiveService::instance().openBox(QStringLiteral("chainOrderBox"))->put(QStringLiteral("chainOrderValues"), Value("junk"));
    HiveService::instance()
        .openBox(QStringLiteral("dashboardZoomBox"))
        ->put(QStringLiteral("dashboardZoomValues"), Value(QStringList{QStringLiteral("Z")}));
    // The same repository returned R and Q a moment ago; an empty result now shows that it reads
    // the box again and keeps no old list.
    EXPECT_TRUE(runTask(repo.getChainOrderData()).isEmpty());
    EXPECT_EQ(runTask(DashboardZoomRepositoryHive().getData()), QStringList{QStringLiteral("Z")});
}
