/*
 * Checks how the window's size is restored, saved and fitted to a screen. Restoring and saving run
 * against the fake window manager and preferences: one reads stored values and sends window
 * requests, the other reads the window and writes values. The placement test calls a pure
 * calculation and needs neither. The position is written on saving, yet a restore centres the
 * window regardless.
 */
#include "core/startup/platform_utils.h"
#include "core/startup/window_geometry.h"
#include "startup_fakes.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using testing_support::runTask;

namespace {

class WindowGeometryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PlatformUtils::resetForTesting();
        // The platform queries throw until init() has run, so it comes before any geometry code.
        runTask(PlatformUtils::init());
        fakes.registerAll(QStringLiteral("/nonexistent"));
    }
    void TearDown() override
    {
        PlatformServices::instance().clear();
        PlatformUtils::resetForTesting();
    }
    StartupFakes fakes;
};

}  // namespace

TEST_F(WindowGeometryTest, RestoreUsesStoredSizeOrDefaults)
{
    struct Case {
        // An empty value means that nothing is stored under that key.
        std::optional<double> width, height;
        QSize expected;
    };
    // Each dimension falls back on its own: a stored width of 1500 without a height gives 1500 x
    // 600, not the default pair.
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt, QSize(800, 600)},
        {1500.0, 900.0, QSize(1500, 900)},
        {1500.0, std::nullopt, QSize(1500, 600)},
    };
    for (const auto &c : cases) {
        // The fakes live through the whole loop, so records and stored values of the row before
        // have to go first.
        fakes.windows->calls.clear();
        fakes.windows->prepared.clear();
        fakes.preferences->values.clear();
        if (c.width)
            fakes.preferences->values["windowWidth"] = *c.width;
        if (c.height)
            fakes.preferences->values["windowHeight"] = *c.height;
        runTask(WindowGeometry::_restoreWindowSize());
        // Stops the test here if nothing was prepared, since the next line takes element 0.
        ASSERT_EQ(fakes.windows->prepared.size(), 1u);
        const WindowOptions &o = fakes.windows->prepared[0];
        EXPECT_EQ(o.size, c.expected);
        EXPECT_TRUE(o.center);
        EXPECT_EQ(o.minimumSize, QSize(1024, 790));
        EXPECT_EQ(fakes.windows->calls, (QStringList{"waitUntilReadyToShow", "show", "focus"}));
    }
}

TEST_F(WindowGeometryTest, SaveWritesSizeThenPosition)
{
    runTask(WindowGeometry::_saveWindowSize());
    EXPECT_EQ(fakes.preferences->writes, (QStringList{"windowWidth", "windowHeight", "windowX", "windowY"}));
    EXPECT_EQ(fakes.preferences->getDouble("windowWidth"), 1300.0);
    EXPECT_EQ(fakes.preferences->getDouble("windowHeight"), 850.0);
    EXPECT_EQ(fakes.preferences->getDouble("windowX"), 40.0);
    EXPECT_EQ(fakes.preferences->getDouble("windowY"), 70.0);
    // The window reports whole numbers, but they have to be stored as doubles, the type the
    // restore tests supply.
    EXPECT_EQ(fakes.preferences->values["windowX"].typeId(), QMetaType::Double);

    // A restart still centres the window, at the saved size.
    runTask(WindowGeometry::_restoreWindowSize());
    EXPECT_EQ(fakes.windows->prepared.back().size, QSize(1300, 850));
    EXPECT_TRUE(fakes.windows->prepared.back().center);
}

// A stored size keeps its centre on the screen it opens on: no larger than
// the area the screen leaves free, never below the minimum.
TEST(WindowGeometryPlacement, CentresTheStoredSizeWithinTheAvailableArea)
{
    const QSize minimum(1024, 790);
    // The size is first capped to the free area and then raised to the minimum, so the minimum
    // wins on a small screen. 800 x 600 becomes 1024 x 790, placed at (1920 - 1024) / 2 = 448 and
    // (1080 - 790) / 2 = 145. Where the result is taller than the area, centring would put it
    // above the top; with 772 free below a panel of 28, the window starts at 28 instead.
    const struct {
        const char *name;
        QSize stored;
        QRect available;
        QRect expected;
    } cases[] = {
        {"fits: centred as stored", QSize(1300, 850), QRect(0, 0, 1920, 1080), QRect(310, 115, 1300, 850)},
        {"stored on a larger screen", QSize(1920, 1050), QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 800)},
        {"a panel takes the top", QSize(1920, 1050), QRect(0, 28, 1280, 772), QRect(0, 28, 1280, 790)},
        {"smaller than the minimum", QSize(800, 600), QRect(0, 0, 1920, 1080), QRect(448, 145, 1024, 790)},
        {"screen below the minimum", QSize(1920, 1050), QRect(0, 0, 1024, 700), QRect(0, 0, 1024, 790)},
        {"a second screen to the right", QSize(1920, 1050), QRect(1920, 0, 1280, 800), QRect(1920, 0, 1280, 800)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowGeometry::centredIn(c.stored, minimum, c.available), c.expected);
    }
}
