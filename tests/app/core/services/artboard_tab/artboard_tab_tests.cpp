/*
 * Checks how the saved tab indexes are read from the preferences, changed in memory and written
 * back. The service is used through static calls and its table outlives a test, so the fixture
 * registers a fake store, loads it through initialize() and flushes pending writes before it
 * clears the services. The fake can hold or fail its writes, which makes their order and their
 * errors visible.
 */
#include "core/log/log_capture.h"
#include "core/platform/platform_services.h"
#include "core/services/artboard_tab/artboard_tab_service.h"
#include "async/completer.h"
#include "support/run_task.h"

#include <QMap>

#include <gtest/gtest.h>

using testing_support::runTask;
using Tabs = std::vector<std::pair<QString, int>>;

namespace {
// Preferences whose writes can be held back, to see the write order.
struct FakePreferences : PreferencesService {
    QMap<QString, QVariant> values;
    // Texts in the order in which their writes finished; a held write appears only after its
    // release, and a failed one not at all.
    std::vector<QString> written;
    bool holdWrites = false;
    std::vector<morvi::Completer<>> held;
    bool failWrites = false;

    std::optional<QVariant> get(const QString &key) override
    {
        if (!values.contains(key))
            return std::nullopt;
        return values.value(key);
    }
    QCoro::Task<> set(const QString &key, QVariant value) override
    {
        // Comes before any change, so a failed write leaves both the values and the record as they
        // were.
        if (failWrites)
            throw std::runtime_error("store is read-only");
        if (holdWrites) {
            morvi::Completer<> gate;
            // The list gets a copy while this coroutine waits on the local one, so both must share
            // one state: completing the copy lets the write go on.
            held.push_back(gate);
            co_await gate;
        }
        values[key] = value;
        written.push_back(value.toString());
    }
    QCoro::Task<> remove(const QString &key) override
    {
        values.remove(key);
        co_return;
    }
    QStringList keys() override { return values.keys(); }
};

struct ArtboardTabTest : ::testing::Test {
    // The store is created by its member initializer, which runs before this body, so it already
    // exists when it is registered.
    ArtboardTabTest() { PlatformServices::instance().add<PreferencesService>(QStringLiteral("shared_preferences"), prefs); }
    ~ArtboardTabTest() override
    {
        // Lets pending writes end while the store is still registered, so that none runs on into
        // the next test.
        runTask(ArtboardTabService::flush());
        PlatformServices::instance().clear();
    }
    // With nullptr the store is left as it is, so this reads again whatever an earlier write put
    // there.
    void load(const char *stored)
    {
        if (stored)
            prefs->values[ArtboardTabService::preferenceKey] = QString::fromUtf8(stored);
        runTask(ArtboardTabService::initialize());
    }
    std::shared_ptr<FakePreferences> prefs = std::make_shared<FakePreferences>();
};
}  // namespace

TEST_F(ArtboardTabTest, Parsing)
{
    struct Case {
        const char *stored;
        Tabs table;
        bool logsError;
    };
    // In a valid table a whole number or numeric text gives the index, and any other value gives 0
    // without a log entry. A missing or null document is an empty table, also without one. Text
    // that does not parse, or is not an object, is logged and leaves the table empty.
    const std::vector<Case> cases{
        {R"({"A123": 2, "B456": "3", "C789": "x", "D000": 1.5})", {{"A123", 2}, {"B456", 3}, {"C789", 0}, {"D000", 0}}, false},
        {R"({"S1": true, "S2": [1], "S3": {"a": 1}, "S4": null, "S1-2": 4})",
         {{"S1", 0}, {"S2", 0}, {"S3", 0}, {"S4", 0}, {"S1-2", 4}},
         false},
        {nullptr, {}, false},
        {"null", {}, false},
        {"[1, 2]", {}, true},
        {"\"text\"", {}, true},
        {"{not json", {}, true},
    };
    for (const auto &c : cases) {
        // Needed for the row without stored text, which would otherwise read the text of the row
        // before it.
        prefs->values.clear();
        // A new capture for each row keeps an error logged earlier from counting for this one.
        LogCapture log;
        load(c.stored);
        EXPECT_EQ(ArtboardTabService::savedArtboardTabs(), c.table) << (c.stored ? c.stored : "(none)");
        EXPECT_EQ(log.contains(QStringLiteral("ArtboardTabService.initialize Error: "), LogLevel::error), c.logsError)
            << (c.stored ? c.stored : "(none)");
    }
}

TEST_F(ArtboardTabTest, ATableNestedTooDeepIsRefused)
{
    const QByteArray stored = "{\"S1\": 2, \"S2\": " + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
    LogCapture log;
    load(stored.constData());
    // The sound entry S1 is not rescued: the document is refused as a whole.
    EXPECT_EQ(ArtboardTabService::savedArtboardTabs(), Tabs{});
    EXPECT_TRUE(log.contains(QStringLiteral("ArtboardTabService.initialize Error: the document nests deeper than 128 levels"),
                             LogLevel::error));
}

TEST_F(ArtboardTabTest, InitializeReplacesAnEarlierTable)
{
    load(R"({"A": 1})");
    EXPECT_EQ(ArtboardTabService::getIndex(QStringLiteral("A")), 1);
    // An array is not a valid table, and even this failed load must drop the entry read before.
    load("[]");
    EXPECT_EQ(ArtboardTabService::getIndex(QStringLiteral("A")), std::nullopt);
}

TEST_F(ArtboardTabTest, SetTabIndexWritesTheWholeTable)
{
    load(R"({"A123": 2})");
    ArtboardTabService::setTabIndex(1, QStringLiteral("SN7-2"));
    EXPECT_EQ(ArtboardTabService::getIndex(QStringLiteral("SN7-2")), 1) << "the table changes at once";
    // The memory changes inside setTabIndex(), but the store only later, so the stored text may be
    // checked only after the flush.
    runTask(ArtboardTabService::flush());
    EXPECT_EQ(prefs->values.value(ArtboardTabService::preferenceKey).toString(), QStringLiteral(R"({"A123":2,"SN7-2":1})"));
    load(nullptr);
    EXPECT_EQ(ArtboardTabService::savedArtboardTabs(), (Tabs{{"A123", 2}, {"SN7-2", 1}})) << "read back";
}

TEST_F(ArtboardTabTest, OverlappingWritesFinishInOrder)
{
    load(nullptr);
    prefs->holdWrites = true;
    ArtboardTabService::setTabIndex(1, QStringLiteral("A"));
    ArtboardTabService::setTabIndex(2, QStringLiteral("B"));
    ArtboardTabService::setTabIndex(3, QStringLiteral("A"));
    // Only the first write has started; release them one by one.
    for (int i = 0; i < 3; ++i) {
        // The exact count is the check: if the writes overlapped, three gates would be held at
        // once, the size would never be 1 and the wait would time out.
        ASSERT_TRUE(testing_support::waitUntil([&] { return prefs->held.size() == std::size_t(i + 1); }, std::chrono::seconds(2)));
        prefs->held.back().complete();
    }
    runTask(ArtboardTabService::flush());
    // Each write carries the table as it was at its own call, so the first has no B although B was
    // set before it finished. Setting A again keeps its place in front.
    EXPECT_EQ(prefs->written, (std::vector<QString>{R"({"A":1})", R"({"A":1,"B":2})", R"({"A":3,"B":2})"}));
}

TEST_F(ArtboardTabTest, WriteFailureIsOnlyLogged)
{
    load(nullptr);
    LogCapture log;
    prefs->failWrites = true;
    EXPECT_NO_THROW(ArtboardTabService::setTabIndex(1, QStringLiteral("A")));
    runTask(ArtboardTabService::flush());
    EXPECT_TRUE(log.contains(QStringLiteral("ArtboardTabService.setTabIndex Error: store is read-only"), LogLevel::error));
    // The new index stays in memory although nothing was stored; it is not rolled back.
    EXPECT_EQ(ArtboardTabService::getIndex(QStringLiteral("A")), 1);
}
