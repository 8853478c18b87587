// The creator's state holder over in-memory hosts: states, events, the host
// list, order of handling, snapshots and the small handlers.
#include "../support/creator_fixture.h"

using testing_support::waitUntil;

namespace {
// Builds a column of empty cells. The default hostPathIndex of -1 marks a free column, one not
// tied to a host path.
Path columnWith(QString label, int cells, int hostPathIndex = -1)
{
    Path p;
    p.label = std::move(label);
    p.hostPathIndex = hostPathIndex;
    p.moduleRepositories = ModuleCells(cells, nullptr);
    return p;
}
}  // namespace

TEST(CreatorData, CopyWithResetsTheSnapshotFlagUnlessPassedAndKeepsTheLastDrag)
{
    const auto module = FakeModuleRepository::make(1, 1);
    CreatorData base;
    // Every field starts away from its default, so a case can tell a value that was kept from one
    // that was reset.
    base.isSnapshotLoaded = true;
    base.isSnapshotLoading = true;
    base.lastModuleDragged = module;
    base.isLastDragFromPlaceHolder = true;
    struct Case {
        const char *what;
        // Fields left out of the braces count as not passed, which is different from passing
        // false.
        CreatorData::Changes changes;
        bool loaded;
        bool loading;
        bool fromPlaceholder;
    };
    // With nothing passed, loaded drops from true to false while loading and the drag source stay
    // true. In the last case a null module counts as not passed, so the old one stays, yet the
    // false beside it is taken.
    const QList<Case> cases = {
        {"nothing passed", {}, false, true, true},
        {"loaded passed", {.isSnapshotLoaded = true}, true, true, true},
        {"loading cleared", {.isSnapshotLoading = false}, false, false, true},
        {"no module keeps the last drag", {.lastModuleDragged = nullptr, .isLastDragFromPlaceHolder = false}, false, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const CreatorData d = base.copyWith(c.changes);
        EXPECT_EQ(d.isSnapshotLoaded, c.loaded);
        EXPECT_EQ(d.isSnapshotLoading, c.loading);
        EXPECT_EQ(d.isLastDragFromPlaceHolder, c.fromPlaceholder);
        EXPECT_EQ(d.lastModuleDragged, module);
    }
    const auto other = FakeModuleRepository::make(2, 2);
    // A module that is not null does replace the last one dragged.
    EXPECT_EQ(base.copyWith({.lastModuleDragged = other}).lastModuleDragged, other);
}

TEST(CreatorState, EqualWhenKindAndDataAre)
{
    CreatorData a;
    a.paths = {columnWith(QStringLiteral("Path 1"), 1)};
    CreatorData b = a;
    EXPECT_EQ(CreatorState(CreatorStateKind::loadedData, a), CreatorState(CreatorStateKind::loadedData, b));
    // The data is still equal here, so the kind alone makes the difference.
    EXPECT_NE(CreatorState(CreatorStateKind::loadedData, a), CreatorState(CreatorStateKind::moduleIsStereoUpdatedData, b));
    // Writing to b leaves a as it was, because the list detaches on write. Equality must therefore
    // look inside the columns and not just at their number.
    b.paths[0].label = QStringLiteral("Path 2");
    EXPECT_NE(CreatorState(CreatorStateKind::loadedData, a), CreatorState(CreatorStateKind::loadedData, b));
    // The name is built from the kind, with Creator in front.
    EXPECT_EQ(CreatorState(CreatorStateKind::moduleIsStereoUpdatedData, a).name(), QStringLiteral("CreatorModuleIsStereoUpdatedData"));
}

TEST(CreatorEvents, TextFormsNameTheEventAndItsFieldsInOrder)
{
    const auto module = FakeModuleRepository::make(7, 3);
    struct Case {
        std::shared_ptr<CreatorEvent> event;
        const char *text;
    };
    // The cases cover the forms a field can take: an unset optional prints as null, while -1
    // prints as a number and an empty label leaves nothing after its colon. Enums carry their type
    // name, and a module appears as its URL, with port 50003 for the one made with (7, 3).
    const QList<Case> cases = {
        {std::make_shared<CreatorCleared>(CreatorClearType::path, 2),
         "CreatorCleared(clearType: CreatorClearType.path, creatorPathIndex: 2)"},
        {std::make_shared<CreatorModuleRemoved>(module, 1, -1, 4, 0),
         "CreatorModuleRemoved(moduleRepository: ws://10.0.0.1:50003/v0, pathIndex: 1, hostIndex: -1, creatorPathIndex: 4, moduleRepoIndex: 0)"},
        {std::make_shared<CreatorHostCreatorDataUpdated>(QList<int>{0, 2}, true, HostCreatorDataInvoker::moduleDrag),
         "CreatorHostCreatorDataUpdated(hostIndexes: [0, 2], reorder: true, invoker: HostCreatorDataInvoker.moduleDrag)"},
        {std::make_shared<CreatorPathDetailsProccessed>(DeviceUrl(QStringLiteral("10.0.0.2"), 50000), QStringLiteral("10"), std::nullopt,
                                                        std::nullopt, -1, 3, QString()),
         "CreatorPathDetailsProccessed(hostUrl: ws://10.0.0.2:50000/v0, input: 10, output: null, inputBus: null, outputBus: -1, "
         "creatorPathIndex: 3, label: )"},
        {std::make_shared<Creator48VMuteChanged>(true, 1), "Creator48VMuteChanged(isMuted: true, creatorPathIndex: 1)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.event->toString(), QString::fromUtf8(c.text));
}

TEST_F(CreatorTest, StartsWithTheHostListAndFollowsItWithOneSortingMergeOfTheHostThatJoined)
{
    makeBloc();
    EXPECT_TRUE(data().hosts.isEmpty());
    // Drops what starting up recorded, so that the first event below is the one caused by the host
    // joining.
    recorder->events.clear();
    recorder->texts.clear();

    auto host = addHost(1);
    ASSERT_EQ(data().hosts.size(), 1);
    EXPECT_EQ(data().hosts[0], host);
    // The list change, then one merge with reordering.
    const QStringList merges = recorder->texts.filter(QStringLiteral("CreatorHostCreatorDataUpdated("));
    // Further merges may follow, so the count is a lower bound and the first one is checked in
    // detail.
    ASSERT_GE(merges.size(), 1);
    // events holds bare names and texts holds the full forms with their fields, so the order is
    // read from one and the arguments from the other.
    EXPECT_EQ(recorder->events.first(), QStringLiteral("CreatorHostRepositoriesUpdated"));
    EXPECT_TRUE(merges[0].contains(QStringLiteral("hostIndexes: [0], reorder: true"))) << merges[0].toStdString();
}

TEST_F(CreatorTest, EmptyPathAddedGivesOneFreeColumnAsTallAsTheOthers)
{
    MemoryHostConfig cfg;
    cfg.modules = {MemoryModule::make(11, 1, hostUrl(1))};
    addHost(1, cfg);
    makeBloc();
    const ModuleRepositoryPtr module = cfg.modules[0];

    // No column: one cell, "Path 1".
    bloc->add(CreatorEmptyPathAdded());
    settle();
    ASSERT_EQ(data().paths.size(), 1);
    EXPECT_EQ(labels(), QStringList{"Path 1"});
    EXPECT_EQ(data().paths[0].moduleCount(), 1);
    EXPECT_EQ(data().paths[0].hostPathIndex, -1);
    // A free column has neither a host path nor a path index, and both show that as -1.
    EXPECT_EQ(data().paths[0].pathIndex, -1);
    EXPECT_EQ(bloc->state().kind, CreatorStateKind::loadedData);

    // Each drop on the bottom row of the free column adds a row: five rows.
    bloc->add(CreatorModuleDragAccepted(module, false, std::nullopt, std::nullopt, 0, 0, false));
    // Each round moves the module from row - 1 to row, which is the bottom row at that moment: the
    // height goes 2, 3, 4, 5 and the module ends in row 3.
    for (int row = 1; row < 4; ++row)
        bloc->add(CreatorModuleDragAccepted(module, false, 0, row - 1, 0, row, false));
    settle();
    ASSERT_EQ(data().paths[0].moduleCount(), 5);

    bloc->add(CreatorEmptyPathAdded());
    settle();
    ASSERT_EQ(data().paths.size(), 2);
    EXPECT_EQ(labels(), (QStringList{"Path 1", "Path 2"}));
    // The new column takes the height of the existing one, 5, instead of the single cell it gets
    // in an empty creator.
    EXPECT_EQ(data().paths[1].moduleCount(), 5);
    EXPECT_EQ(data().paths[1].creatorPathIndex, 1);
    // Columns are separated by a bar and a dash is an empty cell, so the module stands fourth in
    // the first column.
    EXPECT_EQ(grid(data().paths), QStringLiteral("- - - 11.1 - | - - - - -"));
}

TEST_F(CreatorTest, EventsAddedWhileAHandlerWaitsOnAHostRunAfterIt)
{
    auto host = addHost(1);
    makeBloc();
    morvi::Completer<void> release;
    // Makes the host's clear wait until release is completed, which keeps the handler suspended in
    // the middle of its work.
    host->holdClear = release;
    bloc->add(CreatorCleared(CreatorClearType::system));
    // The second event must arrive while the first handler is waiting on the host, so the test
    // first makes sure that the clear was called.
    EXPECT_TRUE(waitUntil([&] { return host->clearCalls == 1; }, 2s));
    bloc->add(CreatorEmptyPathAdded());
    testing_support::spin(30ms);
    // Still waiting on the host: the column is not there yet.
    EXPECT_TRUE(data().paths.isEmpty());
    // Just the clear is running: the added event is queued and has not started a handler.
    EXPECT_EQ(bloc->runningHandlers(), 1);
    release.complete();
    settle();
    EXPECT_EQ(labels(), QStringList{"Path 1"});
}

TEST_F(CreatorTest, SnapshotGivesLoadStartedClearWithLabelsLoadedAndTheLoadingFlagBetween)
{
    addHost(1);
    makeBloc();
    // Both outcomes run on the same bloc, so the second pass also shows that a finished load
    // leaves nothing behind that upsets the next one.
    for (bool succeeds : {true, false}) {
        SCOPED_TRACE(succeeds ? "load succeeds" : "load fails");
        loaderResult = succeeds;
        recorder->events.clear();
        recorder->texts.clear();
        // Declared before the listener, which writes to it, so it is destroyed after the listener
        // is gone.
        QList<CreatorState> states;
        auto listener = bloc->listen([&](const CreatorState &s) { states << s; });
        manager->snapshotNotifier().addSnapshot(Snapshot{QStringLiteral("Evening"), {}});
        settle();
        QStringList mine;
        // Merges can come in between at points this test does not fix, so they are left out before
        // the order is compared.
        for (const auto &t : recorder->texts)
            if (!t.startsWith(QStringLiteral("CreatorHostCreatorDataUpdated")))
                mine << t;
        // The clear before the load is of type systemLabel, while the one after a failed load is
        // of type system.
        QStringList expected = {"CreatorSnapshotLoadStarted()",
                                "CreatorCleared(clearType: CreatorClearType.systemLabel, creatorPathIndex: null)",
                                "CreatorSnapshotLoaded(snapshot: Evening)"};
        if (!succeeds)
            expected << "CreatorCleared(clearType: CreatorClearType.system, creatorPathIndex: null)";
        EXPECT_EQ(mine, expected);
        EXPECT_EQ(loaded->last(), QStringLiteral("Evening"));
        ASSERT_GE(states.size(), 2);
        EXPECT_TRUE(states.first().data.isSnapshotLoading);
        // Loading from the first state to the end of the load.
        int endOfLoad = -1;
        // Finds the first state that no longer says loading. An index above 0 means that at least
        // one loading state came before it.
        for (int i = 0; i < states.size(); ++i)
            if (!states[i].data.isSnapshotLoading) {
                endOfLoad = i;
                break;
            }
        ASSERT_GT(endOfLoad, 0);
        // Expected for both outcomes: the end of a load sets this flag even when the loader
        // reported failure.
        EXPECT_TRUE(states[endOfLoad].data.isSnapshotLoaded);
        EXPECT_FALSE(data().isSnapshotLoading);
    }
}

TEST_F(CreatorTest, SnapshotFlagSurvivesAMergeAndClearsOnAnyOtherChange)
{
    auto host = addHost(1);
    makeBloc();
    bloc->add(CreatorEmptyPathAdded());
    manager->snapshotNotifier().addSnapshot(Snapshot{QStringLiteral("S"), {}});
    settle();
    ASSERT_TRUE(data().isSnapshotLoaded);
    // copyWith drops the flag unless it is passed, so a merge has to carry it over for this to
    // hold.
    bloc->add(CreatorHostCreatorDataUpdated({0}, false, HostCreatorDataInvoker::others));
    settle();
    EXPECT_TRUE(data().isSnapshotLoaded);
    // Adds a column first, so the title change has a column 0 to act on whatever the snapshot's
    // clear left.
    bloc->add(CreatorEmptyPathAdded());
    bloc->add(CreatorPathTitleChanged(QStringLiteral("Keys"), 0));
    settle();
    EXPECT_FALSE(data().isSnapshotLoaded);
}

TEST_F(CreatorTest, SideChainGoesToTheModulesHostAndUnknownUrlsAreLogged)
{
    MemoryHostConfig cfg;
    cfg.modules = {MemoryModule::make(21, 2, hostUrl(1))};
    addHost(1, cfg);
    makeBloc();
    LogCapture log;
    const ModuleRepositoryPtr module = cfg.modules[0];
    // The module is addressed by its URL, so the creator has to find the host that owns it; the
    // bus number and its colour travel together.
    bloc->add(CreatorModuleSideChainUpdated(module->deviceUrl(), 3, 0xFF112233));
    settle();
    EXPECT_EQ(module->stateData().chainedBusNumber, 3);
    EXPECT_EQ(module->stateData().chainedBusColorValue, 0xFF112233);
    // Choosing the bus it already has clears it.
    bloc->add(CreatorModuleSideChainUpdated(module->deviceUrl(), 3, 0xFF112233));
    settle();
    // 0 stands for no bus.
    EXPECT_EQ(module->stateData().chainedBusNumber, 0);

    // No host in this test has a module at this address. It is logged as an error, unlike the
    // wrong indexes in the next test, which give warnings.
    const DeviceUrl nowhere(QStringLiteral("10.9.9.9"), 50001);
    bloc->add(CreatorModuleSideChainUpdated(nowhere, 1, 1));
    settle();
    EXPECT_TRUE(log.contains(QStringLiteral("Module not found for url: ") + nowhere.url(), LogLevel::error));
}

TEST_F(CreatorTest, IndexesOutsideTheListsEndWithAWarningAndNoChange)
{
    addHost(1);
    makeBloc();
    bloc->add(CreatorEmptyPathAdded());
    settle();
    // Compared after each case, so a change made by one case would also show in those that follow.
    const CreatorState before = bloc->state();
    // Carries the URL of host 1, but was not in the configuration the host was added with.
    const auto module = FakeModuleRepository::make(5, 1, {QStringLiteral("in"), QStringLiteral("out")}, hostUrl(1));
    struct Case {
        const char *what;
        std::shared_ptr<const CreatorEvent> event;
    };
    // There is one host, at index 0, and one column, also at index 0, so larger indexes point past
    // the end. The 48V case on column 0 is different: the index is valid, but a free column has no
    // host path to mute.
    const QList<Case> cases = {
        {"title beyond the columns", std::make_shared<CreatorPathTitleChanged>(QStringLiteral("X"), 4)},
        {"48V on a free column", std::make_shared<Creator48VMuteChanged>(false, 0)},
        {"48V beyond the columns", std::make_shared<Creator48VMuteChanged>(false, 9)},
        {"removal from a host that is not there", std::make_shared<CreatorModuleRemoved>(module, 0, 5, 0, 0)},
        {"removal beyond the columns", std::make_shared<CreatorModuleRemoved>(module, -1, -1, 7, 0)},
        {"path details beyond the columns",
         std::make_shared<CreatorPathDetailsProccessed>(hostUrl(1), QStringLiteral("1"), std::nullopt, std::nullopt, std::nullopt, 3,
                                                        QString())},
        {"path details with an input the host lacks",
         std::make_shared<CreatorPathDetailsProccessed>(hostUrl(1), QStringLiteral("99"), std::nullopt, std::nullopt, std::nullopt, 0,
                                                        QString())},
        {"path details with a bus the host lacks",
         std::make_shared<CreatorPathDetailsProccessed>(hostUrl(1), std::nullopt, std::nullopt, 42, std::nullopt, 0, QString())},
        {"clear of a column that is not there", std::make_shared<CreatorCleared>(CreatorClearType::path, 6)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh capture for each case, so the single warning counted below is that case's own.
        LogCapture log;
        // addEvent takes the shared pointer as it is, which lets one list hold events of different
        // types.
        bloc->addEvent(c.event);
        settle();
        EXPECT_EQ(bloc->state(), before);
        EXPECT_EQ(log.messages(LogLevel::warning).size(), 1);
    }
    // A host URL no host has does nothing, quietly.
    LogCapture log;
    // The column index is valid and just the URL is unknown, so the silence can be put down to the
    // URL.
    bloc->add(CreatorPathDetailsProccessed(hostUrl(8), QStringLiteral("1"), std::nullopt, std::nullopt, std::nullopt, 0, QString()));
    settle();
    EXPECT_EQ(bloc->state(), before);
    EXPECT_TRUE(log.messages(LogLevel::warning).isEmpty());
}

TEST_F(CreatorTest, TitleOfAFreeColumnStaysInTheCreatorTitleOfAHostColumnReachesTheHost)
{
    MemoryHostConfig cfg;
    cfg.modules = {MemoryModule::make(31, 1, hostUrl(1))};
    auto host = addHost(1, cfg);
    makeBloc();
    // Placed on host path 0 through the placeholder: column 0 is that host path.
    bloc->add(CreatorModuleDragAccepted(cfg.modules[0], true, std::nullopt, std::nullopt, 0, 0, false));
    settle();
    bloc->add(CreatorEmptyPathAdded());
    settle();
    ASSERT_EQ(data().paths.size(), 2);
    // The two columns must differ in this way for the test to mean anything: column 0 belongs to
    // host path 0 and column 1 to no host.
    ASSERT_EQ(data().paths[0].hostPathIndex, 0);
    ASSERT_EQ(data().paths[1].hostPathIndex, -1);

    // The free column is renamed first and the host's column second; both titles must stand at the
    // end, so the host's update may not wipe the free column's label.
    bloc->add(CreatorPathTitleChanged(QStringLiteral("Pads"), 1));
    bloc->add(CreatorPathTitleChanged(QStringLiteral("Vox"), 0));
    settle();
    EXPECT_EQ(labels(), (QStringList{"Vox", "Pads"}));
    // The title arrives in three places: the creator's column, the host's own path and the state
    // of the module on that path.
    EXPECT_EQ(host->hostCreatorData().paths[0].label, QStringLiteral("Vox"));
    EXPECT_EQ(cfg.modules[0]->stateData().pathLabel, QStringLiteral("Vox"));
}
