// The merge of host data into the creator's columns, step by step, and as a
// whole over in-memory hosts.
#include "../support/creator_fixture.h"

#include "feature/creator/application/host_creator_data_synchronizer.h"
#include "feature/host/domain/path_list_extension.h"

using S = HostCreatorDataSynchronizer;

namespace {
const DeviceUrl kHost(QStringLiteral("10.0.0.1"), 50000);

// Columns from a picture: one string per column, cells by space, "-" empty,
// a number the index into `modules`.
QList<Path> columns(const QStringList &picture, const QList<ModuleRepositoryPtr> &modules, int hostPathIndex = -1)
{
    QList<Path> out;
    for (const auto &col : picture) {
        Path p;
        p.hostPathIndex = hostPathIndex;
        for (const auto &cell : col.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            p.moduleRepositories << (cell == QStringLiteral("-") ? nullptr : modules.at(cell.toInt()));
        out << p;
    }
    return out;
}

QStringList picture(const QList<Path> &paths, const QList<ModuleRepositoryPtr> &modules)
{
    QStringList out;
    for (const auto &p : paths) {
        QStringList cells;
        for (const auto &m : p.moduleRepositories)
            cells << (m ? QString::number(modules.indexOf(m)) : QStringLiteral("-"));
        out << cells.join(QLatin1Char(' '));
    }
    return out;
}

std::shared_ptr<MemoryModule> stereo(int id, int slot)
{
    return MemoryModule::make(id, slot, kHost, true);
}
std::shared_ptr<MemoryModule> mono(int id, int slot)
{
    return MemoryModule::make(id, slot, kHost, false);
}

// Index 0 a stereo module, 1 a mono one, 2 a single-width dual-channel one.
QList<ModuleRepositoryPtr> stereoMonoAndDual()
{
    const auto dual = stereo(3, 5);
    dual->m_singleWidthDual = true;
    return {stereo(1, 3), mono(2, 1), dual};
}

struct PictureCase {
    const char *what;
    QStringList before;
    QStringList after;
};
}  // namespace

TEST(CreatorMergeSteps, StereoModuleInTheLastColumnGetsAColumnForItsRightHalf)
{
    const QList<ModuleRepositoryPtr> m = stereoMonoAndDual();
    const QList<PictureCase> cases = {
        {"left half in the last column", {"1 -", "- 0"}, {"1 -", "- 0", "- 0"}},
        {"both halves placed", {"0 1", "0 -"}, {"0 1", "0 -"}},
        {"other half shown further left: no third copy", {"0 -", "- 1", "0 -"}, {"0 -", "- 1", "0 -"}},
        {"next column lacks the half: left alone", {"0 -", "- 1", "- -"}, {"0 -", "- 1", "- -"}},
        {"mono modules only", {"1 -", "- 1"}, {"1 -", "- 1"}},
        {"a dual-channel module in the last column keeps to it", {"1 -", "- 2"}, {"1 -", "- 2"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QList<Path> paths = columns(c.before, m);
        S::_checkStereoModsHaveOtherPartsLoaded(paths);
        EXPECT_EQ(picture(paths, m), c.after);
        EXPECT_EQ(paths.last().hostPathIndex, -1);
    }
}

TEST(CreatorMergeSteps, EmptyColumnsGetOneCellAndAUsedBottomRowGrowsEveryColumn)
{
    const QList<ModuleRepositoryPtr> m = {mono(1, 1), mono(2, 2)};
    struct Case {
        const char *what;
        QStringList before;
        QStringList after;
    };
    const QList<Case> cases = {
        {"no cells anywhere", {"", ""}, {"-", "-"}},
        {"bottom row used in one column", {"- 0", "1 -", "-"}, {"- 0 -", "1 - -", "- - -"}},
        {"bottom row free", {"0 -", "- -"}, {"0 -", "- -"}},
        {"one full column of one cell", {"0"}, {"0 -"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QList<Path> paths = columns(c.before, m);
        S::_initializeEmptyPaths(paths);
        S::_addPaddingSlotToFullPaths(paths);
        S::_normalizePaths(paths);
        EXPECT_EQ(picture(paths, m), c.after);
    }
    QList<Path> none;
    S::_initializeEmptyPaths(none);
    EXPECT_TRUE(none.isEmpty());
}

TEST(CreatorMergeSteps, DuplicatesCollapseForHostPathsOnly)
{
    const QList<ModuleRepositoryPtr> m = {mono(1, 1), mono(2, 2)};
    auto path = [&](int host, QString input, QString label, std::optional<Bus> bus, int module) {
        Path p;
        p.hostPathIndex = host;
        p.input = std::move(input);
        p.label = std::move(label);
        p.bus = bus;
        p.moduleRepositories = {m[module]};
        return p;
    };
    const QList<Path> paths = {
        path(0, "1", "Vox", std::nullopt, 0),  path(0, "1", "Vox", std::nullopt, 1),  // same host path: dropped
        path(0, "1", "Vox", Bus(2, 5), 1),  // another output bus: kept
        path(1, "1", "Vox", std::nullopt, 1),  // another host: kept
        path(-1, "", "Keys", std::nullopt, 0), path(-1, "", "Keys", std::nullopt, 1),  // free paths keep their modules
    };
    const QList<Path> kept = S::_dropDuplicates(paths);
    ASSERT_EQ(kept.size(), 5);
    EXPECT_EQ(kept[1].bus, std::optional<Bus>(Bus(2, 5)));
    EXPECT_EQ(kept[3].moduleRepositories, ModuleCells{m[0]});
    EXPECT_EQ(kept[4].moduleRepositories, ModuleCells{m[1]});
}

TEST(CreatorMergeSteps, SplitPartsTakeTheColumnTheyAreShownIn)
{
    auto module = MemoryModule::make(9, 2, kHost, false, {"insert", "out"});
    auto state = module->stateData();
    state.splitParts = {SplitPart(ModuleSplitPart::left, 5, 3, 1), SplitPart(ModuleSplitPart::right, 6, -1, 0)};
    module->updateStateData(state);
    QList<Path> paths = columns({"- -", "- 0", "0 -"}, {module});
    paths[1].pathIndex = 3;  // matched by host path and row
    paths[2].pathIndex = -1;  // by column 2 and row 0: no such part
    S::_synchronizeModuleSplitParts(paths);
    const auto parts = module->stateData().splitParts;
    EXPECT_EQ(parts[0].creatorIndex, 1);
    EXPECT_EQ(parts[1].creatorIndex, 6);
    // Every host's merge passes over every column: parts already at theirs
    // leave their module's listeners alone.
    const int updates = module->stateUpdates;
    S::_synchronizeModuleSplitParts(paths);
    EXPECT_EQ(module->stateUpdates, updates);
    EXPECT_EQ(module->stateData().splitParts, parts);
}

class CreatorMergeTest : public CreatorTest {};

TEST_F(CreatorMergeTest, DigitalHostOutputsFollowTheLastModuleAfterADrop)
{
    MemoryHostConfig cfg;
    cfg.guid = GUID({0}, {1}, {2, 1});
    cfg.inputs = 16;
    auto host = addHost(1, cfg);
    ASSERT_TRUE(host->isDigitalHost());
    auto slot8 = MemoryModule::make(1, 8, hostUrl(1));
    auto stereo3 = MemoryModule::make(2, 3, hostUrl(1), true);
    auto dual = MemoryModule::make(3, 4, hostUrl(1));
    dual->m_singleWidthDual = true;
    for (const auto &m : {slot8, stereo3, dual})
        m->updateStateData(m->stateData().copyWith({.secondSlotPathLabel = QStringLiteral("R"), .hostIndex = 0}));
    auto column = [](QString label, ModuleRepositoryPtr m, QString output) {
        Path p;
        p.hostPathIndex = 0;
        p.label = std::move(label);
        p.output = std::move(output);
        p.moduleRepositories = {nullptr, std::move(m)};
        return p;
    };
    QList<Path> paths = {column("L", slot8, "1"), column("R", stereo3, "2"), column("L", stereo3, "3"), column("R", dual, "5"),
                         column("X", nullptr, "7")};
    S(*manager)._updateOutputPort(paths, slot8);
    QStringList outputs;
    for (const auto &p : paths)
        outputs << p.output;
    EXPECT_EQ(outputs, (QStringList{"B", "4", "3", "5", "7"}));

    // A module of another host, or a host that is not digital: unchanged.
    QList<Path> again = {column("L", slot8, "1")};
    slot8->updateStateData(slot8->stateData().copyWith({.hostIndex = 1}));
    S(*manager)._updateOutputPort(again, slot8);
    EXPECT_EQ(again[0].output, QStringLiteral("1"));
}

// A stereo module's column moves beside the column of its other half; a
// dual-channel module's columns stand where they are.
TEST_F(CreatorMergeTest, OnlyATwoColumnModuleDrawsItsOtherColumnBesideIt)
{
    const QList<ModuleRepositoryPtr> m = stereoMonoAndDual();
    const QList<PictureCase> cases = {
        {"stereo halves apart", {"0 -", "1 -", "0 -"}, {"0 -", "0 -", "1 -"}},
        {"dual-channel module in two columns apart", {"2 -", "1 -", "2 -"}, {"2 -", "1 -", "2 -"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QList<Path> paths = columns(c.before, m);
        S(*manager)._alignStereoModulePaths(paths);
        EXPECT_EQ(picture(paths, m), c.after);
    }
}

// Host paths of one host holding the two halves of a stereo module stand in
// host path order: the left half moves left of the right one, unless a pair
// below the first row reaches into the right half's column.
TEST_F(CreatorMergeTest, TheLeftHalfsHostPathMovesLeftOfTheRightHalf)
{
    QList<ModuleRepositoryPtr> m = stereoMonoAndDual();
    m << stereo(4, 7);
    struct Case {
        const char *what;
        QStringList before;
        QList<int> hostPaths;  // -1: a free column
        QStringList after;
        QList<int> hostPathsAfter;
    };
    const QList<Case> cases = {
        {"left half shown last", {"0 -", "1 -", "0 -"}, {1, 2, 0}, {"0 -", "0 -", "1 -"}, {0, 1, 2}},
        {"a pair reaches into the right half's column", {"- 3", "0 3", "1 -", "0 -"}, {-1, 1, 2, 0}, {"- 3", "0 3", "0 -", "1 -"}, {-1, 1, 0, 2}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QList<Path> paths = columns(c.before, m);
        for (int i = 0; i < paths.size(); ++i) {
            paths[i].pathIndex = c.hostPaths[i];
            paths[i].hostPathIndex = c.hostPaths[i] == -1 ? -1 : 0;
        }
        S(*manager)._alignStereoModulePaths(paths);
        EXPECT_EQ(picture(paths, m), c.after);
        QList<int> order;
        for (const auto &p : paths)
            order << p.pathIndex;
        EXPECT_EQ(order, c.hostPathsAfter);
    }
}

// The free column the merge gave a host path's two-column module for its
// right half lets that half go once the path holds the module no more or the
// module stands in one column; other modules in it stay.
TEST_F(CreatorMergeTest, ARightHalfLeavesTheFreeColumnBesideItsLeftHalf)
{
    auto s = MemoryModule::make(7, 3, hostUrl(1), true);
    auto m = MemoryModule::make(8, 1, hostUrl(1));
    auto other = MemoryModule::make(9, 5, hostUrl(1));
    MemoryHostConfig cfg;
    cfg.modules = {s, m, other};
    auto host = addHost(1, cfg);
    const QList<ModuleRepositoryPtr> modules = {s, m, other};
    struct Case {
        const char *what;
        ModuleCells hostPath;  // what the host path holds now
        bool linked;
        QString freeColumn;
        QStringList after;
    };
    const QList<Case> cases = {
        {"the path holds it no more", {m, nullptr}, true, "0 -", {"1 -"}},
        {"unlinked", {s, nullptr}, false, "0 -", {"0 -"}},
        {"still two columns wide", {s, nullptr}, true, "0 -", {"0 -", "0 -"}},
        {"another module in the free column stays", {m, nullptr}, true, "0 2", {"1 -", "- 2"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        s->m_stereo = c.linked;
        HostCreatorData data = host->hostCreatorData();
        Path shown = data.paths[0];
        shown.creatorPathIndex = 0;
        shown.moduleRepositories = {s, nullptr};
        data.paths[0].creatorPathIndex = 0;
        data.paths[0].moduleRepositories = c.hostPath;
        testing_support::runTask(host->updateCreatorData(data));
        QList<Path> paths = QList<Path>{shown} + columns({c.freeColumn}, modules);
        S(*manager)._syncHostPaths(paths, *host);
        EXPECT_EQ(picture(paths, modules), c.after);
    }
}

TEST_F(CreatorMergeTest, ReorderPutsFreePathsFirstAndTellsTheHostsTheirColumns)
{
    auto a = addHost(1);
    auto b = addHost(2);
    auto column = [](int host, int pathIndex, QString label) {
        Path p;
        p.hostPathIndex = host;
        p.pathIndex = pathIndex;
        p.label = std::move(label);
        p.moduleRepositories = {nullptr};
        return p;
    };
    QList<Path> paths = {column(1, 2, "b2"), column(0, 5, "a5"), column(-1, -1, "free"), column(0, 1, "a1")};
    S(*manager)._reorderPaths(paths);
    QStringList order;
    for (int i = 0; i < paths.size(); ++i) {
        order << paths[i].label;
        EXPECT_EQ(paths[i].creatorPathIndex, i);
    }
    EXPECT_EQ(order, (QStringList{"free", "a1", "a5", "b2"}));
    EXPECT_EQ(a->hostCreatorData().paths[1].creatorPathIndex, 1);
    EXPECT_EQ(a->hostCreatorData().paths[5].creatorPathIndex, 2);
    EXPECT_EQ(b->hostCreatorData().paths[2].creatorPathIndex, 3);
}

// With or without the present modules' own set (which the merge passes so
// that most modules are known without comparing addresses): a module whose
// address the hosts no longer have goes, one the host has again under a new
// object (its slot reconnected) stays.
TEST_F(CreatorMergeTest, AModuleTheHostNoLongerHasLeavesTheCreatorAndTheHost)
{
    auto gone = MemoryModule::make(4, 2, hostUrl(1));
    auto kept = MemoryModule::make(5, 3, hostUrl(1));
    auto reconnected = MemoryModule::make(6, 4, hostUrl(1));
    auto before = MemoryModule::make(6, 4, hostUrl(1));  // the same slot's earlier object
    MemoryHostConfig cfg;
    cfg.modules = {kept, reconnected};
    auto host = addHost(1, cfg);
    for (const bool withSet : {false, true}) {
        SCOPED_TRACE(withSet ? "with the set" : "addresses only");
        HostCreatorData data = host->hostCreatorData();
        data.paths[1].moduleRepositories = {gone, kept, before};
        data.paths[1].creatorPathIndex = 0;
        testing_support::runTask(host->updateCreatorData(data));
        QList<Path> paths = {host->hostCreatorData().paths[1]};
        const QList<ModuleRepositoryPtr> modules = HostRepositoryExtension::moduleRepositories(manager->hosts());
        const QList<DeviceUrl> present = ModuleRepositoryListExtension::deviceUrls(modules);
        QSet<const ModuleRepository *> set;
        if (withSet)
            for (const auto &m : modules)
                set.insert(m.get());
        testing_support::runTask(S::_cleanupModuleRepositories(paths, *host, present, set, HostCreatorDataInvoker::others));
        EXPECT_EQ(paths[0].moduleRepositories, (ModuleCells{nullptr, kept, before}));
        EXPECT_EQ(host->hostCreatorData().paths[1].moduleRepositories, (ModuleCells{nullptr, kept, before}));
    }
}

TEST_F(CreatorMergeTest, AMergeOfEveryHostReadsEachHostsModulesAsOftenWhateverTheHostCount)
{
    // Reads per host in one merge of every host, with each host's module
    // placed in the creator.
    auto readsPerHost = [&](int hostCount) {
        for (int n = static_cast<int>(manager->hosts().size()) + 1; n <= hostCount; ++n) {
            MemoryHostConfig cfg;
            cfg.modules = {MemoryModule::make(100 + n, 1, hostUrl(n))};
            auto host = addHost(n, cfg);
            HostCreatorData data = host->hostCreatorData();
            data.paths[0].moduleRepositories = {cfg.modules.first()};
            testing_support::runTask(host->updateCreatorData(data));
        }
        QList<Path> paths;
        QList<int> indexes;
        for (const auto &h : manager->hosts()) {
            paths << h->hostCreatorData().paths[0];
            indexes << h->index();
        }
        for (const auto &h : farm.made)
            h->moduleListReads = 0;
        S synchronizer(*manager);
        const QList<Path> merged = testing_support::runTask(synchronizer.synchronize(
            paths, indexes, HostCreatorDataInvoker::others, false, nullptr, {}, false, {}, {}));
        // Every placed module stays in the creator.
        QSet<int> placed;
        for (const auto &m : PathListExtension::moduleRepositories(merged))
            placed.insert(m->id());
        EXPECT_EQ(placed.size(), hostCount);
        int most = 0;
        for (const auto &h : farm.made)
            most = std::max(most, h->moduleListReads);
        return most;
    };
    const int few = readsPerHost(2);
    EXPECT_GT(few, 0);
    EXPECT_EQ(readsPerHost(8), few);
}

TEST_F(CreatorMergeTest, ASplitModuleRemovedFromTheCreatorBecomesStereoAgain)
{
    auto module = MemoryModule::make(6, 3, hostUrl(1), true);
    MemoryHostConfig cfg;
    cfg.modules = {module};
    auto host = addHost(1, cfg);
    testing_support::runTask(module->setIsStereo(false, true, false));
    ASSERT_EQ(host->moduleRepositories().size(), 2);
    ASSERT_TRUE(ModuleRepositoryExtension::isUnlinked(*module));
    makeBloc();
    // The creator shows neither half: the next merge joins it again.
    bloc->add(CreatorHostCreatorDataUpdated({0}, false, HostCreatorDataInvoker::others));
    settle();
    EXPECT_TRUE(module->isStereo());
    EXPECT_FALSE(module->stateData().isSecondSlotLoadedInCreator);
    EXPECT_EQ(host->moduleRepositories().size(), 1);
}

TEST_F(CreatorMergeTest, AHostPathWithModulesIsShownAndAHiddenEmptyOneLeaves)
{
    auto module = MemoryModule::make(7, 1, hostUrl(1));
    MemoryHostConfig cfg;
    cfg.modules = {module};
    auto host = addHost(1, cfg);
    HostCreatorData data = host->hostCreatorData();
    data.paths[2].moduleRepositories = {module};
    testing_support::runTask(host->updateCreatorData(data, HostCreatorDataInvoker::others, false));

    // Column 0 is a stale empty copy of host path 4; column 1 is free.
    Path stale = host->hostCreatorData().paths[4];
    Path free;
    free.label = QStringLiteral("F");
    free.moduleRepositories = {nullptr};
    QList<Path> paths = {stale, free};
    S(*manager)._syncHostPaths(paths, *host);
    ASSERT_EQ(paths.size(), 2);
    EXPECT_EQ(paths[0].label, QStringLiteral("F"));
    EXPECT_EQ(paths[1].moduleRepositories, ModuleCells{module});
    // Appended while the stale column was still there; the merge renumbers later.
    EXPECT_EQ(paths[1].creatorPathIndex, 2);
    // The host learns where its path is shown, without telling anyone.
    EXPECT_EQ(host->hostCreatorData().paths[2].creatorPathIndex, 2);
}

TEST_F(CreatorMergeTest, AHostJoiningIsMergedAloneSortedAndFreePathsLeave)
{
    addHost(1);
    addHost(2);
    makeBloc();
    bloc->add(CreatorEmptyPathAdded());
    settle();
    ASSERT_EQ(data().paths.size(), 1);
    recorder->texts.clear();
    addHost(3);
    const QStringList merges = recorder->texts.filter(QStringLiteral("CreatorHostCreatorDataUpdated("));
    ASSERT_FALSE(merges.isEmpty());
    EXPECT_TRUE(merges[0].contains(QStringLiteral("hostIndexes: [2], reorder: true"))) << merges[0].toStdString();
    // The hosts that were there already are not merged again.
    for (const auto &m : merges)
        EXPECT_TRUE(m.contains(QStringLiteral("hostIndexes: [2]"))) << m.toStdString();
    EXPECT_TRUE(data().paths.isEmpty());
    EXPECT_EQ(data().hosts.size(), 3);
}

namespace {
// Host n with a module in slot 1 and, on odd n, another in slot 3.
MemoryHostConfig routedHost(int n, const DeviceUrl &url)
{
    MemoryHostConfig cfg;
    cfg.modules = {MemoryModule::make(10 + n, 1, url)};
    if (n % 2)
        cfg.modules << MemoryModule::make(20 + n, 3, url);
    return cfg;
}
}  // namespace

// Merging only the hosts that joined gives the columns a sorting merge of
// every host gives: after each change of the host list, such a merge
// changes nothing.
TEST_F(CreatorMergeTest, MergesOfWhatChangedLeaveTheColumnsAsAMergeOfEveryHost)
{
    QList<std::shared_ptr<MemoryHost>> hosts;
    for (int n = 1; n <= 3; ++n)
        hosts << addHost(n, routedHost(n, hostUrl(n)));
    makeBloc();
    const auto show = [&](const std::shared_ptr<MemoryHost> &host, int path, int module) {
        HostCreatorData d = host->hostCreatorData();
        d.paths[path].moduleRepositories = {host->moduleRepositories().at(module)};
        testing_support::runTask(host->updateCreatorData(d, HostCreatorDataInvoker::others, true));
        settle();
    };
    const auto everyHostChangesNothing = [&](const char *what) {
        SCOPED_TRACE(what);
        const QString before = grid(data().paths);
        QList<int> all;
        for (int i = 0; i < manager->hosts().size(); ++i)
            all << i;
        bloc->add(CreatorHostCreatorDataUpdated(all, true, HostCreatorDataInvoker::others));
        settle();
        EXPECT_EQ(grid(data().paths).toStdString(), before.toStdString());
        for (int i = 0; i < data().paths.size(); ++i)
            EXPECT_EQ(data().paths[i].creatorPathIndex, i);
    };
    for (const auto &h : hosts) {
        show(h, 2, 0);
        if (h->moduleRepositories().size() > 1)
            show(h, 4, 1);
    }
    ASSERT_EQ(grid(data().paths).toStdString(), "11.1 - | 21.3 - | 12.1 - | 13.1 - | 23.3 -");

    auto fourth = addHost(4, routedHost(4, hostUrl(4)));
    settle();
    show(fourth, 1, 0);
    everyHostChangesNothing("a host joined");

    manager->removeHost(hosts[1]->address(), hosts[1]->port());
    ASSERT_TRUE(testing_support::waitUntil([&] { return data().hosts.size() == 3; }, 5s));
    settle();
    EXPECT_FALSE(grid(data().paths).contains(QStringLiteral("12.")));
    everyHostChangesNothing("a host in the middle left");

    manager->removeHost(fourth->address(), fourth->port());
    ASSERT_TRUE(testing_support::waitUntil([&] { return data().hosts.size() == 2; }, 5s));
    settle();
    everyHostChangesNothing("the last host left");
}

// Hosts that publish in one turn are merged in one pass over all of them.
TEST_F(CreatorMergeTest, PublicationsOfOneTurnAreMergedInOnePass)
{
    QList<std::shared_ptr<MemoryHost>> hosts;
    for (int n = 1; n <= 3; ++n)
        hosts << addHost(n, routedHost(n, hostUrl(n)));
    makeBloc();
    for (const auto &h : hosts) {
        HostCreatorData d = h->hostCreatorData();
        d.paths[0].moduleRepositories = {h->moduleRepositories().at(0)};
        testing_support::runTask(h->updateCreatorData(d, HostCreatorDataInvoker::others, false));
    }
    settle();
    recorder->texts.clear();
    // Editor data from the first and last, a module list from the middle one.
    hosts[0]->hostCreatorDataStream().add(hosts[0]->hostCreatorData());
    hosts[1]->moduleRepositoriesStreamUpdateTriggered();
    hosts[2]->hostCreatorDataStream().add(hosts[2]->hostCreatorData());
    settle();
    EXPECT_EQ(recorder->texts.filter(QStringLiteral("CreatorHostCreatorDataUpdated(")).size(), 1);
    EXPECT_EQ(grid(data().paths).toStdString(), "11.1 - | 12.1 - | 13.1 -");
}
