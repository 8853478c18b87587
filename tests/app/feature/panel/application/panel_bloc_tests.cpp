/*
 * Checks how PanelBloc and AllHostsBloc turn host list and module changes into states, using
 * scripted hosts instead of a network. PanelBloc is expected to follow one host, the first in the
 * list, and to give its modules in slot order. AllHostsBloc is expected to publish the whole list
 * again after each change, even when the list compares equal. The tests wait for an expected
 * state, then spin briefly where they must show that nothing more arrives.
 */
#include "fakes/fake_module_repository.h"
#include "feature/panel/application/all_hosts_bloc.h"
#include "feature/panel/application/panel_bloc.h"
#include "scripted_host_manager.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::spin;
using testing_support::waitUntil;

namespace {

QList<int> slotsOf(const QList<ModuleRepositoryPtr> &modules)
{
    QList<int> out;
    for (const auto &m : modules)
        out << m->slotNumber();
    return out;
}

// Keeps the order given and uses the slot as the id too, so a test can hand in an unsorted list
// and see whether the bloc sorts it.
QList<ModuleRepositoryPtr> modulesIn(std::initializer_list<int> slots)
{
    QList<ModuleRepositoryPtr> out;
    for (int s : slots)
        out << FakeModuleRepository::make(s, s);
    return out;
}

}  // namespace

TEST(PanelBloc, FirstStateAndTabChanges)
{
    ScriptedHostManager hosts;
    PanelBloc bloc(*hosts.manager);
    const auto &s = bloc.state();
    EXPECT_EQ(s.viewType, PanelViewType::moduleLibrary);
    EXPECT_TRUE(s.moduleRepositories.isEmpty());

    std::vector<PanelViewType> got;
    auto sub = bloc.listen([&](const PanelState &st) { got.push_back(st.viewType); });
    bloc.add(PanelViewTypeChanged(PanelViewType::gang));
    bloc.add(PanelViewTypeChanged(PanelViewType::gang));  // already selected: nothing
    bloc.add(PanelViewTypeChanged(PanelViewType::setup));
    ASSERT_TRUE(waitUntil([&] { return got.size() == 2; }, 2s));
    // Gives a wrongly emitted third state time to show up before the exact sequence is compared.
    spin(10ms);
    EXPECT_EQ(got, (std::vector<PanelViewType>{PanelViewType::gang, PanelViewType::setup}));
    bloc.close();
}

TEST(PanelBloc, FollowsTheFirstHostsModulesInSlotOrder)
{
    ScriptedHostManager hosts;
    // Modules are chosen by address, and both lists are out of order: {5, 2, 3} must come out as
    // {2, 3, 5}, and {6, 1} as {1, 6}.
    hosts.prepare = [](ScriptedHost &h) {
        if (h.address() == QStringLiteral("127.0.0.5"))
            h.modules = modulesIn({5, 2, 3});
        else
            h.modules = modulesIn({6, 1});
    };
    PanelBloc bloc(*hosts.manager);
    auto later = hosts.connect(QStringLiteral("127.0.0.5"));
    ASSERT_TRUE(waitUntil([&] { return slotsOf(bloc.state().moduleRepositories) == QList<int>{2, 3, 5}; }, 3s));

    later->setModules(modulesIn({4, 1}));
    ASSERT_TRUE(waitUntil([&] { return slotsOf(bloc.state().moduleRepositories) == QList<int>{1, 4}; }, 3s));

    // A host that sorts first becomes the one followed.
    auto first = hosts.connect(QStringLiteral("127.0.0.2"));
    ASSERT_TRUE(waitUntil([&] { return slotsOf(bloc.state().moduleRepositories) == QList<int>{1, 6}; }, 3s));
    // This host is still connected but no longer followed, so its change must not replace {1, 6}.
    later->setModules(modulesIn({3}));
    spin(20ms);
    EXPECT_EQ(slotsOf(bloc.state().moduleRepositories), (QList<int>{1, 6}));

    // An empty host list keeps the current host and its modules.
    hosts.drop(later);
    hosts.drop(first);
    ASSERT_TRUE(waitUntil([&] { return hosts.manager->hosts().isEmpty(); }, 3s));
    spin(20ms);
    EXPECT_EQ(slotsOf(bloc.state().moduleRepositories), (QList<int>{1, 6}));
    // The dropped host object is still held here, and its change must still arrive: the bloc keeps
    // its subscription while the host list is empty.
    first->setModules(modulesIn({2}));
    ASSERT_TRUE(waitUntil([&] { return slotsOf(bloc.state().moduleRepositories) == QList<int>{2}; }, 3s));
    bloc.close();
}

TEST(AllHostsBloc, RepublishesTheHostListOnHostAndModuleChanges)
{
    ScriptedHostManager hosts;
    auto a = hosts.connect(QStringLiteral("127.0.0.2"));
    ASSERT_TRUE(a);
    AllHostsBloc bloc(*hosts.manager);
    // The host was connected before the bloc was made, so the very first state must already hold
    // it, without waiting for an event.
    EXPECT_EQ(bloc.state().hosts, hosts.manager->hosts());
    std::vector<AllHostsState> got;
    auto sub = bloc.listen([&](const AllHostsState &s) { got.push_back(s); });
    ASSERT_TRUE(waitUntil([&] { return got.size() == 1; }, 2s));  // the start's own update

    auto b = hosts.connect(QStringLiteral("127.0.0.3"));
    ASSERT_TRUE(waitUntil([&] { return !got.empty() && got.back().hosts.size() == 2; }, 3s));
    // Counts from here on are relative, because a join may publish more than one state.
    const auto afterHosts = got.size();
    // The same list again is still a new state: the library rebuilds.
    b->setModules(modulesIn({1}));
    a->setModules(modulesIn({2}));
    ASSERT_TRUE(waitUntil([&] { return got.size() == afterHosts + 2; }, 3s));
    EXPECT_EQ(got.back().hosts, hosts.manager->hosts());
    // These are the states from the two module changes. They hold the same hosts, yet must compare
    // unequal, or a listener that skips equal states would miss the second.
    EXPECT_NE(got.back(), got[afterHosts]);

    // Closing ends the module subscriptions.
    bloc.close();
    a->setModules(modulesIn({3}));
    spin(20ms);
    EXPECT_EQ(got.size(), afterHosts + 2);
}

// A host joining or leaving leaves the other hosts' listeners as they are:
// each still gets its module changes, and none was listened to again.
TEST(AllHostsBloc, HostsThatStayKeepTheirListenerAsOthersJoinAndLeave)
{
    ScriptedHostManager hosts;
    auto a = hosts.connect(QStringLiteral("127.0.0.2"));
    ASSERT_TRUE(a);
    AllHostsBloc bloc(*hosts.manager);
    std::vector<AllHostsState> got;
    auto sub = bloc.listen([&](const AllHostsState &s) { got.push_back(s); });
    ASSERT_TRUE(waitUntil([&] { return got.size() == 1; }, 2s));
    // The baseline for the check below: had the bloc listened again to every host on each list
    // change, this counter would have grown.
    const auto listens = a->moduleRepositoriesStream().listensSoFar();

    auto b = hosts.connect(QStringLiteral("127.0.0.3"));
    ASSERT_TRUE(waitUntil([&] { return !got.empty() && got.back().hosts.size() == 2; }, 3s));
    hosts.drop(b);
    ASSERT_TRUE(waitUntil([&] { return !got.empty() && got.back().hosts.size() == 1; }, 3s));
    EXPECT_EQ(a->moduleRepositoriesStream().listensSoFar(), listens);

    // One module change must give exactly one more state; a doubled listener would give two.
    const auto before = got.size();
    a->setModules(modulesIn({4}));
    ASSERT_TRUE(waitUntil([&] { return got.size() == before + 1; }, 3s));
    EXPECT_EQ(slotsOf(got.back().hosts.at(0)->moduleRepositories()), QList<int>{4});
}
