/*
 * Checks that the cubit mirrors the two path labels of a module's state data, from its
 * construction until it is closed.
 */
#include "feature/module/application/module_path_label_cubit.h"

#include "fakes/fake_module_repository.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using testing_support::spin;
using testing_support::waitUntil;

namespace {

TEST(ModulePathLabelCubit, WithoutARepositoryKeepsEmptyLabels)
{
    ModulePathLabelCubit cubit(nullptr);
    EXPECT_EQ(cubit.state().pathLabel, QString());
    EXPECT_EQ(cubit.state().secondSlotPathLabel, QString());
    cubit.close();
}

TEST(ModulePathLabelCubit, FollowsEveryStateDataPublished)
{
    auto module = FakeModuleRepository::make(1, 1);
    // Set before the cubit exists, so its first state must come from the current data and not from
    // the stream.
    module->updateStateData(module->stateData().copyWith({.pathLabel = QStringLiteral("Vocal")}));
    ModulePathLabelCubit cubit(module);
    EXPECT_EQ(cubit.state().pathLabel, QStringLiteral("Vocal"));
    QList<QString> seen;
    auto sub = cubit.listen([&](const ModulePathLabelState &s) { seen << s.pathLabel + "|" + s.secondSlotPathLabel; });
    module->updateStateData(module->stateData().copyWith({.secondSlotPathLabel = QStringLiteral("Bass")}));
    module->updateStateData(module->stateData());  // same labels: still a new state
    // The states may arrive on a later turn of the event loop, so the test waits for both.
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }, std::chrono::seconds(2)));
    EXPECT_EQ(seen, (QList<QString>{"Vocal|Bass", "Vocal|Bass"}));
    cubit.close();
    module->updateStateData(module->stateData());
    // Gives a state sent after close time to arrive, since its absence cannot be waited for.
    spin(std::chrono::milliseconds(20));
    EXPECT_EQ(seen.size(), 2);
}

}  // namespace
