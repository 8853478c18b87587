/*
 * Drives the drag bloc and the grid size cubit through their public calls and checks the states a
 * listener collects. Events are handled asynchronously, so a test that adds them waits for a
 * condition before it asserts. The drag bloc drops states equal to the current one, while the
 * cubit lets repeats through, and both behaviours are pinned here.
 */
#include "feature/creator/application/creator_grid_size_cubit.h"
#include "feature/creator/application/creator_module_drag_bloc.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::spin;
using testing_support::waitUntil;

namespace {

// Only y varies, because the limit under test is vertical. The fixed x and second point make two
// calls with the same y compare equal, which the repeated-state test relies on.
DragUpdateDetails at(double y)
{
    return DragUpdateDetails{QPointF(100, y), QPointF(0, 1)};
}

}  // namespace

TEST(CreatorModuleDragBloc, StartsAt800By600With320Below)
{
    CreatorModuleDragBloc bloc;
    EXPECT_EQ(bloc.state().kind(), CreatorModuleDragState::Kind::initial);
    EXPECT_EQ(bloc.state().mainWindowSize(), QSizeF(800, 600));
    EXPECT_EQ(bloc.state().creatorMaxHeightDiff(), 320);
    EXPECT_EQ(bloc.state().toString(), QStringLiteral("CreatorModuleDragState(mainWindowSize: Size(800.0, 600.0))"));
    bloc.close();
}

// In a 1000-high window the creator area ends at 1000 - (115 + diff + 25).
TEST(CreatorModuleDragBloc, DropsUpdatesBelowTheCreatorArea)
{
    struct Case {
        double diff;
        double y;
        bool passed;
    };
    // With diff 320 the limit is 1000 - (115 + 320 + 25) = 540, and 540 itself still passes. Diff
    // 260 moves it to 600, so 541 now passes and 600.5 does not. Negative y passes, as there is no
    // limit at the top.
    const Case cases[] = {
        {320, 540, true}, {320, 541, false}, {320, 0, true}, {320, -20, true}, {260, 600, true}, {260, 600.5, false}, {260, 541, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "diff " << c.diff << " y " << c.y);
        CreatorModuleDragBloc bloc;
        bloc.add(CreatorModuleDragWindowSizeUpdated(QSizeF(1400, 1000)));
        bloc.add(CreatorModuleDragCreatorMaxHeightDiffUpdated(c.diff));
        // Both setup values must have arrived before the listener is attached, or their states
        // would be counted in got.
        ASSERT_TRUE(
            waitUntil([&] { return bloc.state().creatorMaxHeightDiff() == c.diff && bloc.state().mainWindowSize().height() == 1000; }, 2s));
        std::vector<CreatorModuleDragState> got;
        auto sub = bloc.listen([&](const CreatorModuleDragState &s) { got.push_back(s); });
        bloc.add(CreatorModuleDragDetailsUpdated(at(c.y)));
        // A marker after it: once the marker arrives, the update was handled.
        bloc.add(CreatorModuleDragWindowSizeUpdated(QSizeF(1401, 1000)));
        ASSERT_TRUE(waitUntil([&] { return !got.empty() && got.back().mainWindowSize().width() == 1401; }, 2s));
        if (c.passed) {
            ASSERT_EQ(got.size(), 2u);
            EXPECT_EQ(got[0].kind(), CreatorModuleDragState::Kind::updatedDetails);
            EXPECT_EQ(got[0].details(), at(c.y));
            EXPECT_EQ(got[0].mainWindowSize(), QSizeF(1400, 1000));
            EXPECT_EQ(got[0].creatorMaxHeightDiff(), c.diff);
        } else {
            EXPECT_EQ(got.size(), 1u);
        }
        bloc.close();
    }
}

TEST(CreatorModuleDragBloc, SizeAndDiffEventsKeepTheOtherValueAndEqualStatesAreNotRepeated)
{
    CreatorModuleDragBloc bloc;
    std::vector<CreatorModuleDragState> got;
    auto sub = bloc.listen([&](const CreatorModuleDragState &s) { got.push_back(s); });
    // Six events give four states, since the second 1200 by 900 and the second at(10) change
    // nothing.
    bloc.add(CreatorModuleDragCreatorMaxHeightDiffUpdated(260));
    bloc.add(CreatorModuleDragWindowSizeUpdated(QSizeF(1200, 900)));
    bloc.add(CreatorModuleDragWindowSizeUpdated(QSizeF(1200, 900)));
    bloc.add(CreatorModuleDragDetailsUpdated(at(10)));
    bloc.add(CreatorModuleDragDetailsUpdated(at(10)));
    bloc.add(CreatorModuleDragDetailsUpdated(at(11)));
    ASSERT_TRUE(waitUntil([&] { return got.size() >= 4; }, 2s));
    // The wait above ends at the fourth state; the extra time lets a surplus fifth one show up
    // before the exact count.
    spin(20ms);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], CreatorModuleDragState::updateMainWindowSize(QSizeF(800, 600), 260));
    EXPECT_EQ(got[1], CreatorModuleDragState::updateMainWindowSize(QSizeF(1200, 900), 260));
    EXPECT_EQ(got[2], CreatorModuleDragState::updatedDetails(at(10), QSizeF(1200, 900), 260));
    EXPECT_EQ(got[3], CreatorModuleDragState::updatedDetails(at(11), QSizeF(1200, 900), 260));
    // The same values in another state kind are another state.
    EXPECT_NE(CreatorModuleDragState::initial(), CreatorModuleDragState::updateMainWindowSize(QSizeF(800, 600), 320));
    bloc.close();
}

TEST(CreatorGridSizeCubit, EveryEmissionReachesListenersAndKeepsTheOtherFields)
{
    CreatorGridSizeCubit cubit;
    EXPECT_EQ(cubit.state().show, false);
    EXPECT_EQ(cubit.state().childHeight, 0);
    EXPECT_EQ(cubit.state().parentWidth, 0);
    std::vector<CreatorGridSizeState> got;
    auto sub = cubit.listen([&](const CreatorGridSizeState &s) { got.push_back(s); });

    const CreatorGridSizeCubit::Sizes sizes{
        .childHeight = 900, .childWidth = 1500, .computedNonGridHeight = 154, .parentHeight = 400, .parentWidth = 1190};
    cubit.show();
    cubit.update(sizes);
    cubit.update(sizes);  // the same sizes again still reach the bars
    cubit.hide();
    ASSERT_TRUE(waitUntil([&] { return got.size() == 4; }, 2s));
    EXPECT_TRUE(got[0].show);
    EXPECT_EQ(got[0].childHeight, 0);
    EXPECT_TRUE(got[1].show);
    EXPECT_EQ(got[1].childHeight, 900);
    EXPECT_EQ(got[1].childWidth, 1500);
    EXPECT_EQ(got[1].computedNonGridHeight, 154);
    EXPECT_EQ(got[1].parentHeight, 400);
    EXPECT_EQ(got[1].parentWidth, 1190);
    // The states differ although both come from the same sizes, so a listener is told of the
    // second update too.
    EXPECT_NE(got[2], got[1]);
    EXPECT_FALSE(got[3].show);
    EXPECT_EQ(got[3].childWidth, 1500);
    cubit.close();
}
