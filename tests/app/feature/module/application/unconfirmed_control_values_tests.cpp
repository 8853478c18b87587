/*
 * Tests the per-object lists of values that were sent to the device and not yet confirmed. A value
 * is recorded in the form travelValue gives it, and a notification for the same object then
 * removes entries from the front of the list. The cases cover exact echoes, late echoes, echoes
 * altered by the device and the one object that is never confirmed.
 */
#include "feature/module/application/unconfirmed_control_values.h"

#include <gtest/gtest.h>

namespace {

TEST(UnconfirmedControlValues, TruncateDecimalsCutsTowardsZero)
{
    const struct {
        double in, out;
    } cases[] = {{0.123456, 0.1234}, {-0.98769, -0.9876}, {0.5, 0.5}, {2.0, 2.0}, {0.99999, 0.9999}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(UnconfirmedControlValues::truncateDecimals(c.in), c.out) << c.in;
}

// Removes everything up to and including the first match: 0.52 leaves only 0.55. Without a match
// the list stays whole, and of two equal entries only the first goes.
TEST(UnconfirmedControlValues, RemoveUntilMatch)
{
    const struct {
        QList<double> list;
        double value;
        QList<double> after;
    } cases[] = {
        {{0.5, 0.52, 0.55}, 0.52, {0.55}},
        {{0.5, 0.52, 0.55}, 0.55, {}},
        {{0.5, 0.52, 0.55}, 0.6, {0.5, 0.52, 0.55}},
        {{0.5, 0.5, 0.6}, 0.5, {0.5, 0.6}},
        {{}, 0.5, {}},
    };
    for (const auto &c : cases) {
        auto list = c.list;
        UnconfirmedControlValues::removeUntilMatch(list, c.value);
        EXPECT_EQ(list, c.after) << c.value;
    }
}

// The device echoes the float32 it received; every such echo finds its entry.
TEST(UnconfirmedControlValues, EchoThroughFloat32AlwaysMatches)
{
    for (double sent : {0.5, 0.52, 0.55, 0.7, 0.123456, -0.98769, 0.1, 0.3, 12.345678, -60.0}) {
        UnconfirmedControlValues values;
        // As a float32, 0.7 is about 0.69999999, which cuts to 0.6999 and not 0.7. Recording the
        // travel value makes both sides agree.
        values.record(1102, UnconfirmedControlValues::travelValue(sent));
        const double echo = static_cast<double>(static_cast<float>(sent));
        values.onNotification(1102, echo);
        EXPECT_EQ(values.count(1102), 0) << sent;
    }
}

TEST(UnconfirmedControlValues, EchoOfAnOlderValueLeavesTheNewer)
{
    UnconfirmedControlValues values;
    for (double v : {0.5, 0.52, 0.55})
        values.record(7, UnconfirmedControlValues::travelValue(v));
    values.onNotification(7, static_cast<float>(0.52));
    EXPECT_EQ(values.count(7), 1);
    // Differs from the last echo only beyond the fourth decimal, so it counts as a repeat and must
    // not settle 0.55.
    values.onNotification(7, 0.52000001);
    EXPECT_EQ(values.count(7), 1);  // already confirmed: nothing more to drop
    values.onNotification(7, static_cast<float>(0.55));
    EXPECT_EQ(values.count(7), 0);
}

// A device value that matches no entry settles the oldest one; a repeat of
// the value an echo just confirmed settles nothing.
TEST(UnconfirmedControlValues, ADeviceValueWithoutMatchSettlesTheOldest)
{
    // Repeats count only after a match. The clamped 0.45 never matches, so it settles 0.5 and then
    // 0.52.
    const struct {
        const char *name;
        QList<double> sent;
        QList<double> echoes;
        QList<double> after;
    } cases[] = {
        {"rounded echo", {3.3}, {3.5}, {}},
        {"clamped echoes of a drag", {0.5, 0.52, 0.55}, {0.45, 0.45}, {0.55}},
        {"change made elsewhere", {0.8}, {0.1}, {}},
        {"repeat of the confirmed value", {0.5, 0.52, 0.55}, {0.52, 0.52}, {0.55}},
        {"exact echoes", {0.5, 0.52}, {0.5, 0.52}, {}},
    };
    for (const auto &c : cases) {
        UnconfirmedControlValues values;
        for (double v : c.sent)
            values.record(9, UnconfirmedControlValues::travelValue(v));
        for (double e : c.echoes)
            values.onNotification(9, static_cast<float>(e));
        QList<double> expected;
        for (double v : c.after)
            expected << UnconfirmedControlValues::travelValue(v);
        EXPECT_EQ(values.values(9), expected) << c.name;
    }
}

TEST(UnconfirmedControlValues, ObjectTenThousandNineteenNeverConfirms)
{
    UnconfirmedControlValues values;
    // Even an identical echo leaves this entry in place.
    values.record(10019, 2.0);
    values.onNotification(10019, 2.0);
    EXPECT_EQ(values.count(10019), 1);
    EXPECT_EQ(values.count(5), 0);
    values.onNotification(5, 1.0);  // no list: nothing happens
    EXPECT_EQ(values.count(5), 0);
}

}  // namespace
