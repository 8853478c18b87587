/*
 * Sends three scroll offsets, two of them identical, through the cubit and checks that a listener
 * gets three separate values in order and that the last one stays as the state.
 */
#include "feature/dashboard/application/dashboard_rive_board_scroll_cubit.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::waitUntil;

TEST(DashboardRiveBoardScrollCubit, EveryDeltaReachesListenersEvenWhenRepeated)
{
    DashboardRiveBoardScrollCubit cubit;
    EXPECT_FALSE(cubit.state().has_value());
    std::vector<DashboardRiveBoardScrollValue> got;
    auto sub = cubit.listen([&](const DashboardRiveBoardScrollValue &v) { got.push_back(v); });

    cubit.updateScrollOffset(QPointF(0, -12.5), QStringLiteral("Vocals"));
    cubit.updateScrollOffset(QPointF(0, -12.5), QStringLiteral("Vocals"));
    cubit.updateScrollOffset(QPointF(3, 0), QStringLiteral("Drums"));
    ASSERT_TRUE(waitUntil([&] { return got.size() == 3; }, 2s));
    ASSERT_TRUE(got[0] && got[1] && got[2]);
    EXPECT_EQ(got[0]->label, QStringLiteral("Vocals"));
    EXPECT_EQ(got[0]->delta, QPointF(0, -12.5));
    EXPECT_EQ(got[1]->delta, got[0]->delta);
    // Label and delta match, yet the two values compare unequal, so equality takes in more than
    // these two fields and a repeated scroll counts as a new value.
    EXPECT_NE(*got[1], *got[0]);
    EXPECT_EQ(got[2]->label, QStringLiteral("Drums"));
    EXPECT_EQ(got[2]->delta, QPointF(3, 0));
    EXPECT_EQ(cubit.state(), got[2]);
    cubit.close();
}
