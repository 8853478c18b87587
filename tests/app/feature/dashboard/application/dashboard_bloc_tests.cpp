/*
 * Checks how the dashboard bloc turns the labelled paths of hosts, together with a stored title
 * order, into columns, and when it translates a host's routing again. Tests feed it by sending
 * paths straight through the host manager or by connecting scripted hosts, then wait on the
 * state's sequence number and on idle handlers before they compare titles, columns and store
 * writes. The bloc and the fixture share one in-memory store, so a test can see both what was read
 * and what was written. A test has to call make() before it publishes, and has to set the host
 * script before it connects a host.
 */
#include "core/log/log_capture.h"
#include "fakes/fake_module_repository.h"
#include "feature/dashboard/application/dashboard_bloc.h"
#include "feature/dashboard/application/dashboard_host_creator_data_cache_helper.h"
#include "feature/dashboard/application/dashboard_path_label_helper.h"
#include "scripted_host_manager.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <array>

using namespace std::chrono_literals;
using testing_support::spin;
using testing_support::waitUntil;

namespace {

// Keeps the title order in memory and logs each write. A test that assigns `stored` directly
// leaves `writes` untouched, so `writes` holds just what came in through setChainOrderData.
class MemoryChainRepository : public ChainRepository {
public:
    QStringList stored;
    QList<QStringList> writes;
    // A copy: QCoro 0.8 moves from an lvalue given to co_return.
    QCoro::Task<QStringList> getChainOrderData() override { co_return QStringList(stored); }
    // Finishes without suspending, so the new order and its log entry appear together, and a test
    // that sees the entry can also rely on `stored`.
    QCoro::Task<void> setChainOrderData(QStringList titles) override
    {
        stored = titles;
        writes << titles;
        co_return;
    }
};

ModuleRepositoryPtr module(int id, int slot = 1)
{
    return FakeModuleRepository::make(id, slot);
}

// The cells are positional and may hold nullptr for an empty place; several tests depend on such
// gaps reaching the bloc as given.
Path path(int host, int index, const QString &label, ModuleCells cells)
{
    Path p;
    p.hostPathIndex = host;
    p.pathIndex = index;
    p.label = label;
    p.moduleRepositories = std::move(cells);
    return p;
}

// Reduces columns to their labels in order. Repeated labels are kept, so two columns under one
// title show up as two entries.
QStringList labelsOf(const QList<Path> &paths)
{
    QStringList out;
    for (const auto &p : paths)
        out << p.label;
    return out;
}

class DashboardBlocTest : public ::testing::Test {
protected:
    // Closes the bloc while the manager and the store are still alive, then runs the event loop
    // briefly so that work already queued can finish before the members are destroyed. A test that
    // fails before make() has no bloc, hence the check.
    void TearDown() override
    {
        if (bloc)
            bloc->close();
        spin(5ms);
    }
    // Fills the store before the bloc is built, so that the order is already there whenever the
    // bloc first reads it.
    DashboardBloc &make(QStringList stored = {})
    {
        repo->stored = stored;
        bloc = std::make_unique<DashboardBloc>(*hosts.manager, repo);
        return *bloc;
    }
    // Sends paths as the creator does and waits for the state that follows.
    void publish(const QList<Path> &paths)
    {
        // The sequence is read before sending; read afterwards, it could already include the new
        // state and the wait would run out. The ASSERT leaves only this helper, so after a timeout
        // the calling test still goes on to its own checks.
        const auto before = bloc->state().sequence;
        hosts.manager->updateCreatorPaths(paths);
        ASSERT_TRUE(waitUntil([&] { return bloc->state().sequence > before && !bloc->runningHandlers(); }, 2s));
        spin(5ms);
    }

    // Declared before the bloc because the bloc is built on a reference to its manager. Members
    // are destroyed in reverse order, so the bloc goes first.
    ScriptedHostManager hosts;
    std::shared_ptr<MemoryChainRepository> repo = std::make_shared<MemoryChainRepository>();
    std::unique_ptr<DashboardBloc> bloc;
    LogCapture log;
};

}  // namespace

TEST(DashboardPathLabelHelper, PairedPathIndex)
{
    // Each row is index, length, expected pair. With length 16 the pair lies 8 away: 3 gives 11
    // and 12 gives 4. The odd length 7 and length 0 give the index back, and -1 with length 4
    // gives 1, so out-of-range input has a fixed result too. Pairs are not unique: with length 12,
    // both 7 and 9 give 1.
    const std::tuple<int, int, int> cases[] = {
        {3, 16, 11}, {12, 16, 4}, {2, 7, 2},  {5, 12, 11}, {0, 0, 0},  {4, 12, 10},
        {6, 12, 0},  {7, 12, 1},  {9, 12, 1}, {0, 16, 8},  {-1, 4, 1},
    };
    for (const auto &[j, n, expected] : cases)
        EXPECT_EQ(DashboardPathLabelHelper::_pairedPathIndex(j, n), expected) << j << ", " << n;
}

// The comparison looks at labels alone. Having no earlier data counts as a difference, as does a
// different number of paths, while a path that merely gains a module does not.
TEST(DashboardPathLabelHelper, LabelDifferences)
{
    HostCreatorData a;
    a.paths = {path(0, 0, QStringLiteral("A"), {}), path(0, 1, QStringLiteral("B"), {})};
    HostCreatorData sameLabels = a;
    sameLabels.paths[1].moduleRepositories = {module(1)};
    HostCreatorData renamed = a;
    renamed.paths[1].label = QStringLiteral("C");
    HostCreatorData shorter = a;
    shorter.paths.removeLast();
    EXPECT_TRUE(DashboardPathLabelComparisonHelper::hasLabelDifferences(a, std::nullopt));
    EXPECT_FALSE(DashboardPathLabelComparisonHelper::hasLabelDifferences(sameLabels, a));
    EXPECT_TRUE(DashboardPathLabelComparisonHelper::hasLabelDifferences(renamed, a));
    EXPECT_TRUE(DashboardPathLabelComparisonHelper::hasLabelDifferences(shorter, a));
}

TEST_F(DashboardBlocTest, ColumnsAreLabelledPathsWithModulesGroupedInStoredOrder)
{
    make({QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("Z")});
    const auto m1 = module(1), m2 = module(2, 2), m3 = module(3, 3), m4 = module(4, 4);
    // Each path tests one rule. "Empty" has a label but no module, and the fifth has a module but
    // no label, so neither becomes a column. "A" exists on two hosts and gives one title with two
    // columns. "C" is not in the stored order and therefore follows the stored titles.
    publish({
        path(0, 0, QStringLiteral("A"), {nullptr, m1}),
        path(0, 1, QStringLiteral("C"), {m2}),
        path(0, 2, QStringLiteral("B"), {m3, nullptr}),
        path(0, 3, QStringLiteral("Empty"), {nullptr}),
        path(0, 4, QString(), {m4}),
        path(1, 0, QStringLiteral("A"), {m4}),
    });
    const auto &s = bloc->state();
    EXPECT_EQ(s.titles, (QStringList{QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("C")}));
    ASSERT_EQ(labelsOf(s.orderedPaths), (QStringList{QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("C")}));
    // Empty cells close up; the two "A" columns stand in path order.
    EXPECT_EQ(s.orderedPaths[0].moduleRepositories, ModuleCells{m3});
    EXPECT_EQ(s.orderedPaths[1].moduleRepositories, ModuleCells{m1});
    // The second "A" column is the one from host 1, which shows that host 0's path comes first
    // within the title.
    EXPECT_EQ(s.orderedPaths[2].hostPathIndex, 1);
    // Z is not shown and stays in the store, which is not written here.
    EXPECT_EQ(repo->stored, (QStringList{QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("Z")}));
    EXPECT_TRUE(repo->writes.size() <= 1);  // only the start's stored titles
}

TEST_F(DashboardBlocTest, NoHostsGiveNoColumnsWhateverIsStored)
{
    make({QStringLiteral("B"), QStringLiteral("A")});
    // Nothing is published here, so the test waits for the states the bloc emits on its own at
    // start. Without this wait the empty lists could be checked before the stored titles had any
    // chance to appear.
    ASSERT_TRUE(waitUntil([&] { return bloc->state().sequence >= 2 && !bloc->runningHandlers(); }, 2s));
    spin(10ms);
    EXPECT_TRUE(bloc->state().titles.isEmpty());
    EXPECT_TRUE(bloc->state().orderedPaths.isEmpty());
    EXPECT_EQ(repo->stored, (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
}

TEST_F(DashboardBlocTest, EveryEmissionReachesListenersEvenWithEqualContent)
{
    make();
    const auto m1 = module(1);
    publish({path(0, 0, QStringLiteral("A"), {m1})});
    std::vector<DashboardBlocState> got;
    // Listening starts after the first publication, so `got` counts just the two repeats. Exactly
    // 2 also means that subscribing does not deliver the current state.
    auto sub = bloc->listen([&](const DashboardBlocState &s) { got.push_back(s); });
    publish({path(0, 0, QStringLiteral("A"), {m1})});
    publish({path(0, 0, QStringLiteral("A"), {m1})});
    EXPECT_EQ(got.size(), 2u);
}

TEST_F(DashboardBlocTest, ResetToCreatorOrderingSortsByHostThenPath)
{
    make();
    // With nothing stored, titles follow the order in which the paths are sent, here P, Q, R, even
    // though P belongs to the higher host.
    publish({path(1, 2, QStringLiteral("P"), {module(1)}), path(0, 5, QStringLiteral("Q"), {module(2)}),
             path(0, 1, QStringLiteral("R"), {module(3)})});
    EXPECT_EQ(bloc->state().titles, (QStringList{QStringLiteral("P"), QStringLiteral("Q"), QStringLiteral("R")}));
    // The reset sorts by host index, then path index: R is (0, 1), Q is (0, 5) and P is (1, 2).
    bloc->add(DashboardBlocReordered());
    ASSERT_TRUE(waitUntil([&] { return bloc->state().titles.first() == QStringLiteral("R"); }, 2s));
    EXPECT_EQ(bloc->state().titles, (QStringList{QStringLiteral("R"), QStringLiteral("Q"), QStringLiteral("P")}));
    EXPECT_EQ(labelsOf(bloc->state().orderedPaths), (QStringList{QStringLiteral("R"), QStringLiteral("Q"), QStringLiteral("P")}));
    // Waits separately for the store, because the state may show the new order before the write
    // has happened.
    ASSERT_TRUE(waitUntil([&] { return !repo->writes.isEmpty() && repo->writes.last() == bloc->state().titles; }, 2s));
}

TEST_F(DashboardBlocTest, MovingATitleStoresTheNewOrderAndABadIndexChangesNothing)
{
    make();
    publish({path(0, 0, QStringLiteral("T0"), {module(1)}), path(0, 1, QStringLiteral("T1"), {module(2)}),
             path(0, 2, QStringLiteral("T2"), {module(3)})});
    // The count is taken after publishing, so a write made up to this point does not disturb the
    // check for exactly one more.
    const auto writesBefore = repo->writes.size();
    // The first argument is where the title lands and the second where it is taken from. Taking T0
    // from 0 and putting it at 2 gives T1, T2, T0; the reverse reading would give T2, T0, T1.
    bloc->add(DashboardBlocUpdateOrder(2, 0));
    ASSERT_TRUE(waitUntil([&] { return bloc->state().titles.first() == QStringLiteral("T1"); }, 2s));
    const QStringList moved{QStringLiteral("T1"), QStringLiteral("T2"), QStringLiteral("T0")};
    EXPECT_EQ(bloc->state().titles, moved);
    EXPECT_EQ(labelsOf(bloc->state().orderedPaths), moved);
    ASSERT_TRUE(waitUntil([&] { return repo->writes.size() == writesBefore + 1; }, 2s));
    EXPECT_EQ(repo->writes.last(), moved);

    const auto sequence = bloc->state().sequence;
    // With three titles the valid indexes are 0 to 2, so 3 is just past the end as a target and -1
    // is invalid as a source. No state follows that could be awaited, so the test lets a fixed
    // time pass and then compares sequence and write count.
    bloc->add(DashboardBlocUpdateOrder(3, 0));
    bloc->add(DashboardBlocUpdateOrder(0, -1));
    spin(20ms);
    EXPECT_EQ(bloc->state().sequence, sequence);
    EXPECT_EQ(repo->writes.size(), writesBefore + 1);
    // Called directly, the helper reports a bad index by throwing; with one title, target 1 is
    // already out of range. Sent as an event, a bad index leaves state and store as they were.
    EXPECT_THROW(
        {
            QStringList t{QStringLiteral("a")};
            DashboardBloc::_reOrderTitles(1, 0, t);
        },
        std::runtime_error);
}

TEST_F(DashboardBlocTest, TitlesEventStoresItsListAndShowsItWithoutDuplicates)
{
    make();
    publish({path(0, 0, QStringLiteral("A"), {module(1)}), path(0, 1, QStringLiteral("B"), {module(2)})});
    // The list is stored as sent, with all four entries, while the state drops the second "B". "X"
    // has no path, so it stays a title without a column; a title that is merely in the store, like
    // "Z" in the earlier test, is not shown.
    bloc->add(DashboardBlocUpdateTitles({QStringLiteral("B"), QStringLiteral("B"), QStringLiteral("X"), QStringLiteral("A")}));
    ASSERT_TRUE(waitUntil([&] { return bloc->state().titles.first() == QStringLiteral("B"); }, 2s));
    EXPECT_EQ(bloc->state().titles, (QStringList{QStringLiteral("B"), QStringLiteral("X"), QStringLiteral("A")}));
    EXPECT_EQ(labelsOf(bloc->state().orderedPaths), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
    ASSERT_TRUE(waitUntil([&] { return !repo->writes.isEmpty() && repo->writes.last().size() == 4; }, 2s));
}

TEST_F(DashboardBlocTest, HostListChangesShowEveryHostsEditorPaths)
{
    make();
    const auto m1 = module(1), m2 = module(2, 2);
    // Set before connecting, so that each host already has its paths when the bloc first sees it.
    // The address decides which label and module a host gets.
    hosts.prepare = [&](ScriptedHost &h) {
        h.data.paths = {path(-1, 0, h.address() == QStringLiteral("127.0.0.2") ? QStringLiteral("Kick") : QStringLiteral("Snare"),
                             {h.address() == QStringLiteral("127.0.0.2") ? m1 : m2})};
    };
    hosts.connect(QStringLiteral("127.0.0.2"));
    ASSERT_TRUE(waitUntil([&] { return bloc->state().titles == QStringList{QStringLiteral("Kick")}; }, 3s));
    // The second host joins only once the first is shown, which fixes the expected order of the
    // two titles.
    hosts.connect(QStringLiteral("127.0.0.3"));
    ASSERT_TRUE(waitUntil([&] { return bloc->state().titles.size() == 2; }, 3s));
    EXPECT_EQ(bloc->state().titles, (QStringList{QStringLiteral("Kick"), QStringLiteral("Snare")}));
}

// A host joining leaves the listeners of the hosts already listed as they
// are, and a host that stays still brings its module changes.
TEST_F(DashboardBlocTest, HostsThatStayKeepTheirListenersAsAnotherJoins)
{
    make();
    const auto m1 = module(1);
    hosts.prepare = [&](ScriptedHost &h) {
        // The second host gets no paths, so its arrival changes no title. That is why the later
        // wait looks at the sequence and not at the titles.
        if (h.address() == QStringLiteral("127.0.0.2"))
            h.data.paths = {path(-1, 0, QStringLiteral("Kick"), {m1})};
    };
    auto a = hosts.connect(QStringLiteral("127.0.0.2"));
    ASSERT_TRUE(waitUntil([&] { return bloc->state().titles == QStringList{QStringLiteral("Kick")} && !bloc->runningHandlers(); }, 3s));
    // These are running totals of subscriptions, not numbers of current listeners. Cancelling and
    // listening again would leave the same number of listeners but raise a total, so equal totals
    // prove the subscriptions were left alone.
    const auto listens = [&] {
        return std::array<std::uint64_t, 3>{a->hostCreatorDataStream().listensSoFar(), a->moduleRepositoriesStream().listensSoFar(),
                                            a->updateDashboardStream().listensSoFar()};
    };
    const auto before = listens();
    const auto sequence = bloc->state().sequence;
    hosts.connect(QStringLiteral("127.0.0.3"));
    ASSERT_TRUE(waitUntil([&] { return bloc->state().sequence > sequence && !bloc->runningHandlers(); }, 3s));
    EXPECT_EQ(listens(), before);
}

// A routing change resolves the host's paths from its device matrix: labels
// come from the editor's paths (or their pair), modules the host no longer
// lists are blanked, and the translation runs only for a new matrix.
TEST_F(DashboardBlocTest, RoutingChangeResolvesFromTheDeviceMatrix)
{
    const auto m1 = FakeModuleRepository::make(1, 1, {}, DeviceUrl(QStringLiteral("127.0.0.2"), 65000));
    const auto m2 = FakeModuleRepository::make(2, 2, {}, DeviceUrl(QStringLiteral("127.0.0.2"), 65000));
    // Carries the host's own address but is left out of its module list, so it is the list check
    // that removes it and not a mismatch of hosts.
    const auto gone = FakeModuleRepository::make(9, 5, {}, DeviceUrl(QStringLiteral("127.0.0.2"), 65000));
    hosts.prepare = [&](ScriptedHost &h) {
        h.modules = {m1, m2};
        // The editor: path 0 labelled "Vox" with a module, path 4 without
        // module (its pair, path 12, lends "Keys").
        for (int i = 0; i < 16; ++i)
            h.data.paths << path(-1, i, QString(), {nullptr});
        h.data.paths[0] = path(-1, 0, QStringLiteral("Vox"), {m1});
        // Path 12 has no module itself; it lends its label all the same.
        h.data.paths[12].label = QStringLiteral("Keys");
        // This label must not appear. Path 4 has no module in the editor, so the label of its pair
        // is preferred to its own.
        h.data.paths[4].label = QStringLiteral("Unused");
        // The translated paths carry no labels and host index -1. The label and the host index 0
        // seen in the state therefore have to be added while the routing is resolved.
        for (int i = 0; i < 16; ++i)
            h.translated.paths << path(-1, i, QString(), {nullptr});
        h.translated.paths[0].moduleRepositories = {m1, gone};
        h.translated.paths[4].moduleRepositories = {m2};
        h.current = std::make_shared<const BoolMatrix>(BoolMatrix{{true, false}, {false, true}});
    };
    make();
    auto host = hosts.connect(QStringLiteral("127.0.0.2"));
    ASSERT_TRUE(host);
    // Before any routing change the columns come from the editor's paths, and path 0 is the only
    // one of those with a module.
    ASSERT_TRUE(waitUntil([&] { return bloc->state().titles == QStringList{QStringLiteral("Vox")}; }, 3s));

    host->signalRoutingChange();
    ASSERT_TRUE(waitUntil([&] { return bloc->state().titles.size() == 2; }, 3s));
    const auto &s = bloc->state();
    EXPECT_EQ(s.titles, (QStringList{QStringLiteral("Vox"), QStringLiteral("Keys")}));
    ASSERT_EQ(s.orderedPaths.size(), 2);
    EXPECT_EQ(s.orderedPaths[0].moduleRepositories, ModuleCells{m1});
    EXPECT_EQ(s.orderedPaths[1].moduleRepositories, ModuleCells{m2});
    EXPECT_EQ(s.orderedPaths[1].hostPathIndex, 0);
    EXPECT_EQ(host->translations, 1);
    ASSERT_TRUE(s.hostMatrices.contains(0));
    EXPECT_EQ(s.hostMatrices.value(0), *host->current);
    // The cached paths hold the blanked cell and the relabelled paths.
    ASSERT_TRUE(s.hostCreatorDataByHost.contains(0));
    // The cache keeps the removed module's place as nullptr, whereas the column above closes the
    // gap and holds m1 alone.
    EXPECT_EQ(s.hostCreatorDataByHost.value(0).paths[0].moduleRepositories, (ModuleCells{m1, nullptr}));
    EXPECT_EQ(s.hostCreatorDataByHost.value(0).paths[4].label, QStringLiteral("Keys"));
    EXPECT_TRUE(
        log.contains(QStringLiteral("DashboardHostCreatorDataCacheHelper - Module not found in host main modules list. Host index: 0, "
                                    "Path index: 0, Module id: 9, Slot: 5"),
                     LogLevel::warning));
    EXPECT_TRUE(
        log.contains(QStringLiteral("DashboardHostCreatorDataCacheHelper - Removed 1 invalid path module(s) not present in host main "
                                    "modules list for host index 0"),
                     LogLevel::warning));

    // The same matrix again: the cache serves, no new translation.
    const auto sequence = bloc->state().sequence;
    host->signalRoutingChange();
    ASSERT_TRUE(waitUntil([&] { return bloc->state().sequence > sequence && !bloc->runningHandlers(); }, 3s));
    EXPECT_EQ(host->translations, 1);
    // A new matrix translates again; a failing translation keeps the cache.
    host->current = std::make_shared<const BoolMatrix>(BoolMatrix{{false, false}, {false, true}});
    // The counter includes attempts that fail, so the test can wait for 2 translations and then
    // check that the old columns are still shown.
    host->translationFails = true;
    host->signalRoutingChange();
    ASSERT_TRUE(waitUntil([&] { return host->translations == 2 && !bloc->runningHandlers(); }, 3s));
    spin(10ms);
    EXPECT_EQ(bloc->state().titles, (QStringList{QStringLiteral("Vox"), QStringLiteral("Keys")}));
}

// A module that left and came back is another instance: with the matrix
// unchanged, the routing is read again and the new instance takes the column.
TEST_F(DashboardBlocTest, AModuleThatLeftAndCameBackIsReadAgainWithTheSameMatrix)
{
    const DeviceUrl hostUrl(QStringLiteral("127.0.0.2"), 65000);
    const auto before = FakeModuleRepository::make(1, 1, {}, hostUrl);
    // Takes the same slot on the same host but has another id.
    const auto back = FakeModuleRepository::make(2, 1, {}, hostUrl);
    hosts.prepare = [&](ScriptedHost &h) {
        h.modules = {before};
        h.data.paths = {path(-1, 0, QStringLiteral("Vox"), {before})};
        h.translated.paths = {path(-1, 0, QString(), {before})};
        h.current = std::make_shared<const BoolMatrix>(BoolMatrix{{true, false}, {false, true}});
    };
    make();
    auto host = hosts.connect(QStringLiteral("127.0.0.2"));
    ASSERT_TRUE(host);
    auto shown = [&](const ModuleRepositoryPtr &m) {
        const auto &paths = bloc->state().orderedPaths;
        return !bloc->runningHandlers() && paths.size() == 1 && paths[0].moduleRepositories == ModuleCells{m};
    };
    ASSERT_TRUE(waitUntil([&] { return bloc->state().titles == QStringList{QStringLiteral("Vox")}; }, 3s));
    host->signalRoutingChange();
    ASSERT_TRUE(waitUntil([&] { return host->translations == 1 && shown(before); }, 3s));
    // Away: the module list lacks it, and the routing read then has no module there.
    host->translated.paths = {path(-1, 0, QString(), {nullptr})};
    host->setModules({});
    host->signalRoutingChange();
    // The list change and the routing signal together are expected to bring one more translation,
    // not one each.
    ASSERT_TRUE(waitUntil([&] { return host->translations == 2 && !bloc->runningHandlers() && bloc->state().orderedPaths.isEmpty(); }, 3s));
    // Back, as a new instance, over the same matrix.
    host->translated.paths = {path(-1, 0, QString(), {back})};
    host->setModules({back});
    host->signalRoutingChange();
    EXPECT_TRUE(waitUntil([&] { return host->translations == 3 && shown(back); }, 3s));
}

// The columns follow the module instances the host lists, with no routing
// change and no label change: a stereo split gives the right channel's path
// its second instance, the join takes it back, a swapped module takes its
// slot's path. A publication that changes neither labels nor instances reads
// nothing again.
TEST_F(DashboardBlocTest, ColumnsFollowTheHostsModuleInstancesWithoutARoutingChange)
{
    const DeviceUrl hostUrl(QStringLiteral("127.0.0.2"), 65000);
    const auto pair = FakeModuleRepository::make(1, 3, {}, hostUrl);
    // Has the same id as `pair` and differs in slot, so a check for which ids are present would
    // notice neither the split nor the join.
    const auto secondHalf = FakeModuleRepository::make(1, 4, {}, hostUrl);
    const auto swapped = FakeModuleRepository::make(2, 3, {}, hostUrl);
    hosts.prepare = [&](ScriptedHost &h) {
        h.modules = {pair};
        h.data.paths = {path(-1, 0, QStringLiteral("Left"), {pair}), path(-1, 1, QStringLiteral("Right"), {pair})};
        h.translated.paths = {path(-1, 0, QString(), {pair}), path(-1, 1, QString(), {pair})};
        h.current = std::make_shared<const BoolMatrix>(BoolMatrix{{true, false}, {false, true}});
    };
    make();
    auto host = hosts.connect(QStringLiteral("127.0.0.2"));
    ASSERT_TRUE(host);
    auto shows = [&](const ModuleRepositoryPtr &l, const ModuleRepositoryPtr &r) {
        const auto &paths = bloc->state().orderedPaths;
        // Idle handlers are not enough here: a queued post could still start one, so the queue has
        // to be empty as well before translations are counted.
        return !bloc->runningHandlers() && morvi::pendingPosts() == 0 && paths.size() == 2 &&
            paths[0].moduleRepositories == ModuleCells{l} && paths[1].moduleRepositories == ModuleCells{r};
    };
    ASSERT_TRUE(waitUntil([&] { return bloc->state().titles.size() == 2; }, 3s));
    host->signalRoutingChange();
    ASSERT_TRUE(waitUntil([&] { return host->translations == 1 && shows(pair, pair); }, 3s));

    struct Step {
        const char *what;
        QList<ModuleRepositoryPtr> listed;  // the host's module list after the step
        ModuleRepositoryPtr left, right;  // what the translation of the same matrix gives
    };
    const Step steps[] = {
        {"split", {pair, secondHalf}, pair, secondHalf},
        {"joined", {pair}, pair, pair},
        {"swapped", {swapped}, swapped, swapped},
    };
    int translations = host->translations;
    for (const auto &step : steps) {
        // Set first, since setModules alone sets off the translation in this test; no routing
        // change is signalled inside the loop.
        host->translated.paths = {path(-1, 0, QString(), {step.left}), path(-1, 1, QString(), {step.right})};
        host->setModules(step.listed);
        EXPECT_TRUE(waitUntil([&] { return host->translations == translations + 1 && shows(step.left, step.right); }, 3s)) << step.what;
        translations = host->translations;
        // The same instances again, and editor data with the same labels.
        host->setModules(step.listed);
        host->publishCreatorData(host->data);
        EXPECT_TRUE(waitUntil([&] { return shows(step.left, step.right); }, 3s)) << step.what;
        EXPECT_EQ(host->translations, translations) << step.what;
    }
}

TEST(DashboardHostCreatorDataCacheHelper, KeepsDataWithoutModulesUnchangedAndMatchesByHostAndId)
{
    LogCapture log;
    const DeviceUrl hostUrl(QStringLiteral("10.0.0.1"), 50000);
    const auto listed = FakeModuleRepository::make(1, 1, {}, hostUrl);
    const auto twin = FakeModuleRepository::make(1, 1, {}, hostUrl);  // another object, same host and id
    const auto stranger = FakeModuleRepository::make(1, 1, {}, DeviceUrl(QStringLiteral("10.0.0.2"), 50000));
    HostCreatorData data;
    // Of the four cells, the listed module and its twin stay, the stranger is blanked because its
    // host differs despite the equal id, and the empty cell stays empty.
    data.paths = {path(0, 0, QStringLiteral("A"), {listed, twin, stranger, nullptr})};
    const auto out = DashboardHostCreatorDataCacheHelper::_checkPathModulesAgainstHostMainModuleList(data, 0, {listed});
    EXPECT_EQ(out.paths[0].moduleRepositories, (ModuleCells{listed, twin, nullptr, nullptr}));
    // One warning names the stranger and one sums up the host. The cell that was already empty is
    // not counted as removed.
    EXPECT_EQ(log.messages(LogLevel::warning).size(), 2);
    log.clear();
    // No modules on the host: unchanged, nothing logged.
    EXPECT_EQ(DashboardHostCreatorDataCacheHelper::_checkPathModulesAgainstHostMainModuleList(data, 0, {}).paths[0].moduleRepositories,
              data.paths[0].moduleRepositories);
    EXPECT_TRUE(log.records.empty());
}

namespace {

// Two runs overlap: the later-started one delivers first; the earlier one's
// result, arriving after, is dropped.
TEST_F(DashboardBlocTest, AnEarlierRunsResultIsDroppedOnceALaterRunDelivered)
{
    const auto m1 = FakeModuleRepository::make(1, 1, {}, DeviceUrl(QStringLiteral("127.0.0.3"), 65000));
    hosts.prepare = [&](ScriptedHost &h) {
        h.modules = {m1};
        // Both editor paths hold a module, so each lends its own label.
        h.data.paths = {path(-1, 0, QStringLiteral("Old"), {m1}), path(-1, 1, QStringLiteral("New"), {m1})};
        h.translated.paths = {path(-1, 0, QString(), {m1}), path(-1, 1, QString(), {nullptr})};
        h.current = std::make_shared<const BoolMatrix>(BoolMatrix{{true, false}});
    };
    make();
    auto host = hosts.connect(QStringLiteral("127.0.0.3"));
    ASSERT_TRUE(host);
    // Lets the work caused by connecting settle before the gate is set, so that the gate holds the
    // run signalled below.
    spin(20ms);
    morvi::Completer<void> gate;
    host->translationGate = gate;
    host->signalRoutingChange();  // run 1: module on path 0 ("Old"), held
    // The count rises while the translation is still held, which shows that run 1 is underway.
    // Only then may the script change for run 2.
    ASSERT_TRUE(waitUntil([&] { return host->translations == 1; }, 2s));
    host->translated.paths = {path(-1, 0, QString(), {nullptr}), path(-1, 1, QString(), {m1})};
    // Without a different matrix the cached paths could serve run 2 and no second translation
    // would take place.
    host->current = std::make_shared<const BoolMatrix>(BoolMatrix{{false, true}});
    host->signalRoutingChange();  // run 2: module on path 1 ("New")
    // The gate is still closed here, so "New" can only come from run 2. The wait also expects idle
    // handlers, which means a held translation does not count as a running handler.
    ASSERT_TRUE(waitUntil([&] { return bloc->state().titles == QStringList{QStringLiteral("New")} && !bloc->runningHandlers(); }, 3s));
    const auto sequence = bloc->state().sequence;
    gate.complete();
    // A dropped result emits nothing to wait for, so a fixed time passes. The unchanged sequence
    // then shows that not even an equal state was emitted.
    spin(50ms);
    EXPECT_EQ(bloc->state().titles, QStringList{QStringLiteral("New")});
    EXPECT_EQ(bloc->state().sequence, sequence);
    EXPECT_EQ(bloc->state().hostMatrices.value(0), (BoolMatrix{{false, true}}));
}

}  // namespace

namespace {

// A host leaves while a reading of the hosts' routing runs: that reading,
// which counted the hosts as they were, shows nothing of the host that left,
// and the host that stays is shown under its present number.
TEST_F(DashboardBlocTest, AReadingUnderwayWhenAHostLeavesShowsNothingOfIt)
{
    const auto a = FakeModuleRepository::make(1, 1, {}, DeviceUrl(QStringLiteral("127.0.0.2"), 65000));
    const auto b = FakeModuleRepository::make(2, 1, {}, DeviceUrl(QStringLiteral("127.0.0.3"), 65000));
    hosts.prepare = [&](ScriptedHost &h) {
        const bool leaving = h.address() == QStringLiteral("127.0.0.2");
        const auto m = leaving ? a : b;
        h.modules = {m};
        h.data.paths = {path(-1, 0, leaving ? QStringLiteral("Gone") : QStringLiteral("Stays"), {m})};
        h.translated.paths = {path(-1, 0, QString(), {m})};
        h.current = std::make_shared<const BoolMatrix>(BoolMatrix{{true}});
    };
    make();
    auto leaving = hosts.connect(QStringLiteral("127.0.0.2"));
    auto staying = hosts.connect(QStringLiteral("127.0.0.3"));
    ASSERT_TRUE(leaving && staying);
    ASSERT_TRUE(waitUntil([&] { return bloc->state().titles.size() == 2 && !bloc->runningHandlers(); }, 3s));

    morvi::Completer<void> gate;
    leaving->translationGate = gate;
    // The changed matrix forces a real translation, which then stops at the gate; with the old one
    // the cache could answer and nothing would be underway when the host leaves.
    leaving->current = std::make_shared<const BoolMatrix>(BoolMatrix{{false}});
    const int translations = leaving->translations;
    leaving->signalRoutingChange();
    ASSERT_TRUE(waitUntil([&] { return leaving->translations > translations; }, 2s));
    hosts.drop(leaving);
    ASSERT_TRUE(waitUntil([&] { return hosts.manager->hosts().size() == 1 && !bloc->runningHandlers(); }, 3s));
    // Taken after the host's departure has settled, so the next wait is for the state that follows
    // the held reading. Unlike the overlapping runs above, this reading does lead to a new state.
    const auto sequence = bloc->state().sequence;
    gate.complete();
    ASSERT_TRUE(waitUntil([&] { return bloc->state().sequence > sequence && !bloc->runningHandlers(); }, 3s));
    EXPECT_EQ(bloc->state().titles, QStringList{QStringLiteral("Stays")});
    ASSERT_EQ(bloc->state().orderedPaths.size(), 1);
    // The staying host joined second, so its number drops from 1 to 0 when the first one leaves. A
    // reading that kept its old numbering would put the path under 1.
    EXPECT_EQ(bloc->state().orderedPaths[0].hostPathIndex, staying->index());
}

}  // namespace
