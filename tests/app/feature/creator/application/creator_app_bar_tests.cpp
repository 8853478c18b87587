/*
 * Drives the creator's app bar bloc against scripted hosts and checks its states, its pushes and
 * pulls, and the undo of the last matrix. The fixture builds the bloc over one host manager and
 * records the states it emits and each rebuild it asks for. Work runs asynchronously, so a test
 * adds an event or changes a host, waits on a condition, and then compares the records. Tests that
 * compare whole state lists first wait for the load to be heard and clear the list.
 */
#include "feature/creator/application/creator_app_bar_bloc.h"
#include "async/dispatcher.h"
#include "scripted_host_manager.h"
#include "async/dispatcher.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::spin;
using testing_support::waitUntil;
using Kind = CreatorAppBarState::Kind;

namespace {

HostMatrix matrix(BoolMatrix m)
{
    return std::make_shared<const BoolMatrix>(std::move(m));
}

// Members are destroyed in reverse order of declaration: hosts is declared first because the bloc
// holds a reference to its manager. The records below bloc go before it does, which is why
// TearDown closes the bloc while they still exist.
struct AppBarTest : ::testing::Test {
    void TearDown() override
    {
        if (bloc)
            bloc->close();
        // Lets work already posted run out while the fixture's members are still there to be
        // written to.
        spin(5ms);
    }
    // Builds a fresh bloc over whatever hosts are connected now. A second call replaces the bloc
    // and its subscription and empties kinds, but keeps rebuilt and the processing records.
    CreatorAppBarBloc &make()
    {
        CreatorAppBarSettings settings;
        // How long a host stays marked as processing during an undo. It is short to keep the tests
        // quick, yet long enough for an overlap between two hosts to show.
        settings.undoProcessingTime = 30ms;
        settings.rebuildFromLastPushedMatrix = [this](HostRepositoryPtr host) -> QCoro::Task<void> {
            rebuilt << host->serialNumber();
            processingAtRebuild << host->isProcessingLastPushedMatrix();
            // Notes hosts other than this one that are still marked when this rebuild starts. An
            // undo that goes strictly one host at a time leaves the list empty.
            for (const auto &other : hosts.made)
                if (other != host && other->processingLast)
                    othersProcessingAtRebuild << other->serialNumber();
            // The throw comes after the records, so a failing host still appears in rebuilt.
            if (host->serialNumber() == failingRebuild)
                throw std::runtime_error("rebuild failed");
            co_return;
        };
        bloc = std::make_unique<CreatorAppBarBloc>(*hosts.manager, settings);
        kinds.clear();
        // Listening starts after construction, so kinds holds what is emitted from here on and not
        // the starting state.
        sub = bloc->listen([this](const CreatorAppBarState &s) { kinds.push_back(s.kind()); });
        return *bloc;
    }
    // Handlers done and every state they emitted heard by the listener.
    bool idle() const { return bloc->runningHandlers() == 0 && morvi::pendingPosts() == 0; }
    // Does not look at the state's kind, so it also suits an undo that ends while the bar is still
    // loading.
    bool settled()
    {
        return waitUntil([&] { return idle(); }, 10s);
    }
    // Loaded, and the listener has heard it: a delivery still on its way
    // would land in the next step's states.
    bool loadedAndHeard()
    {
        return waitUntil([&] { return bloc->state().kind() == Kind::loaded && idle(); }, 10s);
    }

    ScriptedHostManager hosts;
    std::unique_ptr<CreatorAppBarBloc> bloc;
    morvi::Subscription sub;
    std::vector<Kind> kinds;
    QStringList rebuilt;
    // Taken as each host's rebuild starts.
    QList<bool> processingAtRebuild;
    QStringList othersProcessingAtRebuild;
    // Serial number of the host whose rebuild throws; unset, it matches no host that has a serial.
    QString failingRebuild;
};

}  // namespace

TEST_F(AppBarTest, StartsInitialAndRefreshesOnHostListAndFlagChanges)
{
    make();
    EXPECT_EQ(bloc->state(), CreatorAppBarState::initial());
    EXPECT_TRUE(bloc->state().data().hosts.isEmpty());
    // Gives an unwanted refresh time to arrive: with no hosts the bloc must stay silent.
    spin(10ms);
    EXPECT_TRUE(kinds.empty());

    auto host = hosts.connect(QStringLiteral("127.0.0.2"));
    ASSERT_TRUE(waitUntil([&] { return bloc->state().kind() == Kind::loaded; }, 3s));
    EXPECT_EQ(bloc->state().data().hosts, hosts.manager->hosts());
    // Joining may cause more than one refresh, so the count is taken as a base and the steps below
    // are measured against it.
    const int counter = bloc->state().data().refreshCounter;
    EXPECT_GE(counter, 1);
    host->setCanPush(true);
    // One flag change is worth one refresh: from a base of 1, canPush leads to 2 and available to
    // 3.
    ASSERT_TRUE(waitUntil([&] { return bloc->state().data().refreshCounter == counter + 1; }, 2s));
    host->setAvailable(true);
    ASSERT_TRUE(waitUntil([&] { return bloc->state().data().refreshCounter == counter + 2; }, 2s));
    EXPECT_TRUE(HostRepositoryExtension::anyHostUpdateAvailable(bloc->state().data().hosts));

    // A fresh holder over present hosts refreshes at once.
    bloc->close();
    make();
    ASSERT_TRUE(waitUntil([&] { return bloc->state().kind() == Kind::loaded; }, 2s));
    // The counter belongs to the bloc, so the new one starts over and stands at 1 after its first
    // refresh.
    EXPECT_EQ(bloc->state().data().refreshCounter, 1);
}

TEST_F(AppBarTest, UpdateAndSyncReachOnlyTheHostsThatNeedThem)
{
    // Set before the hosts connect, so the flags are in place when the bloc first sees them. Host
    // .3 can take a push and host .2 has an update to pull, so each event below has exactly one
    // right target.
    hosts.prepare = [](ScriptedHost &h) {
        h.canPush = h.address() == QStringLiteral("127.0.0.3");
        h.available = h.address() == QStringLiteral("127.0.0.2");
    };
    auto a = hosts.connect(QStringLiteral("127.0.0.2"));
    auto b = hosts.connect(QStringLiteral("127.0.0.3"));
    make();
    ASSERT_TRUE(waitUntil([&] { return bloc->state().kind() == Kind::loaded; }, 2s));

    bloc->add(CreatorAppBarCurrentStateMatrixSent());
    ASSERT_TRUE(waitUntil([&] { return b->pushes == 1; }, 2s));
    // The push has already reached b, yet the bar stays loading: the end of loading comes from a
    // host's report and not from the call being made.
    EXPECT_EQ(bloc->state().kind(), Kind::loading);
    EXPECT_EQ(a->pushes, 0);
    // The first host to report not busy ends the loading state.
    b->reportLoading(true);
    a->reportLoading(false);
    ASSERT_TRUE(waitUntil([&] { return bloc->state().kind() == Kind::loaded; }, 2s));

    // The opposite direction: the matrix is pulled from a, whose available flag is set, while b is
    // left alone.
    bloc->add(CreatorAppBarHostMatrixApplied());
    ASSERT_TRUE(waitUntil([&] { return a->pulls == 1; }, 2s));
    EXPECT_EQ(b->pulls, 0);
    EXPECT_EQ(bloc->state().kind(), Kind::loading);
}

TEST_F(AppBarTest, UndoGoesHostByHostSkipsHostsWithoutAPushAndMarksProcessing)
{
    // The serials tell the hosts apart in rebuilt. The keys carry the port, although connect is
    // given the address alone.
    hosts.serials.insert(QStringLiteral("127.0.0.2:65000"), QStringLiteral("H1"));
    hosts.serials.insert(QStringLiteral("127.0.0.3:65000"), QStringLiteral("H2"));
    hosts.serials.insert(QStringLiteral("127.0.0.4:65000"), QStringLiteral("H3"));
    // H2 gets no last matrix, so the undo has nothing to restore there. It sits between the other
    // two, which shows that a skipped host does not end the round.
    hosts.prepare = [](ScriptedHost &h) {
        if (h.address() != QStringLiteral("127.0.0.3"))
            h.last = matrix({{true}});
    };
    auto h1 = hosts.connect(QStringLiteral("127.0.0.2"));
    auto h2 = hosts.connect(QStringLiteral("127.0.0.3"));
    auto h3 = hosts.connect(QStringLiteral("127.0.0.4"));
    make();
    // The states of the first load must be heard before kinds is cleared, or a late one would end
    // up in the list compared below.
    ASSERT_TRUE(loadedAndHeard());
    kinds.clear();

    bloc->add(CreatorAppBarLastStateMatrixSent());
    ASSERT_TRUE(settled());
    EXPECT_EQ(rebuilt, (QStringList{QStringLiteral("H1"), QStringLiteral("H3")}));
    // Both rebuilds found their own host already marked, so the mark goes up before the rebuild
    // starts.
    EXPECT_EQ(processingAtRebuild, (QList<bool>{true, true}));
    // H3 waits for the first host's 30 ms to end.
    EXPECT_TRUE(othersProcessingAtRebuild.isEmpty()) << othersProcessingAtRebuild.join(',').toStdString();
    EXPECT_EQ(h1->undoPushes, 1);
    // Exactly two writes: the mark goes up once and comes down once.
    EXPECT_EQ(h1->processingLastWrites, (QList<bool>{true, false}));
    EXPECT_EQ(h3->processingLastWrites, (QList<bool>{true, false}));
    EXPECT_TRUE(h2->processingLastWrites.isEmpty());
    EXPECT_EQ(h2->undoPushes, 0);
    EXPECT_EQ(h3->undoPushes, 1);
    // The undo has its own push; the ordinary one, which sends the current matrix, must stay
    // unused.
    EXPECT_EQ(h1->pushes + h3->pushes, 0);
    // One loading and one loaded for the whole round, not a pair for each host.
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::loading, Kind::loaded}));
}

TEST_F(AppBarTest, AFailingRebuildEndsTheUndoAtThatHost)
{
    hosts.serials.insert(QStringLiteral("127.0.0.2:65000"), QStringLiteral("H1"));
    hosts.serials.insert(QStringLiteral("127.0.0.3:65000"), QStringLiteral("H2"));
    // Both hosts have something to undo, so H2 staying untouched below can only come from the
    // failure at H1.
    hosts.prepare = [](ScriptedHost &h) { h.last = matrix({{false, true}}); };
    auto h1 = hosts.connect(QStringLiteral("127.0.0.2"));
    auto h2 = hosts.connect(QStringLiteral("127.0.0.3"));
    // Read when the rebuild runs, so it has to be set before the undo event is added.
    failingRebuild = QStringLiteral("H1");
    make();
    ASSERT_TRUE(loadedAndHeard());
    kinds.clear();
    bloc->add(CreatorAppBarLastStateMatrixSent());
    ASSERT_TRUE(settled());
    // No loaded state follows the failure: the exception ends the handler before it gets that far.
    EXPECT_EQ(kinds, std::vector<Kind>{Kind::loading});
    EXPECT_EQ(h1->undoPushes, 1);
    // The mark still comes down after the throw, so the failing host is not left as processing.
    EXPECT_EQ(h1->processingLastWrites, (QList<bool>{true, false}));
    EXPECT_EQ(h2->undoPushes, 0);
    EXPECT_EQ(rebuilt, QStringList{QStringLiteral("H1")});
}

TEST_F(AppBarTest, ClosingEndsEveryHostSubscription)
{
    auto host = hosts.connect(QStringLiteral("127.0.0.2"));
    make();
    ASSERT_TRUE(waitUntil([&] { return bloc->state().kind() == Kind::loaded; }, 2s));
    bloc->close();
    // Taken after close, so a state that closing itself might set is not mistaken for a late
    // reaction.
    const auto closed = bloc->state();
    host->setCanPush(true);
    host->reportLoading(true);
    // A joining host tests the subscription to the host list, as the two calls above test those to
    // a single host.
    hosts.connect(QStringLiteral("127.0.0.3"));
    spin(20ms);
    EXPECT_EQ(bloc->state(), closed);
    // The unchanged state alone would not prove this, since a closed bloc could still be
    // subscribed and merely ignore what it hears.
    EXPECT_EQ(host->canPushHostUpdateStream().listenerCount(), 0);
    EXPECT_EQ(host->loadingStream().listenerCount(), 0);
}

TEST_F(AppBarTest, UndoWaitsForTheCreatorsClearAndGoesOnOnceClosed)
{
    hosts.serials.insert(QStringLiteral("127.0.0.2:65000"), QStringLiteral("H1"));
    hosts.prepare = [](ScriptedHost &h) { h.last = matrix({{true}}); };
    auto h1 = hosts.connect(QStringLiteral("127.0.0.2"));
    make();
    ASSERT_TRUE(waitUntil([&] { return bloc->state().kind() == Kind::loaded; }, 2s));

    morvi::Completer<void> cleared;
    // The event shares the completer with the test, so completing it here releases the waiting
    // handler.
    bloc->add(CreatorAppBarLastStateMatrixSent(cleared));
    ASSERT_TRUE(waitUntil([&] { return bloc->state().kind() == Kind::loading; }, 2s));
    // The bar is loading already, but neither the push nor the rebuild may start before the clear
    // is done. The pause gives a premature one time to show.
    spin(20ms);
    EXPECT_EQ(h1->undoPushes, 0);
    EXPECT_TRUE(rebuilt.isEmpty());
    cleared.complete();
    ASSERT_TRUE(waitUntil([&] { return h1->undoPushes == 1; }, 2s));
    ASSERT_TRUE(settled());
    EXPECT_EQ(rebuilt, QStringList{QStringLiteral("H1")});

    // Closed while the clear is still running (the tab left): the clear has
    // emptied the editor, so the undo still restores the host once it is done.
    morvi::Completer<void> late;
    bloc->add(CreatorAppBarLastStateMatrixSent(late));
    // Lets the handler start and reach its wait before the bloc closes under it.
    spin(5ms);
    bloc->close();
    spin(20ms);
    // Still the 1 from the first undo: closing must not release the wait early.
    EXPECT_EQ(h1->undoPushes, 1);
    late.complete();
    // Watches the host instead of the bar's state. Each undo writes the mark twice, so four writes
    // mean that the second one's 30 ms are over too.
    ASSERT_TRUE(waitUntil([&] { return h1->undoPushes == 2 && h1->processingLastWrites.size() == 4; }, 2s));
    EXPECT_EQ(h1->processingLastWrites, (QList<bool>{true, false, true, false}));
    EXPECT_EQ(rebuilt, (QStringList{QStringLiteral("H1"), QStringLiteral("H1")}));
}

// A host changes its flags while it works (a push reports the device matrix
// before it writes the labels): the refresh that follows keeps the bar busy
// until the host says it is not; a busy host that leaves the list does not.
TEST_F(AppBarTest, ARefreshWhileAHostIsBusyKeepsTheBarLoading)
{
    auto a = hosts.connect(QStringLiteral("127.0.0.2"));
    make();
    ASSERT_TRUE(loadedAndHeard());
    const int counter = bloc->state().data().refreshCounter;

    a->reportLoading(true);
    ASSERT_TRUE(waitUntil([&] { return bloc->state().isLoading(); }, 2s));
    a->setCanPush(true);
    // Waits for the refresh itself to be counted and heard; checking for loading straight away
    // would pass before the refresh had been handled.
    ASSERT_TRUE(waitUntil([&] { return bloc->state().data().refreshCounter == counter + 1 && idle(); }, 2s));
    EXPECT_TRUE(bloc->state().isLoading());
    a->reportLoading(false);
    ASSERT_TRUE(loadedAndHeard());
    // The same kind of refresh with no busy host: this time the bar must remain loaded.
    a->setCanPush(false);
    ASSERT_TRUE(waitUntil([&] { return bloc->state().data().refreshCounter == counter + 2 && idle(); }, 2s));
    EXPECT_EQ(bloc->state().kind(), Kind::loaded);

    a->reportLoading(true);
    ASSERT_TRUE(waitUntil([&] { return bloc->state().isLoading(); }, 2s));
    // The host leaves without ever reporting that it is done, so its busy mark has to go with it
    // or the bar would load forever.
    hosts.drop(a);
    ASSERT_TRUE(waitUntil([&] { return bloc->state().data().hosts.isEmpty(); }, 3s));
    EXPECT_TRUE(loadedAndHeard());
}
