// Drops, removal of columns and modules, and stereo switches, over
// in-memory hosts with the real host operations.
#include "../support/creator_fixture.h"

#include "core/aes70/custom/aes70_get.h"
#include "feature/creator/application/path_removal_helper.h"
#include "feature/creator/application/stereo_state_transition_handler.h"

using testing_support::waitUntil;

// Base for the edit tests: one host with chosen modules, a drop that waits for its effects, and a
// lookup of where the host itself holds a module. The creator's columns and the host's paths are
// separate data, so tests check both.
class CreatorEditTest : public CreatorTest {
protected:
    // A host with the given modules, the creator on it.
    std::shared_ptr<MemoryHost> start(QList<std::shared_ptr<MemoryModule>> modules, MemoryHostConfig cfg = {})
    {
        // The modules argument replaces whatever cfg.modules held. The host is added before the
        // bloc is made, so the bloc starts with the host already there.
        cfg.modules = std::move(modules);
        auto host = addHost(1, cfg);
        makeBloc();
        return host;
    }
    // Settles after adding the event, so callers can read the creator and the host right away.
    // fromPath and fromRow are empty when the module does not come from a cell; toPath and toRow
    // count creator columns and rows from zero.
    void drop(ModuleRepositoryPtr m, bool placeholder, std::optional<int> fromPath, std::optional<int> fromRow, int toPath, int toRow,
              bool rightHalf = false)
    {
        bloc->add(CreatorModuleDragAccepted(std::move(m), placeholder, fromPath, fromRow, toPath, toRow, rightHalf));
        settle();
    }
    // Gives the first host path that holds the module, or -1. A stereo module stands in two paths,
    // so -1 proves that both halves are gone, while any other result only locates the first one.
    int hostColumnOf(const HostRepository &host, const ModuleRepositoryPtr &m) const
    {
        const auto paths = host.hostCreatorData().paths;
        for (int i = 0; i < paths.size(); ++i)
            if (paths[i].moduleRepositories.contains(m))
                return i;
        return -1;
    }
};

TEST_F(CreatorEditTest, PlaceholderDropOnADigitalHostPlacesOnTheHostThenAssignsTheSlotsInput)
{
    auto module = MemoryModule::make(41, 2, hostUrl(1));
    MemoryHostConfig cfg;
    cfg.guid = GUID({0}, {1}, {7, 1});
    cfg.inputs = 16;
    auto host = start({module}, cfg);
    // Events recorded while the bloc started up would otherwise stand ahead of the drop.
    recorder->events.clear();
    drop(module, true, std::nullopt, std::nullopt, 0, 0);
    // Drop, the merge the host's publication brings, then the input.
    QStringList order;
    // Runs of the same event collapse to one entry, so the check is about order and not about how
    // often an event repeats. Later events are tolerated, as only the first three entries are
    // compared.
    for (const auto &e : recorder->events)
        if (order.isEmpty() || order.last() != e)
            order << e;
    ASSERT_GE(order.size(), 3);
    EXPECT_EQ(order.mid(0, 3), (QStringList{"CreatorModuleDragAccepted", "CreatorHostCreatorDataUpdated", "CreatorPathDetailsProccessed"}));
    ASSERT_EQ(data().paths.size(), 1);
    EXPECT_EQ(data().paths[0].input, QStringLiteral("10"));
    EXPECT_EQ(data().paths[0].moduleRepositories.value(0), module);
    EXPECT_EQ(data().paths[0].hostPathIndex, 0);
    EXPECT_TRUE(module->stateData().isLoadedInCreator);
    // The drop was made with the placeholder flag set, yet the flag is down again once the whole
    // sequence has settled, while the dragged module is still remembered.
    EXPECT_FALSE(data().isLastDragFromPlaceHolder);
    EXPECT_EQ(data().lastModuleDragged, module);
}

TEST_F(CreatorEditTest, DropOnAHostPathWritesThatHostWithTheDragInvoker)
{
    auto a = MemoryModule::make(51, 1, hostUrl(1));
    auto b = MemoryModule::make(52, 2, hostUrl(1));
    auto host = start({a, b});
    drop(a, true, std::nullopt, std::nullopt, 0, 0);
    drop(b, true, std::nullopt, std::nullopt, 1, 0);
    ASSERT_EQ(data().paths.size(), 2);
    ASSERT_EQ(hostColumnOf(*host, b), 1);
    QList<HostCreatorDataInvoker> invokers;
    // Attached after the two setup drops, so the first invoker recorded belongs to the move and
    // not to the placing of a or b.
    auto listener = host->hostCreatorDataStream().listen([&](const HostCreatorData &d) { invokers << d.invoker; });
    // b moves below a, in column 0's bottom row: every column grows.
    drop(b, false, 1, 0, 0, 1);
    ASSERT_FALSE(invokers.isEmpty());
    EXPECT_EQ(invokers.first(), HostCreatorDataInvoker::moduleDrag);
    // A cell reads as id.slot, a dash is an empty cell, and a bar separates columns. Both columns
    // had two rows; filling row 1, the bottom one, adds a third empty row to each, also to the
    // column b has just left.
    EXPECT_EQ(grid(data().paths), QStringLiteral("51.1 52.2 - | - - -"));
    // The host's own path has the same three cells, with nullptr for the empty one, so the growth
    // reached the host and not just the creator.
    EXPECT_EQ(host->hostCreatorData().paths[0].moduleRepositories, (ModuleCells{a, b, nullptr}));
}

TEST_F(CreatorEditTest, DropOnAFreePathChangesNoHostAndTheSameCellChangesNothing)
{
    auto a = MemoryModule::make(61, 1, hostUrl(1));
    auto host = start({a});
    bloc->add(CreatorEmptyPathAdded());
    settle();
    int published = 0;
    // Counts publications from before the first drop, so the final zero covers both the drop into
    // the free column and the drop onto the same cell.
    auto listener = host->hostCreatorDataStream().listen([&](const HostCreatorData &) { ++published; });
    drop(a, false, std::nullopt, std::nullopt, 0, 0);
    EXPECT_EQ(grid(data().paths), QStringLiteral("61.1 -"));
    const CreatorState before = bloc->state();
    // Source and target are both column 0, row 0. The columns are compared with the copy taken
    // just before, so an extra row or column would show.
    drop(a, false, 0, 0, 0, 0);
    EXPECT_EQ(bloc->state().data.paths, before.data.paths);
    EXPECT_EQ(published, 0);
}

// A module moved from its host's path into a free column is still placed:
// the library offers no second tile of it.
TEST_F(CreatorEditTest, AModuleMovedIntoAFreeColumnStaysPlaced)
{
    auto a = MemoryModule::make(62, 1, hostUrl(1));
    auto host = start({a});
    drop(a, true, std::nullopt, std::nullopt, 0, 0);
    ASSERT_EQ(hostColumnOf(*host, a), 0);
    bloc->add(CreatorEmptyPathAdded());
    settle();
    // The new column is appended, so it is the last one. A hostPathIndex of -1 marks a column that
    // belongs to no host, and the test would prove nothing if this were a host column.
    const int free = static_cast<int>(data().paths.size()) - 1;
    ASSERT_EQ(data().paths[free].hostPathIndex, -1);
    drop(a, false, 0, 0, free, 0);
    // The host no longer holds the module, but the creator does. isLoadedInCreator therefore has
    // to follow the creator's columns and not the host's paths.
    EXPECT_EQ(hostColumnOf(*host, a), -1);
    EXPECT_EQ(data().paths[free].moduleRepositories.value(0), a);
    EXPECT_TRUE(a->stateData().isLoadedInCreator);
}

TEST_F(CreatorEditTest, StereoModuleOnTheLastColumnGetsAColumnForItsRightHalf)
{
    auto s = MemoryModule::make(71, 3, hostUrl(1), true);
    start({s});
    bloc->add(CreatorEmptyPathAdded());
    settle();
    // There is only column 0 at this point, so the right half has nowhere to go until a second
    // column is made for it.
    drop(s, false, std::nullopt, std::nullopt, 0, 0);
    EXPECT_EQ(grid(data().paths), QStringLiteral("71.3 - | 71.3 -"));
    EXPECT_EQ(labels(), (QStringList{"Path 1", "Path 2"}));
    // The subscription is keyed by the module's id, 71, and registered as the first instance; a
    // second key appears only once the module is split.
    EXPECT_TRUE(bloc->moduleIsStereoSubscriptions().contains(StereoSubscriptionKey::first(71)));
}

TEST_F(CreatorEditTest, RemovingAStereoModuleFromAHostPathClearsItsRightHalfAtOnce)
{
    auto s = MemoryModule::make(81, 3, hostUrl(1), true);
    auto host = start({s});
    drop(s, true, std::nullopt, std::nullopt, 0, 0);
    ASSERT_EQ(data().paths.size(), 2);
    ASSERT_EQ(grid(data().paths).count(QStringLiteral("81.3")), 2);
    QList<CreatorState> states;
    auto listener = bloc->listen([&](const CreatorState &st) { states << st; });
    // A copy, because the column in the live state changes as soon as the removal is handled.
    const Path left = data().paths[0];
    // The last two arguments are the creator column and row. The host path comes first here, since
    // this column belongs to a host; removals from free columns pass -1 in both host places.
    bloc->add(CreatorModuleRemoved(s, left.pathIndex, 0, 0, 0));
    settle();
    ASSERT_FALSE(states.isEmpty());
    // The first state already lacks the right half, before the host answers.
    EXPECT_EQ(states.first().kind, CreatorStateKind::loadedData);
    // Only the left cell was named in the event, so the right half in column 1 must have been
    // found and cleared by the bloc itself.
    EXPECT_EQ(states.first().data.paths[1].moduleRepositories.value(0), nullptr);
    EXPECT_EQ(hostColumnOf(*host, s), -1);
    EXPECT_FALSE(s->stateData().isLoadedInCreator);
}

TEST_F(CreatorEditTest, RemovingFromAFreePathUnloadsTheModuleAndItsOtherHalf)
{
    auto s = MemoryModule::make(91, 1, hostUrl(1), true);
    start({s});
    bloc->add(CreatorEmptyPathAdded());
    // Two free columns are needed so that the right half lands in an existing one and no column
    // has to be made.
    bloc->add(CreatorEmptyPathAdded());
    settle();
    drop(s, false, std::nullopt, std::nullopt, 0, 0);
    ASSERT_EQ(grid(data().paths), QStringLiteral("91.1 - | 91.1 -"));
    // The -1 pair says there is no host path to clear. The event names column 0, row 0, and the
    // half in column 1 has to go with it.
    bloc->add(CreatorModuleRemoved(s, -1, -1, 0, 0));
    settle();
    EXPECT_EQ(grid(data().paths), QStringLiteral("- - | - -"));
    EXPECT_FALSE(s->stateData().isLoadedInCreator);
}

TEST_F(CreatorEditTest, DeletingAColumnFreesTheRightHalfThatStaysInTheCreatorAndOnTheHost)
{
    auto s = MemoryModule::make(101, 3, hostUrl(1), true);
    auto host = start({s});
    drop(s, true, std::nullopt, std::nullopt, 0, 0);
    ASSERT_EQ(data().paths.size(), 2);
    // Read before the deletion, because column 1 moves to index 0 once column 0 is gone, while the
    // host's path keeps its index.
    const int rightHostPath = data().paths[1].pathIndex;
    ASSERT_GE(rightHostPath, 0);
    bloc->add(CreatorCleared(CreatorClearType::path, 0));
    settle();
    EXPECT_EQ(hostColumnOf(*host, s), -1);
    // Looks at the right half's path by its saved index, the one the deleted column did not name.
    EXPECT_FALSE(host->hostCreatorData().paths[rightHostPath].moduleRepositories.contains(s));
    for (const auto &p : data().paths)
        EXPECT_FALSE(p.moduleRepositories.contains(s));
}

// A stereo module whose left half sits in a free column and whose right half
// sits in a host's column: removing the left half frees the right half on its
// host too, whether the column is deleted or the module removed in the dialog.
TEST_F(CreatorEditTest, RemovingTheLeftHalfFromAFreeColumnFreesTheRightHalfOnItsHost)
{
    for (const bool deleteColumn : {true, false}) {
        SCOPED_TRACE(deleteColumn ? "column deleted" : "module removed");
        if (!deleteColumn) {
            // The framework sets the fixture up once per test, so the second round rebuilds it by
            // hand. Without this the host and columns of the first round would still be there.
            TearDown();
            SetUp();
        }
        auto a = MemoryModule::make(121, 1, hostUrl(1));
        auto s = MemoryModule::make(123, 3, hostUrl(1), true);
        auto host = start({a, s});
        bloc->add(CreatorEmptyPathAdded());
        settle();
        // The free column already holds index 0, so placing a at index 1 makes a host column
        // beside it.
        drop(a, true, std::nullopt, std::nullopt, 1, 0);
        // Row 1 of column 0 takes the left half, and the right half falls beside it in column 1,
        // under a. The assertions below confirm this mixed layout before anything is removed.
        drop(s, false, std::nullopt, std::nullopt, 0, 1);
        ASSERT_EQ(data().paths.size(), 2) << grid(data().paths).toStdString();
        ASSERT_EQ(data().paths[0].hostPathIndex, -1);
        ASSERT_NE(data().paths[1].hostPathIndex, -1);
        ASSERT_EQ(data().paths[0].moduleRepositories.value(1), s) << grid(data().paths).toStdString();
        ASSERT_EQ(data().paths[1].moduleRepositories.value(1), s) << grid(data().paths).toStdString();
        ASSERT_NE(hostColumnOf(*host, s), -1);
        if (deleteColumn)
            bloc->add(CreatorCleared(CreatorClearType::path, 0));
        else
            bloc->add(CreatorModuleRemoved(s, -1, -1, 0, 1));
        settle();
        EXPECT_EQ(hostColumnOf(*host, s), -1);
        // Only the stereo module leaves; a shares the host path with the right half and must
        // survive the cleanup.
        EXPECT_NE(hostColumnOf(*host, a), -1);
        for (const auto &p : data().paths)
            EXPECT_FALSE(p.moduleRepositories.contains(s)) << grid(data().paths).toStdString();
        EXPECT_FALSE(s->stateData().isLoadedInCreator);
    }
}

// A free column holds one half of a stereo module whose other half sits in a
// host's column, and the device routes what the editor shows. Taking the
// free column away, by deleting it or by removing the module in the dialog,
// takes the module out of the host's path: the host then has a change to
// push, says so, and publishes its data.
TEST_F(CreatorEditTest, TakingAwayAFreeColumnsStereoHalfLeavesItsHostWithAChangeToPush)
{
    struct Case {
        const char *name;
        bool leftHalfFree;
        bool deleteColumn;
    };
    const Case cases[] = {
        {"left half free, column deleted", true, true},
        {"right half free, column deleted", false, true},
        {"left half free, module removed", true, false},
        {"right half free, module removed", false, false},
    };
    bool first = true;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // std::exchange returns the old value, so the first pass skips the reset and later passes
        // get a fresh fixture.
        if (!std::exchange(first, false)) {
            TearDown();
            SetUp();
        }
        auto a = MemoryModule::make(151, 1, hostUrl(1));
        auto s = MemoryModule::make(153, 3, hostUrl(1), true);
        auto host = start({a, s});
        // The left half is always dropped into column 0 and the right half lands in column 1.
        // Choosing which of the two is free therefore chooses the free half: 0 for the left, 1 for
        // the right.
        const int freeColumn = c.leftHalfFree ? 0 : 1;
        const int hostColumn = 1 - freeColumn;
        // Columns take their index from the order in which they are made, so the free column is
        // added before the host column in one branch and after it in the other.
        if (c.leftHalfFree) {
            bloc->add(CreatorEmptyPathAdded());
            settle();
            drop(a, true, std::nullopt, std::nullopt, 1, 0);
        } else {
            drop(a, true, std::nullopt, std::nullopt, 0, 0);
            bloc->add(CreatorEmptyPathAdded());
            settle();
        }
        drop(s, false, std::nullopt, std::nullopt, 0, 1);
        ASSERT_EQ(data().paths.size(), 2) << grid(data().paths).toStdString();
        ASSERT_EQ(data().paths[freeColumn].hostPathIndex, -1);
        ASSERT_NE(data().paths[hostColumn].hostPathIndex, -1);
        ASSERT_EQ(data().paths[0].moduleRepositories.value(1), s) << grid(data().paths).toStdString();
        ASSERT_EQ(data().paths[1].moduleRepositories.value(1), s) << grid(data().paths).toStdString();
        ASSERT_NE(hostColumnOf(*host, s), -1);
        // Brings the host to a state with nothing to push, which the next line confirms. Otherwise
        // the drops above would already have left a change pending, and the final check could pass
        // without the removal doing anything.
        host->routeAsEdited();
        ASSERT_FALSE(host->canPushHostUpdate());
        // Both listeners start after the setup, so what they collect comes from the removal alone.
        QList<bool> canPush;
        auto canPushListener = host->canPushHostUpdateStream().listen([&](bool v) { canPush << v; });
        int published = 0;
        auto dataListener = host->hostCreatorDataStream().listen([&](const HostCreatorData &) { ++published; });

        if (c.deleteColumn)
            bloc->add(CreatorCleared(CreatorClearType::path, freeColumn));
        else
            bloc->add(CreatorModuleRemoved(s, -1, -1, freeColumn, 1));
        settle();

        EXPECT_EQ(hostColumnOf(*host, s), -1);
        EXPECT_NE(hostColumnOf(*host, a), -1);
        EXPECT_TRUE(host->canPushHostUpdate());
        // The empty check comes first because last() needs at least one element. The stream has to
        // announce the change as well as the getter reporting it.
        EXPECT_TRUE(!canPush.isEmpty() && canPush.last());
        EXPECT_GE(published, 1);
        for (const auto &p : data().paths)
            EXPECT_FALSE(p.moduleRepositories.contains(s)) << grid(data().paths).toStdString();
        EXPECT_FALSE(s->stateData().isLoadedInCreator);
    }
}

TEST_F(CreatorEditTest, ClearingTouchesEveryHostAndAFreeColumnNone)
{
    auto a = MemoryModule::make(111, 1, hostUrl(1));
    auto host = start({a});
    bloc->add(CreatorEmptyPathAdded());
    settle();
    drop(a, false, std::nullopt, std::nullopt, 0, 0);
    // Deleting the free column: no host call.
    bloc->add(CreatorCleared(CreatorClearType::path, 0));
    settle();
    // The module stands only in a free column, so deleting that column gives the host nothing to
    // clear.
    EXPECT_EQ(host->clearCalls, 0);
    EXPECT_TRUE(data().paths.isEmpty());
    EXPECT_FALSE(a->stateData().isLoadedInCreator);

    // The only column, a host path, then a system clear with only free paths.
    drop(a, true, std::nullopt, std::nullopt, 0, 0);
    ASSERT_EQ(data().paths.size(), 1);
    bloc->add(CreatorCleared(CreatorClearType::path, 0));
    settle();
    EXPECT_TRUE(data().paths.isEmpty());
    EXPECT_EQ(hostColumnOf(*host, a), -1);
    bloc->add(CreatorEmptyPathAdded());
    bloc->add(CreatorCleared(CreatorClearType::system));
    settle();
    // The counter runs over the whole test: the two column deletions and the system clear together
    // make one call. The system clear reaches the host although just a free column was left.
    EXPECT_EQ(host->clearCalls, 1);
    EXPECT_TRUE(data().paths.isEmpty());
    // An empty creator leaves no module with a path label.
    EXPECT_EQ(a->stateData().pathLabel, QString());
}

// The first host fails its part of a clear: its loading still ends, the user
// is told which host, the second host is still cleared, and neither host nor
// creator keeps a module placed.
TEST_F(CreatorEditTest, AHostFailingItsClearIsNamedAndTheNextHostIsStillCleared)
{
    struct Case {
        const char *name;
        // The action is stored and run later, after the fixture of its case is ready. The lambdas
        // capture this, so they read bloc and manager at the time of the call and act on the
        // rebuilt ones, although the table is built once.
        std::function<void()> clear;
        bool refuseNameWrite;
        bool failNameRead;
    };
    const Case cases[] = {
        {"clear with labels, a name write refused", [this] { bloc->add(CreatorCleared(CreatorClearType::systemLabel)); },
         true, false},
        {"clear, a name read failing", [this] { bloc->add(CreatorCleared(CreatorClearType::system)); }, false, true},
        {"the clear before a snapshot, a name write refused",
         [this] { manager->snapshotNotifier().addSnapshot(Snapshot{QStringLiteral("S"), {}}); }, true, false},
    };
    bool first = true;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (!std::exchange(first, false)) {
            TearDown();
            SetUp();
        }
        auto a = MemoryModule::make(131, 1, hostUrl(1));
        auto b = MemoryModule::make(132, 1, hostUrl(2));
        MemoryHostConfig configA;
        configA.serialNumber = QStringLiteral("HOST-A");
        configA.modules = {a};
        MemoryHostConfig configB;
        configB.serialNumber = QStringLiteral("HOST-B");
        configB.modules = {b};
        auto hostA = addHost(1, configA);
        auto hostB = addHost(2, configB);
        makeBloc();
        drop(a, true, std::nullopt, std::nullopt, 0, 0);
        drop(b, true, std::nullopt, std::nullopt, 1, 0);
        ASSERT_NE(hostColumnOf(*hostA, a), -1);
        ASSERT_NE(hostColumnOf(*hostB, b), -1);
        // The faults are armed after both modules are placed, so the setup itself succeeds and
        // only the clear meets them. For a refused write the fake device answers with the locked
        // status.
        if (c.refuseNameWrite)
            hostA->device.answers.insert(AES70Get::rootBlock, FakeDevice::Answer{static_cast<int>(OcaStatus::locked)});
        hostA->routing->failNameReads = c.failNameRead;
        QList<bool> loading;
        auto loadingListener = hostA->loadingStream().listen([&](bool on) { loading << on; });
        QStringList prompts;
        // The prefix keeps the prompt type in the recorded text, so a success message could not
        // pass for the expected error.
        auto promptListener = manager->promptRepository().promptStream().listen([&](const Prompt &p) {
            prompts << (p.type == PromptType::error ? QStringLiteral("error: ") : QStringLiteral("ok: ")) + p.message;
        });
        c.clear();
        settle();
        ASSERT_FALSE(loading.isEmpty());
        // The last value matters, not the count: a host left loading after its failure would end
        // on true.
        EXPECT_FALSE(loading.last());
        // Comparing the whole list also proves that there is one prompt only, with none for the
        // second host and no success message after the error.
        EXPECT_EQ(prompts, QStringList{QStringLiteral("error: Unable to clear host HOST-A.")});
        EXPECT_EQ(hostB->clearCalls, 1);
        // The failing host must lose its module too; an error in one part of the clear does not
        // excuse the rest.
        EXPECT_EQ(hostColumnOf(*hostA, a), -1);
        EXPECT_EQ(hostColumnOf(*hostB, b), -1);
        EXPECT_FALSE(a->stateData().isLoadedInCreator);
        for (const auto &p : data().paths)
            EXPECT_FALSE(p.moduleRepositories.contains(a) || p.moduleRepositories.contains(b)) << grid(data().paths).toStdString();
    }
}

TEST_F(CreatorEditTest, SplittingGivesTheSecondInstanceTheNextColumnAndJoiningRestoresTheSlot)
{
    auto s = MemoryModule::make(121, 3, hostUrl(1), true);
    auto host = start({s});
    drop(s, true, std::nullopt, std::nullopt, 0, 0);
    ASSERT_EQ(data().paths.size(), 2);
    // Kept from before the split, because the second instance has to take over the label of the
    // column where the right half stood.
    const QString rightLabel = data().paths[1].label;

    QList<CreatorState> states;
    auto listener = bloc->listen([&](const CreatorState &st) { states << st; });
    // The switch is thrown on the module and not through a bloc event, so the creator learns of it
    // only by its own subscription.
    testing_support::runTask(s->setIsStereo(false, true, true));
    settle();
    // One module in slot 3 becomes two repositories on the host, the original in slot 3 and a
    // second instance in slot 4.
    ASSERT_EQ(host->moduleRepositories().size(), 2);
    const ModuleRepositoryPtr second = host->moduleRepositories()[1];
    EXPECT_EQ(second->slotNumber(), 4);
    bool sawStereoState = false;
    // Other states may come before or after the stereo one, so it is enough that one of them has
    // this kind.
    for (const auto &st : states)
        sawStereoState = sawStereoState || st.kind == CreatorStateKind::moduleIsStereoUpdatedData;
    EXPECT_TRUE(sawStereoState);
    ASSERT_GE(data().paths.size(), 2);
    EXPECT_EQ(data().paths[0].moduleRepositories.value(0), s);
    EXPECT_EQ(data().paths[1].moduleRepositories.value(0), second);
    EXPECT_EQ(second->stateData().pathLabel, rightLabel);
    // The right half's host path holds the second instance on the host too.
    EXPECT_EQ(hostColumnOf(*host, second), data().paths[1].pathIndex);
    EXPECT_TRUE(bloc->moduleIsStereoSubscriptions().contains(StereoSubscriptionKey::second(121)));

    // Joined from the second instance: its slot goes back to 3.
    auto *fakeSecond = static_cast<MemoryModule *>(second.get());
    // The same switch as for splitting, but called on the second instance. Its slot returns from 4
    // to 3 and its subscription is dropped, which shows that joining works from either side.
    testing_support::runTask(fakeSecond->setIsStereo(true, false, true));
    settle();
    EXPECT_EQ(second->slotNumber(), 3);
    EXPECT_FALSE(bloc->moduleIsStereoSubscriptions().contains(StereoSubscriptionKey::second(121)));
}

// An unlinked pair whose left column was deleted, linked again: its second
// instance leaves the column and the host path it stood in.
TEST_F(CreatorEditTest, LinkingAPairWhoseLeftHalfIsNotPlacedTakesOutTheSecondInstance)
{
    auto s = MemoryModule::make(122, 3, hostUrl(1), true);
    auto host = start({s});
    drop(s, true, std::nullopt, std::nullopt, 0, 0);
    testing_support::runTask(s->setIsStereo(false, true, true));
    settle();
    ASSERT_EQ(host->moduleRepositories().size(), 2);
    const ModuleRepositoryPtr second = host->moduleRepositories()[1];
    ASSERT_EQ(data().paths.value(1).moduleRepositories.value(0), second);
    // After the split the two instances are separate modules, so deleting column 0 takes out s and
    // leaves the second instance in its column and host path. The two assertions below confirm
    // that starting point.
    bloc->add(CreatorCleared(CreatorClearType::path, 0));
    settle();
    ASSERT_EQ(hostColumnOf(*host, s), -1);
    ASSERT_NE(hostColumnOf(*host, second), -1);

    // The pair is linked from the first instance, which stands in no column. The second instance
    // therefore cannot become the right half of a placed module and has to leave both the creator
    // and the host.
    testing_support::runTask(s->setIsStereo(true, true, true));
    settle();
    for (const auto &p : data().paths)
        EXPECT_FALSE(p.moduleRepositories.contains(second)) << "column " << p.creatorPathIndex;
    EXPECT_EQ(hostColumnOf(*host, second), -1);
    EXPECT_FALSE(bloc->moduleIsStereoSubscriptions().contains(StereoSubscriptionKey::second(122)));
}

TEST_F(CreatorEditTest, DualSideChainModuleMovesItsSecondBusToTheSecondHalfAndBack)
{
    // Three "auxiliary" ports are just enough to count as dual side chain; the module named plain
    // below is made without this list.
    const QStringList dualPorts = {"in", "auxiliary", "auxiliary", "auxiliary", "out"};
    auto s = MemoryModule::make(131, 3, hostUrl(1), true, dualPorts);
    s->updateStateData(s->stateData().copyWith(
        {.chainedBusNumber = 1, .chainedBusColorValue = 11, .secondChainedBusNumber = 2, .secondChainedBusColorValue = 22}));
    auto plain = MemoryModule::make(132, 5, hostUrl(1), true);
    plain->updateStateData(plain->stateData().copyWith(
        {.chainedBusNumber = 1, .chainedBusColorValue = 11, .secondChainedBusNumber = 2, .secondChainedBusColorValue = 22}));
    // Stands for the second half after a split: the next slot, 4, with original slot 3 pointing
    // back to s.
    auto other = MemoryModule::make(131, 4, hostUrl(1), false, dualPorts);
    other->m_originalSlot = 3;

    // Called directly on the modules, without host or bloc. With false, for a split, bus 2 and
    // colour 22 move to the first bus of the second half, and s keeps bus 1 with its second bus
    // set to 0.
    StereoStateTransitionHandler::_checkProcessSideChain(*s, *other, false);
    EXPECT_EQ(other->stateData().chainedBusNumber, 2);
    EXPECT_EQ(other->stateData().chainedBusColorValue, 22);
    EXPECT_EQ(s->stateData().secondChainedBusNumber, 0);
    EXPECT_EQ(s->stateData().chainedBusNumber, 1);

    // With true, for a join, the second half's bus returns to s as its second bus, 2 with colour
    // 22, and the first bus stays 1.
    StereoStateTransitionHandler::_checkProcessSideChain(*s, *other, true);
    EXPECT_EQ(s->stateData().chainedBusNumber, 1);
    EXPECT_EQ(s->stateData().secondChainedBusNumber, 2);
    EXPECT_EQ(s->stateData().secondChainedBusColorValue, 22);

    // Two or fewer "auxiliary" ports: busses stay in both directions.
    for (bool join : {false, true}) {
        StereoStateTransitionHandler::_checkProcessSideChain(*plain, *other, join);
        EXPECT_EQ(plain->stateData().secondChainedBusNumber, 2);
    }
}

// The dashboard is handed the columns whenever a label or a module of one
// changes (a move within columns changes no label), and not otherwise.
TEST_F(CreatorEditTest, TheCreatorPublishesItsColumnsToTheDashboardWhenLabelsOrModulesChange)
{
    auto a = MemoryModule::make(141, 1, hostUrl(1));
    auto b = MemoryModule::make(142, 2, hostUrl(1));
    start({a, b});
    QList<QList<Path>> published;
    auto listener = manager->creatorPathStream().listen([&](const QList<Path> &paths) { published << paths; });
    struct Step {
        const char *what;
        std::function<void()> act;
        QString grid;  // the last publication's cells; empty: nothing published
    };
    // The steps run in order on one creator, each starting from the columns the one before left,
    // so they cannot be reordered or run alone.
    const Step steps[] = {
        {"a new column", [&] { drop(a, true, std::nullopt, std::nullopt, 0, 0); }, QStringLiteral("141.1 -")},
        {"another", [&] { drop(b, true, std::nullopt, std::nullopt, 1, 0); }, QStringLiteral("141.1 - | 142.2 -")},
        {"b under a, no label changed", [&] { drop(b, false, 1, 0, 0, 1); }, QStringLiteral("141.1 142.2 - | - - -")},
        {"a merge that changes nothing",
         [&] {
             bloc->add(CreatorHostCreatorDataUpdated({0}, false, HostCreatorDataInvoker::others));
             settle();
         },
         QString()},
    };
    for (const auto &step : steps) {
        // Emptied before each step, so an earlier publication cannot satisfy a later step or spoil
        // the one that expects none.
        published.clear();
        step.act();
        settle();
        if (step.grid.isEmpty()) {
            EXPECT_TRUE(published.isEmpty()) << step.what;
            continue;
        }
        ASSERT_FALSE(published.isEmpty()) << step.what;
        EXPECT_EQ(grid(published.last()), step.grid) << step.what;
        // The last publication must equal the creator's current columns in full, beyond the cells
        // that the grid text shows.
        EXPECT_EQ(published.last(), data().paths) << step.what;
    }
    EXPECT_EQ(a->stateData().pathLabel, QStringLiteral("Path 1"));
}

// A single-width dual-channel module counts as stereo but stands in one
// column: beside a mono module and a stereo one, whatever is done to it
// leaves their columns, on the creator and on the host, as they were.
class CreatorDualEditTest;
// One edit to run on the prepared columns and the grid expected after it. The edit takes the
// fixture by reference, and the fixture takes this struct as its parameter type, hence the forward
// declaration above.
struct DualEdit {
    const char *name;
    std::function<void(CreatorDualEditTest &, const std::shared_ptr<MemoryModule> &dual, const std::shared_ptr<MemoryModule> &other)> run;
    QString grid;
};

// GoogleTest finds this by argument type when it prints a parameter, so a failure shows the edit's
// name and not the raw bytes of the struct.
void PrintTo(const DualEdit &edit, std::ostream *out)
{
    *out << edit.name;
}

class CreatorDualEditTest : public CreatorEditTest, public ::testing::WithParamInterface<DualEdit> {
public:
    using CreatorEditTest::drop;
    // Public way for the edits to send an event of whatever type and wait for its effects, as drop
    // does for drags.
    template<typename Event>
    void add(Event event)
    {
        bloc->add(std::move(event));
        settle();
    }
};

TEST_P(CreatorDualEditTest, LeavesTheOtherColumnsAlone)
{
    auto dual = MemoryModule::make(11, 1, hostUrl(1), true);
    // Stereo is switched on in make, and this flag narrows the module to one column. Together they
    // give the case under test: stereo by its switch, one column by its width.
    dual->m_singleWidthDual = true;
    auto mono = MemoryModule::make(12, 2, hostUrl(1));
    auto stereo = MemoryModule::make(13, 3, hostUrl(1), true);
    // Stays out of the initial columns; it is there for the edit that drops a new mono module onto
    // the dual one.
    auto other = MemoryModule::make(15, 5, hostUrl(1));
    auto host = start({dual, mono, stereo, other});
    // The target is the current number of columns, read anew for each drop, so each module is
    // appended: dual in 0, mono in 1, and stereo in 2 with its right half in 3.
    for (const auto &m : {dual, mono, stereo})
        drop(m, true, std::nullopt, std::nullopt, static_cast<int>(data().paths.size()), 0);
    GetParam().run(*this, dual, other);
    settle();
    EXPECT_EQ(grid(data().paths).toStdString(), GetParam().grid.toStdString());
    // The host keeps the mono module in its slot's path and the stereo one in two.
    EXPECT_TRUE(host->hostCreatorData().paths[1].moduleRepositories.contains(mono));
    EXPECT_TRUE(host->hostCreatorData().paths[2].moduleRepositories.contains(stereo));
    EXPECT_TRUE(host->hostCreatorData().paths[3].moduleRepositories.contains(stereo));
    // At most one path may hold the dual module, since a second would mean it was treated as two
    // columns wide. None is also right, as after the edits that remove it.
    int holding = 0;
    for (const auto &p : host->hostCreatorData().paths)
        holding += p.moduleRepositories.contains(dual) ? 1 : 0;
    EXPECT_LE(holding, 1);
    // The library names one path for it.
    EXPECT_EQ(dual->stateData().secondSlotPathLabel.toStdString(), "");
    // Stops at the first column holding the stereo module, its left half, whose label the module
    // must carry. Deleting the dual module's column shifts the others, so the label is compared
    // with the column's present one.
    for (const auto &p : data().paths)
        if (p.moduleRepositories.contains(stereo)) {
            EXPECT_EQ(stereo->stateData().pathLabel.toStdString(), p.label.toStdString());
            break;
        }
}

// In the expected grids a drop into row 1, the bottom row, gives every column a third row, and a
// module dropped onto an occupied cell pushes the old one down: 15.5 takes row 0 and 11.1 goes to
// row 1. Removing the module keeps its empty column, while deleting the column shifts the rest
// left. The last lambda turns each name into part of the test's name, so names must be unique and
// hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Edits, CreatorDualEditTest,
    ::testing::Values(
        DualEdit{"placedFromThePlaceholder", [](auto &, auto &, auto &) {}, "11.1 - | 12.2 - | 13.3 - | 13.3 -"},
        DualEdit{"movedDownItsColumn", [](auto &t, auto &d, auto &) { t.drop(d, false, 0, 0, 0, 1); },
                 "- 11.1 - | 12.2 - - | 13.3 - - | 13.3 - -"},
        DualEdit{"aMonoModuleDroppedOntoIt", [](auto &t, auto &, auto &o) { t.drop(o, false, std::nullopt, std::nullopt, 0, 0); },
                 "15.5 11.1 - | - 12.2 - | - 13.3 - | - 13.3 -"},
        DualEdit{"removed",
                 [](auto &t, auto &d, auto &) { t.add(CreatorModuleRemoved(d, 0, 0, 0, 0)); },
                 "- - | 12.2 - | 13.3 - | 13.3 -"},
        DualEdit{"itsColumnDeleted",
                 [](auto &t, auto &, auto &) { t.add(CreatorCleared(CreatorClearType::path, 0)); },
                 "12.2 - | 13.3 - | 13.3 -"},
        DualEdit{"movedIntoTheLastColumn", [](auto &t, auto &d, auto &) { t.drop(d, false, 0, 0, 3, 1); },
                 "- - - | 12.2 - - | 13.3 - - | 13.3 11.1 -"},
        DualEdit{"itsStereoSwitchReleased", [](auto &, auto &d, auto &) { testing_support::runTask(d->setIsStereo(false, true, true)); },
                 "11.1 - | 12.2 - | 13.3 - | 13.3 -"}),
    [](const ::testing::TestParamInfo<DualEdit> &info) { return std::string(info.param.name); });
