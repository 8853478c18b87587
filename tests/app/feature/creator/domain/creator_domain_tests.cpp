#include "fakes/fake_module_repository.h"
#include "feature/host/application/helper/host_creator/host_creator_helper.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

using testing_support::runTask;

namespace {
using Fake = std::shared_ptr<FakeModuleRepository>;

QList<Path> grid(const QList<ModuleCells> &columns)
{
    QList<Path> paths;
    for (int i = 0; i < columns.size(); ++i) {
        Path p;
        p.pathIndex = i;
        p.moduleRepositories = columns[i];
        paths << p;
    }
    return paths;
}

// The grid as ids per path, 0 for an empty cell.
QList<QList<int>> ids(const QList<Path> &paths)
{
    QList<QList<int>> out;
    for (const auto &p : paths) {
        QList<int> column;
        for (const auto &m : p.moduleRepositories)
            column << (m ? m->id() : 0);
        out << column;
    }
    return out;
}

QList<Path> place(QList<Path> paths, ModuleRepositoryPtr m, int row, int path, std::optional<int> fromRow = {},
                  std::optional<int> fromPath = {})
{
    HostCreatorHelper helper(nullptr);
    HostCreatorData d;
    d.paths = std::move(paths);
    return runTask(helper.processModulePlacementChanged(d, false, std::move(m), row, path, fromRow, fromPath)).paths;
}
}  // namespace

TEST(Placement, Drops)
{
    const Fake a = FakeModuleRepository::make(1, 1), b = FakeModuleRepository::make(2, 2), c = FakeModuleRepository::make(3, 3);
    // Empty cell in the last row: only that cell changes, a free row follows.
    EXPECT_EQ(ids(place(grid({{nullptr}, {nullptr}, {nullptr}}), a, 0, 1)), (QList<QList<int>>{{0, 0}, {1, 0}, {0, 0}}));
    EXPECT_TRUE(a->stateData().isLoadedInCreator);
    // Occupied cell of another path: the occupant moves down, the others get a gap.
    EXPECT_EQ(ids(place(grid({{b, nullptr}, {c, nullptr}}), a, 0, 1)), (QList<QList<int>>{{0, 2, 0}, {1, 3, 0}}));
    // Within one path onto another mono module: they swap, nothing grows.
    EXPECT_EQ(ids(place(grid({{a, b, nullptr}}), a, 1, 0, 0, 0)), (QList<QList<int>>{{2, 1, 0}}));
    // A stereo module on the last path: nothing changes.
    const Fake s = FakeModuleRepository::make(4, 4);
    s->m_stereo = true;
    EXPECT_EQ(ids(place(grid({{nullptr}, {nullptr}}), s, 0, 1)), (QList<QList<int>>{{0}, {0}}));
    EXPECT_EQ(ids(place(grid({{nullptr}, {nullptr}}), s, 0, 0)), (QList<QList<int>>{{4, 0}, {4, 0}}));
}

// A single-width dual-channel module counts as stereo but stands in one
// column: wherever it is placed or moved, no cell of another column changes
// for it.
TEST(Placement, ADualChannelModuleTouchesNoOtherColumn)
{
    const Fake d = FakeModuleRepository::make(1, 1), s = FakeModuleRepository::make(3, 3), m = FakeModuleRepository::make(5, 5);
    d->m_singleWidthDual = true;
    s->m_stereo = true;
    const auto beside = [&] { return grid({{d, nullptr}, {s, nullptr}, {s, nullptr}}); };
    struct Case {
        const char *name;
        std::function<QList<Path>()> run;
        QList<QList<int>> expected;
    };
    const QList<Case> cases{
        {"dropped on the last column", [&] { return place(grid({{nullptr}, {nullptr}}), d, 0, 1); }, {{0, 0}, {1, 0}}},
        {"dropped on an empty cell beside a stereo module",
         [&] { return place(grid({{nullptr, nullptr}, {s, nullptr}, {s, nullptr}}), d, 0, 0); },
         {{1, 0}, {3, 0}, {3, 0}}},
        {"moved down its own column", [&] { return place(beside(), d, 1, 0, 0, 0); }, {{0, 1, 0}, {3, 0, 0}, {3, 0, 0}}},
        {"moved into another column", [&] { return place(grid({{d, nullptr}, {s, nullptr}, {s, nullptr}, {nullptr, nullptr}}), d, 0, 3, 0, 0); },
         {{0, 0}, {3, 0}, {3, 0}, {1, 0}}},
        {"swapped with a mono module of its column", [&] { return place(grid({{d, m, nullptr}}), m, 0, 0, 1, 0); }, {{5, 1, 0}}},
        {"a mono module dropped onto it", [&] { return place(beside(), m, 0, 0); }, {{5, 1, 0}, {0, 3, 0}, {0, 3, 0}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ids(c.run()), c.expected) << c.name;
}

// The device takes a dual channel module's second channel from the cell in
// the same row of a later column: a cell moved onto an occupied one opens a
// row in every column, and the module's other cell goes back up beside it.
TEST(Placement, ADualChannelModuleKeepsBothCellsInOneRow)
{
    const Fake d = FakeModuleRepository::make(1, 4), m = FakeModuleRepository::make(3, 3);
    d->m_singleWidthDual = true;
    const auto moved = place(grid({{m, nullptr}, {d, nullptr}, {d, nullptr}}), d, 0, 0, 0, 1);
    EXPECT_EQ(ids(moved), (QList<QList<int>>{{1, 3, 0}, {0, 0, 0}, {1, 0, 0}}));
}

TEST(Placement, AlignStereoModules)
{
    const Fake s = FakeModuleRepository::make(4, 1);
    s->m_stereo = true;
    auto paths = grid({{s, nullptr, nullptr}, {nullptr, nullptr, s}});
    CreatorHelper().alignStereoModules(paths);
    EXPECT_EQ(ids(paths), (QList<QList<int>>{{0, 0, 4, 0, 0}, {0, 0, 4}}));
    // A dual-channel module stays in its row whatever the next column holds.
    const Fake d = FakeModuleRepository::make(1, 1);
    d->m_singleWidthDual = true;
    auto duals = grid({{d, nullptr, nullptr}, {nullptr, nullptr, d}});
    CreatorHelper().alignStereoModules(duals);
    EXPECT_EQ(ids(duals), (QList<QList<int>>{{1, 0, 0}, {0, 0, 1}}));
}

TEST(Removal, StereoAndSplit)
{
    HostCreatorHelper helper(nullptr);
    const Fake s = FakeModuleRepository::make(4, 1);
    s->m_stereo = true;
    s->updateStateData(s->stateData().copyWith({.isLoadedInCreator = true, .pathLabel = QStringLiteral("x")}));
    auto paths = grid({{s}, {s}});
    runTask(helper.processModuleRemoval(0, 1, paths));
    EXPECT_EQ(ids(paths), (QList<QList<int>>{{0}, {0}}));
    EXPECT_FALSE(s->stateData().isLoadedInCreator);
    EXPECT_EQ(s->stateData().pathLabel, QString());

    const Fake x = FakeModuleRepository::make(5, 2, {QStringLiteral("insert")});
    x->updateOrAddSplit({ModuleSplitPart::left, 0, 0, 0});
    x->updateOrAddSplit({ModuleSplitPart::right, 1, 1, 0});
    auto split = grid({{x}, {x}});
    runTask(helper.processModuleRemoval(0, 1, split));
    EXPECT_TRUE(x->stateData().isLoadedInCreator);
    EXPECT_EQ(x->stateData().splitParts, (QList<SplitPart>{{ModuleSplitPart::left, 0, 0, 0}}));
    EXPECT_EQ(ids(split), (QList<QList<int>>{{5}, {0}}));
}

TEST(CreatorHelper, UpdatePathsDetails)
{
    auto paths = grid({{nullptr}, {nullptr}, {nullptr}});
    paths[1].label = QStringLiteral("Path 1");
    EXPECT_TRUE(CreatorHelper().updatePathsDetails(paths));
    EXPECT_EQ(paths[0].label, QStringLiteral("Path 2"));
    EXPECT_EQ(paths[1].label, QStringLiteral("Path 1"));
    EXPECT_EQ(paths[2].label, QStringLiteral("Path 3"));
    EXPECT_EQ(paths[2].creatorPathIndex, 2);
}
