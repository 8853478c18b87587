/*
 * Checks two state holders: one that fronts the gang repository and reports finished work through
 * callbacks, and one that keeps a selection of serial numbers. The first fixture feeds the
 * repository from two hosts whose slot 1 carries the same label, and notes callbacks as strings in
 * a list, so comparing the list also shows that no other callback ran. Stream events and label
 * writes take effect later, so tests call settle() between an action and the checks that depend on
 * it.
 */
#include "label_host.h"

#include "core/log/log_capture.h"
#include "feature/gang_2/gang_bloc/gang_bloc.h"
#include "feature/gang_2/gang_setup_bloc/gang_setup_bloc.h"

#include <gtest/gtest.h>

namespace {

using Write = LabelHost::Write;

class GangBlocTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        a = LabelHost::make("10.0.0.1");
        b = LabelHost::make("10.0.0.2");
        a->addModule(1, x);
        b->addModule(1, x);
        a->carry(1, gangLabelOf(x, 2, 0));
        b->carry(1, gangLabelOf(x, 2, 0));
        repo = std::make_unique<GangRepository>(hostStream, hosts(), moduleStream, modules(), snapshotStream);
        bloc = std::make_unique<GangBloc>(
            *repo, [this] { calls << "afterAdding"; }, [this] { calls << "afterGanging"; },
            [this](std::exception_ptr e) {
                // An exception_ptr gives no access to its message, so it is rethrown here and
                // caught by type.
                try {
                    std::rethrow_exception(e);
                } catch (const std::exception &ex) {
                    calls << QStringLiteral("error: ") + ex.what();
                }
            },
            [this] { calls << "afterUngang"; });
        states = 0;
        sub = bloc->listen([this](const GangState &) { ++states; });
        hostStream.add(hosts());
        settle();
    }
    // Closing here runs while the streams, the repository and the call list still exist.
    void TearDown() override { bloc->close(); }
    QList<HostRepositoryPtr> hosts() const { return {a, b}; }
    QList<ModuleRepositoryPtr> modules() const { return a->moduleRepositories() + b->moduleRepositories(); }

    const GUID x = modelGuid(1);
    std::shared_ptr<LabelHost> a, b;
    morvi::Broadcast<QList<HostRepositoryPtr>> hostStream;
    morvi::Broadcast<QList<ModuleRepositoryPtr>> moduleStream;
    morvi::Broadcast<Snapshot> snapshotStream;
    // Members are destroyed in reverse order, so the bloc goes before the repository it was built
    // on.
    std::unique_ptr<GangRepository> repo;
    std::unique_ptr<GangBloc> bloc;
    morvi::Subscription sub;
    QStringList calls;
    int states = 0;
};

TEST_F(GangBlocTest, FollowsEveryRepositoryListEvenAnEqualOne)
{
    ASSERT_EQ(bloc->state().gangs.size(), 1);
    // Setup has already produced states, so the test compares against this count instead of zero.
    const int before = states;
    moduleStream.add(modules());
    settle();
    moduleStream.add(modules());
    settle();
    EXPECT_EQ(states, before + 2);
}

TEST_F(GangBlocTest, LogsItsFirstState)
{
    LogCapture log;
    GangBloc other(*repo, {}, {}, {}, {});
    // The capture has to exist first, because the message is logged during construction.
    EXPECT_TRUE(log.contains("GangBloc instantiated with state GangState.", LogLevel::info));
    other.close();
}

TEST_F(GangBlocTest, GangingWritesTheFirstFreeColourAbsoluteThenCallsBack)
{
    a->addModule(2, x);
    b->addModule(2, x);
    moduleStream.add(modules());
    settle();
    bloc->createGang(x.string(), {a->modules[1]->serialNumber(), b->modules[1]->serialNumber()});
    settle();
    // Colour 2 is taken by the gang from setup, so the lowest free colour is 1; the final 0 is the
    // absolute type. The extra parentheses keep the macro from splitting the braced list at its
    // commas.
    EXPECT_EQ(a->writes, (QList<Write>{{gangLabelOf(x, 1, 0), 2}}));
    EXPECT_EQ(b->writes, (QList<Write>{{gangLabelOf(x, 1, 0), 2}}));
    EXPECT_EQ(calls, QStringList{"afterGanging"});
    EXPECT_EQ(bloc->state().gangs.size(), 2);
}

TEST_F(GangBlocTest, AFailedUngangReachesTheErrorCallbackNotTheAfterCallback)
{
    b->refusedSlot = 1;
    bloc->ungangModules({a->modules[0]->serialNumber(), b->modules[0]->serialNumber()});
    settle();
    EXPECT_EQ(calls, QStringList{"error: slot label refused"});
    // The refusal on b does not stop the write to a, which leaves b as the one remaining carrier.
    EXPECT_EQ(a->writes, (QList<Write>{{" ", 1}}));

    calls.clear();
    // No slot is numbered -1, so b accepts writes again.
    b->refusedSlot = -1;
    bloc->ungangModules({b->modules[0]->serialNumber()});
    settle();
    EXPECT_EQ(calls, QStringList{"afterUngang"});
    EXPECT_TRUE(bloc->state().gangs.isEmpty());
}

TEST_F(GangBlocTest, EditsGoToTheRepository)
{
    const QString id = GangLabel::idFor(x);
    bloc->updateType(GangKey{id, 2}, GangType::relative);
    settle();
    EXPECT_EQ(a->labelOf(1), gangLabelOf(x, 2, 1));
    // The colour is part of the key: after this change the gang answers to {id, 6}, which the
    // later calls use.
    bloc->updateColorId(GangKey{id, 2}, 6);
    settle();
    EXPECT_EQ(b->labelOf(1), gangLabelOf(x, 6, 1));
    a->addModule(3, x);
    moduleStream.add(modules());
    settle();
    bloc->addModules(GangKey{id, 6}, {a->modules[1]->serialNumber()});
    // The callback for adding does not wait for the label write, unlike the one for ganging, which
    // is checked after settling.
    EXPECT_EQ(calls, QStringList{"afterAdding"});  // at once
    settle();
    EXPECT_EQ(bloc->state().gangs.first().data.moduleSerialNumbers.size(), 3);
    bloc->deleteGang(GangKey{id, 6});
    settle();
    EXPECT_TRUE(bloc->state().gangs.isEmpty());
    EXPECT_EQ(a->labelOf(3), " ");
}

class GangSetupBlocTest : public ::testing::Test {
protected:
    void SetUp() override { bloc = std::make_unique<GangSetupBloc>(QStringList{"A", "B", "C"}, serials); }
    void TearDown() override { bloc->close(); }
    const GangSetupState &state() const { return bloc->state(); }

    morvi::Broadcast<QStringList> serials;
    std::unique_ptr<GangSetupBloc> bloc;
};

TEST_F(GangSetupBlocTest, TheGuidIsTakenWhenTheSelectionGrowsFromEmpty)
{
    struct Step {
        std::function<void(GangSetupBloc &)> act;
        QString guid;
        QStringList selected;
    };
    // The steps share one bloc, so their order matters. Y replaces X because the selection was
    // empty at that point; the later select with X adds C but keeps Y. Selecting C twice adds no
    // duplicate, emptying the selection keeps the guid, and selectAll follows the order of the
    // offered list.
    const QList<Step> steps{
        {[](GangSetupBloc &b) { b.toggleSelection("X", "A"); }, "X", {"A"}},
        {[](GangSetupBloc &b) { b.toggleSelection("X", "A"); }, "X", {}},
        {[](GangSetupBloc &b) { b.toggleSelection("Y", "B"); }, "Y", {"B"}},
        {[](GangSetupBloc &b) { b.select("X", "C"); }, "Y", {"B", "C"}},
        {[](GangSetupBloc &b) { b.select("X", "C"); }, "Y", {"B", "C"}},
        {[](GangSetupBloc &b) { b.deselect("B"); }, "Y", {"C"}},
        {[](GangSetupBloc &b) { b.selectAll(); }, "Y", {"A", "B", "C"}},
        {[](GangSetupBloc &b) { b.deselectAll(); }, "Y", {}},
    };
    for (int i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        steps[i].act(*bloc);
        settle();
        EXPECT_EQ(state().selectedGuid, steps[i].guid);
        EXPECT_EQ(state().selectedSerialNumbers, steps[i].selected);
    }
}

TEST_F(GangSetupBlocTest, AModuleThatLeavesLeavesTheSelection)
{
    bloc->select("X", "A");
    bloc->select("X", "C");
    settle();
    serials.add({"A", "B"});
    settle();
    EXPECT_EQ(state().selectedSerialNumbers, QStringList{"A"});
    bloc->selectAll();
    settle();
    // selectAll uses the latest list, so C does not come back.
    EXPECT_EQ(state().selectedSerialNumbers, (QStringList{"A", "B"}));
}

}  // namespace
