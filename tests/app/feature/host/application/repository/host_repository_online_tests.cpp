#include "host_sim_fixture.h"

#include "core/aes70/custom/aes70_get.h"
#include "feature/host/domain/host_repository.h"

#include "sim/sim_client.h"
#include "support/sim_crosspoints.h"

#include <QElapsedTimer>

using morvi::sim::HostConfig;
using morvi::sim::SimHost;
using testing_support::crosspointMutes;
using testing_support::runTask;
using testing_support::spin;
using testing_support::waitUntil;

TEST_F(HostSimTest, SlotsGiveModulesForOccupiedFirstSlotsOnly)
{
    startSim();
    auto host = initHost();
    EXPECT_TRUE(host->initialized().isCompleted());
    EXPECT_EQ(host->serialNumber(), QStringLiteral("HOST-") + address);
    ASSERT_EQ(slotsOf(*host), (QList<int>{1, 3}));
    EXPECT_EQ(host->moduleRepositories()[0]->port(), portFor() + 1);
    EXPECT_EQ(host->moduleRepositories()[1]->port(), portFor() + 3);
    EXPECT_EQ(moduleInits, 0);

    // A module arriving in slot 2 goes between the two.
    QList<QList<int>> emitted;
    auto sub = host->moduleRepositoriesStream().listen([&](const QList<ModuleRepositoryPtr> &l) {
        QList<int> s;
        for (const auto &m : l)
            s << m->slotNumber();
        emitted << s;
    });
    ASSERT_TRUE(sim->insertModule(2, module(QStringLiteral("channel"), QStringLiteral("S2"))));
    ASSERT_TRUE(waitUntil([&] { return slotsOf(*host) == QList<int>{1, 2, 3}; }, std::chrono::seconds(15)));

    // An empty slot 1 closes its module.
    sim->removeModule(1);
    ASSERT_TRUE(waitUntil([&] { return slotsOf(*host) == QList<int>{2, 3}; }, std::chrono::seconds(15)));
    // The list is delivered on a later turn than it is set.
    EXPECT_TRUE(waitUntil([&] { return emitted.last() == QList<int>{2, 3}; }));

    // The same serial number again changes nothing.
    LogCapture log;
    const int before = static_cast<int>(emitted.size());
    runTask(host->processModuleDataNotification(DeviceNotification(20003, QStringLiteral("D3")), false));
    EXPECT_TRUE(log.contains(QStringLiteral("HostRepositoryOnline - processModuleDataNotification: Module already exists for URL: ws://") +
                                 address + QStringLiteral(":") + QString::number(portFor() + 3) + QStringLiteral("/v0"),
                             LogLevel::info));
    spin(std::chrono::milliseconds(50));
    EXPECT_EQ(emitted.size(), before);
}

// A module still starting when its host closes is closed with it, not left
// waiting for its device behind a host that is gone.
TEST_F(HostSimTest, ClosingTheHostClosesAModuleStillStarting)
{
    timings.requestTimeout = std::chrono::seconds(60);
    startSim([](morvi::sim::HostConfig &cfg) { cfg.modules.remove(3); });
    auto host = initHost();
    ASSERT_EQ(slotsOf(*host), QList<int>{1});
    ASSERT_TRUE(sim->insertModule(2, module(QStringLiteral("channel"), QStringLiteral("S2"))));
    auto *device = sim->module(2);
    ASSERT_TRUE(device);
    device->faults().silent = true;
    ASSERT_TRUE(waitUntil([&] { return moduleInits == 1 && device->connections().size() == 1; }, std::chrono::seconds(10)));

    runTask(host->close(), std::chrono::seconds(10));
    EXPECT_TRUE(waitUntil([&] { return device->connections().isEmpty(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(waitUntil([&] { return moduleInits == 0; }, std::chrono::seconds(10)));
}

TEST_F(HostSimTest, SlotLabelsAreTakenOverWhenTheSlotIsRead)
{
    startSim([](HostConfig &c) { c.slotLabels.insert(3, QStringLiteral("GANG01")); });
    auto host = makeHost();
    int labelEmissions = 0;
    auto sub = host->hostSlotLabelsStream().listen([&](const HostSlotLabels &) { ++labelEmissions; });
    runTask(host->init(), std::chrono::seconds(30));
    spin(std::chrono::milliseconds(50));
    const HostSlotLabels held = host->hostSlotLabels();
    EXPECT_EQ(held.allLabels(), QStringList{QStringLiteral("GANG01")});
    EXPECT_EQ(labelEmissions, 1);

    struct Case {
        QString label;
        QString expected;
        int emissions;
    };
    const QList<Case> cases{
        {QString(), QStringLiteral("GANG01"), 0},  // an empty label never replaces one
        {QStringLiteral("GANG02"), QStringLiteral("GANG02"), 1},
        {QStringLiteral("GANG02"), QStringLiteral("GANG02"), 0},
    };
    for (const auto &c : cases) {
        labelEmissions = 0;
        sim->setSlotLabel(3, c.label);
        runTask(host->processModuleDataNotification(DeviceNotification(20003, QStringLiteral("D3")), false));
        spin(std::chrono::milliseconds(50));
        EXPECT_EQ(host->hostSlotLabels().hostSlotLabelMap().value(3), c.expected) << c.label.toStdString();
        EXPECT_EQ(labelEmissions, c.emissions) << c.label.toStdString();
    }
    // setSlotLabel writes the host; the device notifies the written label
    // and the table takes it over, without touching the slot's module.
    const auto modulesBefore = host->moduleRepositories();
    labelEmissions = 0;
    runTask(host->setSlotLabel(QStringLiteral("GANG09"), 1));
    EXPECT_EQ(sim->slotLabel(1), QStringLiteral("GANG09"));
    ASSERT_TRUE(waitUntil([&] { return host->hostSlotLabels().hostSlotLabelMap().value(1) == QStringLiteral("GANG09"); }));
    spin(std::chrono::milliseconds(50));
    EXPECT_EQ(labelEmissions, 1);
    EXPECT_EQ(host->moduleRepositories(), modulesBefore);

    // Another client's write reaches this host's table the same way.
    {
        morvi::sim::SimClient other;
        ASSERT_TRUE(other.open(QUrl(sim->url())));
        morvi::sim::Writer w;
        w.string(QStringLiteral("GANG11"));
        ASSERT_TRUE(other.request({morvi::sim::makeCommand(77, morvi::sim::slotONo(3), {2, 9}, 1, w.data())}).has_value());
        ASSERT_TRUE(waitUntil([&] { return host->hostSlotLabels().hostSlotLabelMap().value(3) == QStringLiteral("GANG11"); }));
    }

    // A device that does not notify a written label: the table follows only on the next read.
    sim->faults().notifyLabelWrites = false;
    runTask(host->setSlotLabel(QStringLiteral("GANG10"), 1));
    EXPECT_EQ(sim->slotLabel(1), QStringLiteral("GANG10"));
    spin(std::chrono::milliseconds(200));
    EXPECT_EQ(host->hostSlotLabels().hostSlotLabelMap().value(1), QStringLiteral("GANG09"));

    // A holder keeps a live view that outlives the repository.
    runTask(host->close());
    hosts.clear();
    host.reset();
    EXPECT_EQ(held.hostSlotLabelMap().value(3), QStringLiteral("GANG11"));
}

TEST_F(HostSimTest, IdentificationSetTwiceSendsOnce)
{
    startSim();
    auto host = initHost();
    QList<bool> seen;
    auto sub = host->isIdentifierActiveStream().listen([&](bool v) { seen << v; });
    host->setIsIdentifierActive(true);
    host->setIsIdentifierActive(true);
    ASSERT_TRUE(waitUntil([&] { return sim->identify(); }));
    spin(std::chrono::milliseconds(100));
    int sets = 0;
    for (const auto &c : sim->commands(40001))
        if (c.method.index != 1 || c.method.level != 4)  // reads are GetActive
            ++sets;
    EXPECT_EQ(sets, 1);
    // The local change is announced at once; the device's echo may follow.
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.first(), true);
    EXPECT_FALSE(seen.contains(false));

    // The front panel's change arrives as a notification.
    sim->setIdentify(false);
    ASSERT_TRUE(waitUntil([&] { return !host->isIdentifierActive(); }));
}

TEST_F(HostSimTest, DuplicateSerialFailsAndClosesItsConnection)
{
    startSim();
    auto host = makeHost([](const QString &) { return true; });
    LogCapture log;
    try {
        runTask(host->init(), std::chrono::seconds(30));
        FAIL() << "init succeeded";
    } catch (const HostInstanceDuplicatedException &e) {
        EXPECT_EQ(e.toString(),
                  QStringLiteral("HostInstanceDuplicatedException for ws://") + address + QStringLiteral(":") + QString::number(portFor()) +
                      QStringLiteral("/v0: A host with serialNumber HOST-") + address + QStringLiteral(" already exists."));
    }
    EXPECT_TRUE(host->initialized().isCompleted());
    EXPECT_TRUE(waitUntil([&] { return sim->connections().isEmpty(); }));
    EXPECT_TRUE(removed.isEmpty());
    EXPECT_TRUE(host->moduleRepositories().isEmpty());
}

// A drop while init still reads slots, creates modules or reads the
// crosspoints fails init: a host closed before it is listed is not listed.
TEST_F(HostSimTest, DropDuringInitFailsInit)
{
    struct Case {
        const char *name;
        quint32 object;
    };
    const Case cases[] = {
        {"first slot read", morvi::sim::slotONo(1)},
        {"slot read after a module was created", morvi::sim::slotONo(3)},
        {"phantom-power read while building the editor data", morvi::sim::phantomONo(1)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        startSim();
        sim->faults().closeOn.insert(c.object);
        auto host = makeHost();
        bool failed = false;
        try {
            runTask(host->init(), std::chrono::seconds(30));
        } catch (const std::exception &e) {
            failed = true;
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("closed while initializing"))) << e.what();
        }
        EXPECT_TRUE(failed);
        EXPECT_TRUE(host->isClosed());
        EXPECT_TRUE(host->initialized().isCompleted());
        EXPECT_TRUE(waitUntil([&] { return sim->connections().isEmpty(); }));
        endRound();
    }
}

TEST_F(HostSimTest, ChangeIpAddressClosesOn200AndFailsOn500)
{
    startSim();
    auto host = initHost();
    sim->setStaticIpStatus(500);
    try {
        runTask(host->changeIpAddress(QStringLiteral("10.0.0.9")));
        FAIL() << "no failure";
    } catch (const std::exception &e) {
        EXPECT_NE(QString::fromStdString(e.what()).indexOf(QStringLiteral("Failed to change IP address. Status code: 500")), -1)
            << e.what();
    }
    EXPECT_FALSE(host->isClosed());

    sim->setStaticIpStatus(200);
    runTask(host->changeIpAddress(QStringLiteral("10.0.0.9")));
    ASSERT_FALSE(sim->staticIpBodies().isEmpty());
    EXPECT_EQ(sim->staticIpBodies().last(), QByteArray("10.0.0.9"));
    EXPECT_TRUE(host->isClosed());
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0], std::make_pair(address, true));
    // A second close does nothing more.
    runTask(host->close());
    EXPECT_EQ(removed.size(), 1);
    EXPECT_TRUE(waitUntil([&] { return sim->connections().isEmpty(); }));
}

TEST_F(HostSimTest, CrosspointBurstGivesOneCheckAfterTheLast)
{
    startSim();
    auto host = initHost();
    int checks = 0;
    QElapsedTimer sinceLast;
    qint64 checkAt = -1;
    auto sub = host->updateDashboardStream().listen([&](const DashboardUpdate &) {
        ++checks;
        checkAt = sinceLast.elapsed();
    });
    for (int i = 0; i < 10; ++i) {
        sim->setCrosspoint(12 + (i % 4), 0, i % 2 == 0);
        sinceLast.start();
        spin(std::chrono::milliseconds(40));
    }
    ASSERT_TRUE(waitUntil([&] { return checks > 0; }, std::chrono::seconds(5)));
    spin(std::chrono::milliseconds(500));
    EXPECT_EQ(checks, 1);
    EXPECT_GE(checkAt, 250);  // the debounce ran after the last one, not within the burst
}

namespace {
// Input 1 -> slot 1 module -> output 1 on a 6-slot host.
void routeInput1ThroughSlot1(SimHost &sim, bool on)
{
    sim.setCrosspoint(12, 0, on);
    sim.setCrosspoint(0, 12, on);
}

// The editor takes input 1 through slot 1 from the device, then the device
// drops it: the host has that routing to push. False when it never got there.
bool editRoutingTheDeviceNoLongerHolds(SimHost &sim, HostRepositoryOnline &host)
{
    routeInput1ThroughSlot1(sim, true);
    if (!waitUntil([&] { return host.hostUpdateAvailable(); }, std::chrono::seconds(5)))
        return false;
    runTask(host.setUpdatedStateFromCurrentMatrix());
    routeInput1ThroughSlot1(sim, false);
    if (!waitUntil([&] { return host.canPushHostUpdate() && !sim.crosspoint(12, 0); }, std::chrono::seconds(5)))
        return false;
    // Past the matrix debounce.
    spin(std::chrono::milliseconds(400));
    return true;
}

// The position of input 1's path in the host's editor data, or -1.
int pathOfInput1(const HostRepository &host)
{
    const auto paths = host.hostCreatorData().paths;
    for (int i = 0; i < paths.size(); ++i)
        if (paths[i].input == QStringLiteral("1"))
            return i;
    return -1;
}
}  // namespace

TEST_F(HostSimTest, SyncHostPullsTheDeviceRouting)
{
    startSim();
    auto host = initHost();
    EXPECT_FALSE(host->hostUpdateAvailable());
    routeInput1ThroughSlot1(*sim, true);
    ASSERT_TRUE(waitUntil([&] { return host->hostUpdateAvailable(); }, std::chrono::seconds(5)));
    EXPECT_TRUE(host->canPushHostUpdate());

    runTask(host->setUpdatedStateFromCurrentMatrix());
    const auto paths = host->hostCreatorData().paths;
    ASSERT_FALSE(paths.isEmpty());
    ASSERT_FALSE(paths[0].moduleRepositories.isEmpty());
    ASSERT_TRUE(paths[0].moduleRepositories[0]);
    EXPECT_EQ(paths[0].moduleRepositories[0]->slotNumber(), 1);
    EXPECT_EQ(paths[0].output, QStringLiteral("1"));
    EXPECT_FALSE(host->hostUpdateAvailable());
    ASSERT_FALSE(prompts.prompts.isEmpty());
    EXPECT_EQ(
        prompts.prompts.last(),
        (Prompt{QStringLiteral("Client pulled update from HOST-") + address + QStringLiteral(" successfully!"), PromptType::success}));
}

TEST_F(HostSimTest, PushWritesTheMatrixAndUndoRestoresIt)
{
    // Long enough that the crosspoint below surely arrives inside it.
    HostRepositorySettings::current().undoWindow = std::chrono::milliseconds(1000);
    startSim();
    auto host = initHost();
    // Build the edited state from a device routing, then take it back off the device.
    ASSERT_TRUE(editRoutingTheDeviceNoLongerHolds(*sim, *host));
    const HostMatrix beforePush = host->currentHostMatrix();
    ASSERT_TRUE(host->canPushHostUpdate());

    runTask(host->pushCurrentStateIntoHost());
    EXPECT_TRUE(sim->crosspoint(12, 0));
    EXPECT_TRUE(sim->crosspoint(0, 12));
    EXPECT_FALSE(host->canPushHostUpdate());
    EXPECT_EQ(host->lastPushedMatrix(), beforePush);
    EXPECT_TRUE(HostRepositoryExtension::anyHostHasLastPushedMatrix({host}));
    ASSERT_FALSE(prompts.prompts.isEmpty());
    EXPECT_EQ(prompts.prompts.last(),
              (Prompt{QStringLiteral("Host HOST-") + address + QStringLiteral(" update is successful!"), PromptType::success}));
    spin(std::chrono::milliseconds(100));

    // Undo: the device goes back to the matrix before the push; a crosspoint
    // reported inside the window leaves the device matrix alone.
    auto undo = std::make_shared<testing_support::TaskOutcome<void>>();
    testing_support::awaitInto(host->undoLastPush(), undo);
    EXPECT_TRUE(host->isProcessingLastPushedMatrix());
    ASSERT_TRUE(waitUntil([&] { return !sim->crosspoint(12, 0) && !sim->crosspoint(0, 12); }, std::chrono::seconds(5)));
    const HostMatrix afterUndo = host->currentHostMatrix();
    sim->setCrosspoint(13, 0, true);
    spin(std::chrono::milliseconds(100));
    ASSERT_TRUE(host->isProcessingLastPushedMatrix()) << "the undo window closed before the crosspoint arrived";
    EXPECT_EQ(host->currentHostMatrix(), afterUndo);
    ASSERT_TRUE(waitUntil([&] { return undo->done; }, std::chrono::seconds(5)));
    EXPECT_FALSE(undo->error);
    EXPECT_FALSE(host->isProcessingLastPushedMatrix());
    EXPECT_THAT(*afterUndo, MatrixEq(*beforePush));
    // The second undo would push back what the first one removed.
    EXPECT_TRUE((*host->lastPushedMatrix())[12][0]);
}

// A push that empties a path blanks its input's name; undoing the push,
// after the creator cleared its columns as its undo button does, brings the
// name back with the routing, on the device and in the editor alike.
TEST_F(HostSimTest, UndoWritesBackTheNameThePushBlanked)
{
    startSim();
    auto host = initHost();
    // As the creator does: each path that holds a module is shown in a column.
    const auto show = [&](HostCreatorData data) {
        bool changed = false;
        for (int i = 0; i < data.paths.size(); ++i)
            if (data.paths[i].creatorPathIndex == -1 &&
                !ModuleRepositoryWithNullListExtension::noNullsToList(data.paths[i].moduleRepositories).isEmpty()) {
                data.paths[i].creatorPathIndex = i;
                changed = true;
            }
        if (changed)
            host->updateCreatorData(data, HostCreatorDataInvoker::others, false, false);
    };
    auto creator = host->hostCreatorDataStream().listen(show);
    ASSERT_TRUE(editRoutingTheDeviceNoLongerHolds(*sim, *host));
    show(host->hostCreatorData());
    const int path = pathOfInput1(*host);
    ASSERT_GE(path, 0);
    runTask(host->updatePathTitle(QStringLiteral("1"), QStringLiteral("Kick"), path));
    runTask(host->pushCurrentStateIntoHost());
    ASSERT_TRUE(sim->crosspoint(12, 0));
    ASSERT_EQ(sim->inputName(1), QStringLiteral("Kick"));

    runTask(host->removeModule(0, path));
    ASSERT_TRUE(host->canPushHostUpdate());
    runTask(host->pushCurrentStateIntoHost());
    ASSERT_FALSE(sim->crosspoint(12, 0));
    ASSERT_EQ(sim->inputName(1), QString());

    runTask(host->clearGrid(false));
    runTask(host->undoLastPush(), std::chrono::seconds(10));
    EXPECT_TRUE(sim->crosspoint(12, 0));
    EXPECT_EQ(sim->inputName(1), QStringLiteral("Kick"));
    const auto paths = host->hostCreatorData().paths;
    const int back = pathOfInput1(*host);
    ASSERT_GE(back, 0);
    EXPECT_EQ(paths[back].label, QStringLiteral("Kick"));
    ASSERT_FALSE(paths[back].moduleRepositories.isEmpty());
    EXPECT_TRUE(paths[back].moduleRepositories[0]);
}

TEST_F(HostSimTest, EveryValidCrosspointIsSubscribedOnce)
{
    // 16 x 16 plus the slots: the subscriptions go out over several turns.
    startSim([](HostConfig &c) {
        c.inputs = 16;
        c.outputs = 16;
    });
    auto host = initHost();
    QSet<quint32> expected;
    for (int r = 0; r < sim->rows(); ++r)
        for (int c = 0; c < sim->columns(); ++c)
            if (sim->crosspointValid(r, c))
                expected.insert(morvi::sim::crosspointONo(r, c));
    ASSERT_GT(expected.size(), 200);
    const auto subscribed = [&] {
        QHash<quint32, int> count;
        for (int c : sim->connections())
            for (const auto &s : sim->subscriptions(c))
                if (s.emitter >= morvi::sim::crosspointONo(0, 0) && s.emitter < 20000)
                    ++count[s.emitter];
        return count;
    };
    ASSERT_TRUE(waitUntil([&] { return subscribed().size() >= expected.size(); }));
    spin(std::chrono::milliseconds(50));
    const auto count = subscribed();
    // Cells the device lists but disables are subscribed too.
    const auto missing = expected - QSet<quint32>(count.keyBegin(), count.keyEnd());
    EXPECT_TRUE(missing.isEmpty()) << missing.size() << " valid crosspoints not subscribed, e.g. " << *missing.begin();
    for (auto it = count.cbegin(); it != count.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key();
}

TEST_F(HostSimTest, PhantomPowerAboveInputEightStaysOffAndUnsubscribed)
{
    startSim([](HostConfig &c) {
        c.inputs = 16;
        c.outputs = 16;
        c.restrictedInputs = {};
        c.phantomOn = {1, 3};
    });
    auto host = initHost();
    const auto paths = host->hostCreatorData().paths;
    ASSERT_EQ(paths.size(), 16);
    EXPECT_TRUE(paths[0].is48VOn);
    EXPECT_FALSE(paths[1].is48VOn);
    EXPECT_TRUE(paths[2].is48VOn);
    for (int i = 8; i < 16; ++i)
        EXPECT_FALSE(paths[i].is48VOn) << i;
    QSet<quint32> phantomSubscribed;
    for (int c : sim->connections())
        for (const auto &s : sim->subscriptions(c))
            if (s.emitter >= 30000 && s.emitter <= 39999)
                phantomSubscribed.insert(s.emitter);
    EXPECT_EQ(phantomSubscribed, (QSet<quint32>{30001, 30002, 30003, 30004, 30005, 30006, 30007, 30008}));
    // The eight inputs are read in one message, in input order.
    QList<QList<quint32>> phantomReads;
    for (const auto &r : sim->records()) {
        QList<quint32> read;
        for (const auto &c : r.decoded.pdu.commands)
            if (c.target >= 30000 && c.target <= 39999 && c.method == morvi::sim::MethodId{4, 1})
                read << c.target;
        if (!read.isEmpty())
            phantomReads << read;
    }
    EXPECT_EQ(phantomReads, (QList<QList<quint32>>{{30001, 30002, 30003, 30004, 30005, 30006, 30007, 30008}}));
    // No -1 member is ever subscribed.
    for (int c : sim->connections())
        for (const auto &s : sim->subscriptions(c))
            EXPECT_NE(s.emitter, 0xFFFFFFFFu);

    // A front-panel change follows; a stray object beyond the range is ignored.
    sim->setPhantom(2, true);
    ASSERT_TRUE(waitUntil([&] { return host->hostCreatorData().paths[1].is48VOn; }));
    LogCapture log;
    runTask(host->process48vPhantomNotification(DeviceNotification(30009, 2)));
    EXPECT_FALSE(host->hostCreatorData().paths[8].is48VOn);
    EXPECT_TRUE(log.contains(QStringLiteral("outside the phantom-power range"), LogLevel::warning));
}

TEST_F(HostSimTest, PhantomSwitchedOnWhileTheHostConnectsIsShownOnAndSwitchesOffOnAPress)
{
    startSim();
    // The front panel turns input 1 on just before the app's subscription to
    // it is taken in.
    bool switched = false;
    sim->faults().beforeSubscribing = [&](quint32 emitter) {
        if (emitter == morvi::sim::phantomONo(1) && !std::exchange(switched, true))
            sim->setPhantom(1, true);
    };
    auto host = initHost();
    ASSERT_TRUE(switched);
    ASSERT_TRUE(sim->phantom(1));
    EXPECT_TRUE(host->hostCreatorData().paths[0].is48VOn);
    // A press switches away from what is shown.
    runTask(host->update48vPhantom(QStringLiteral("1"), host->hostCreatorData().paths[0].is48VOn));
    EXPECT_FALSE(sim->phantom(1));
}

TEST_F(HostSimTest, CrosspointOutsideTheMatrixIsIgnored)
{
    startSim();
    auto host = initHost();
    const HostMatrix before = host->currentHostMatrix();
    LogCapture log;
    runTask(host->processSwitchUpdate(DeviceNotification(10101 + 100 * 90 + 5, 2)));
    EXPECT_EQ(host->currentHostMatrix(), before);
    EXPECT_TRUE(log.contains(QStringLiteral("outside the matrix"), LogLevel::warning));
}

// The echo of a push's own write, taken in after the user edited again,
// is no change on the device: it lights no Sync Host. A change is checked.
TEST_F(HostSimTest, ACrosspointNotificationThatChangesNothingIsNotChecked)
{
    startSim(routedThroughSlot1);
    auto host = initHost();
    showPaths(*host);
    runTask(host->removeModule(0, 0));
    ASSERT_TRUE(host->canPushHostUpdate());
    ASSERT_TRUE((*host->currentHostMatrix())[12][0]);

    runTask(host->processSwitchUpdate(DeviceNotification(morvi::sim::crosspointONo(12, 0), 2)));
    EXPECT_FALSE(host->switchCheckPending());
    ASSERT_TRUE(waitUntil([&] { return !host->switchCheckPending(); }, std::chrono::seconds(5)));
    EXPECT_FALSE(host->hostUpdateAvailable());
    EXPECT_TRUE(host->canPushHostUpdate());

    runTask(host->processSwitchUpdate(DeviceNotification(morvi::sim::crosspointONo(12, 0), 1)));
    EXPECT_TRUE(host->switchCheckPending());
    EXPECT_FALSE((*host->currentHostMatrix())[12][0]);
}

TEST_F(HostSimTest, SlotObjectsBeyondTheSlotsAndOtherPropertiesStayOutOfTheQueue)
{
    startSim();
    auto host = initHost();
    const auto before = slotsOf(*host);
    // A label property change on slot 2 and a text for an object past the slots.
    libmorvi::DeviceNotification label(20002, QStringLiteral("S9"));
    label.propertyDefLevel = 1;
    label.propertyIndex = 6;
    host->routeNotifications({label, libmorvi::DeviceNotification(20007, QStringLiteral("S7"))});
    spin(std::chrono::milliseconds(300));
    EXPECT_EQ(slotsOf(*host), before);
}

TEST_F(HostSimTest, PushThatTheDeviceRefusesRollsBackAndReportsFailure)
{
    startSim();
    auto host = initHost();
    ASSERT_TRUE(editRoutingTheDeviceNoLongerHolds(*sim, *host));
    const auto before = sim->matrix();

    // The device refuses one crosspoint of the multi-object write.
    sim->faults().statusFor[morvi::sim::crosspointONo(0, 12)] = morvi::sim::Status::ParameterError;
    prompts.prompts.clear();
    runTask(host->pushCurrentStateIntoHost());

    EXPECT_FALSE(sim->commands(morvi::sim::crosspointONo(0, 12)).isEmpty());  // the refusal was met
    EXPECT_EQ(sim->matrix(), before);
    EXPECT_FALSE(host->canPushHostUpdate());
    ASSERT_FALSE(prompts.prompts.isEmpty());
    EXPECT_EQ(prompts.prompts.last().type, PromptType::error);
    for (const auto &p : prompts.prompts)
        EXPECT_FALSE(p.message.contains("update is successful")) << p.message.toStdString();
}

// A push is one busy period, from its first crosspoint write to its last
// label write: nothing in between says "not busy", so the editor cannot be
// cleared while the push still writes the input names.
TEST_F(HostSimTest, APushStaysBusyUntilItsLabelsAreWritten)
{
    startSim();
    auto host = initHost();
    ASSERT_TRUE(editRoutingTheDeviceNoLongerHolds(*sim, *host));
    const int path = pathOfInput1(*host);
    ASSERT_GE(path, 0);
    runTask(host->updatePathTitle(QStringLiteral("1"), QStringLiteral("Kick"), path));
    ASSERT_EQ(sim->inputName(1), QStringLiteral("Kick"));
    // The device answers slowly, so the label writes take a while.
    sim->faults().responseDelayMs = 20;
    // Only writes count: the push's own crosspoint echoes may make the host
    // read the names again after it is idle.
    const auto nameWritesSoFar = [&] {
        qsizetype n = 0;
        for (const auto &c : sim->commands(AES70Get::rootBlock))
            n += c.method == morvi::sim::MethodId{2, 7} ? 1 : 0;
        return n;
    };
    const qsizetype namesBefore = nameWritesSoFar();
    struct Report {
        bool busy;
        qsizetype nameWrites;
    };
    QList<Report> reports;
    auto listener = host->loadingStream().listen(
        [&](bool busy) { reports << Report{busy, nameWritesSoFar() - namesBefore}; });
    runTask(host->pushCurrentStateIntoHost(), std::chrono::seconds(20));
    ASSERT_TRUE(waitUntil([&] { return !reports.isEmpty() && !reports.last().busy; }, std::chrono::seconds(5)));
    spin(std::chrono::milliseconds(50));
    sim->faults().responseDelayMs = 0;

    EXPECT_TRUE(sim->crosspoint(12, 0));
    const qsizetype nameWrites = nameWritesSoFar() - namesBefore;
    EXPECT_GT(nameWrites, 0);
    int idle = 0;
    for (const auto &r : reports)
        if (!r.busy) {
            ++idle;
            EXPECT_EQ(r.nameWrites, nameWrites) << "not busy before the push had written every input name";
        }
    EXPECT_EQ(idle, 1);
    EXPECT_TRUE(reports.first().busy);
    EXPECT_FALSE(reports.last().busy);
    EXPECT_FALSE(host->canPushHostUpdate());
}

// A host that stops answering mid-push refused nothing: no rollback requests
// into the silence, the copy stays as it was at that moment, and the prompt
// says that the host did not answer.
TEST_F(HostSimTest, PushIntoASilentHostSendsNothingMoreAndSaysSo)
{
    startSim();
    timings.requestTimeout = std::chrono::milliseconds(1000);
    auto host = initHost();
    ASSERT_TRUE(editRoutingTheDeviceNoLongerHolds(*sim, *host));

    sim->faults().silent = true;
    sim->clearRecords();
    prompts.prompts.clear();
    runTask(host->pushCurrentStateIntoHost(), std::chrono::seconds(10));

    int crosspointRequests = 0;
    for (const auto &r : sim->records())
        for (const auto &c : r.decoded.pdu.commands)
            if (c.target >= 10000 && c.target <= 19999) {
                ++crosspointRequests;
                break;
            }
    EXPECT_EQ(crosspointRequests, 1);  // the unmute request, nothing after it
    EXPECT_TRUE((*host->currentHostMatrix())[12][0]);  // the copy as it was sent
    ASSERT_FALSE(prompts.prompts.isEmpty());
    EXPECT_EQ(prompts.prompts.last().type, PromptType::error);
    EXPECT_TRUE(prompts.prompts.last().message.startsWith(QStringLiteral("Host HOST-") + address + QStringLiteral(" did not answer")))
        << prompts.prompts.last().message.toStdString();
    for (const auto &p : prompts.prompts)
        EXPECT_FALSE(p.message.contains(QStringLiteral("Reverting"))) << p.message.toStdString();
}

// The prompt channel's owner (the device manager) may end while a push is
// still waiting for the host: the push ends without prompting into it.
TEST_F(HostSimTest, PushEndingAfterThePromptOwnerIsGoneDropsItsPrompt)
{
    startSim();
    // Each label write of the push waits this long for the silent host.
    timings.requestTimeout = std::chrono::milliseconds(300);
    auto owned = std::make_unique<RecordingPrompts>();
    auto host = std::make_shared<HostRepositoryOnline>(
        address, [](const QString &) { return false; }, [](const QString &, bool) {}, portFor(), owned.get(), &riveManager, [](int) {},
        ModuleRepositoryFactoryOnline::shared(), timings);
    hosts << host;
    runTask(host->init(), std::chrono::seconds(30));
    ASSERT_TRUE(host->initialized().isCompleted());

    sim->faults().silent = true;
    bool done = false;
    auto push = [](std::shared_ptr<HostRepositoryOnline> h, bool &flag) -> QCoro::Task<> {
        co_await h->pushCurrentStateIntoHost();
        flag = true;
    }(host, done);
    spin(std::chrono::milliseconds(20));
    ASSERT_FALSE(done);
    owned.reset();
    EXPECT_TRUE(waitUntil([&] { return done; }, std::chrono::seconds(30)));
}

// A host taken out while a phantom-power switch still waits for its read:
// the switch ends without touching the repository that was let go.
TEST_F(HostSimTest, PhantomSwitchPendingWhenTheHostIsLetGoEndsQuietly)
{
    startSim();
    timings.requestTimeout = std::chrono::milliseconds(1000);
    auto host = initHost();
    ASSERT_FALSE(host->hostCreatorData().inputPorts.isEmpty());

    sim->faults().silent = true;
    const int before = morvi::runningSpawned();
    morvi::spawn(host->update48vPhantom(host->hostCreatorData().inputPorts.first().number, false), "test update48vPhantom");
    spin(std::chrono::milliseconds(20));
    runTask(host->close(), std::chrono::seconds(10));
    hosts.clear();
    host.reset();
    EXPECT_TRUE(waitUntil([&] { return morvi::runningSpawned() <= before; }, std::chrono::seconds(10)));
}

namespace {
QList<QString> messagesStartingWith(const LogCapture &log, LogLevel level, const QString &start)
{
    QList<QString> out;
    for (const auto &m : log.messages(level))
        if (m.startsWith(start))
            out << m;
    return out;
}
}  // namespace

// A module whose connection ends leaves its slot; still there, it comes back.
TEST_F(HostSimTest, AModuleWhoseConnectionEndsLeavesItsSlotAndComesBack)
{
    for (const auto &c : morvi::sim::connectionEnds()) {
        SCOPED_TRACE(c.name);
        startSim();
        auto host = initHost();
        ASSERT_EQ(slotsOf(*host), (QList<int>{1, 3}));
        const ModuleRepositoryPtr first = host->moduleRepositories()[0];
        QList<QList<int>> emitted;
        int creatorData = 0;
        auto sub = host->moduleRepositoriesStream().listen([&](const QList<ModuleRepositoryPtr> &l) {
            QList<int> s;
            for (const auto &m : l)
                if (m->isLive())
                    s << m->slotNumber();
            emitted << s;
        });
        auto creatorSub = host->hostCreatorDataStream().listen([&](const HostCreatorData &) { ++creatorData; });
        LogCapture log;
        c.end(*sim->module(1));
        ASSERT_TRUE(waitUntil([&] { return emitted.contains(QList<int>{3}); }, std::chrono::seconds(10)));
        EXPECT_GE(creatorData, 1);
        EXPECT_TRUE(first->isConnectionLost());
        // Its place is kept for it.
        EXPECT_EQ(standInSlotsOf(*host), QList<int>{1});
        ASSERT_TRUE(waitUntil([&] { return slotsOf(*host) == QList<int>{1, 3} && host->moduleRepositories()[0] != first; },
                              std::chrono::seconds(15)));
        EXPECT_FALSE(host->moduleRepositories()[0]->isConnectionLost());
        EXPECT_EQ(log.messages(LogLevel::warning)
                      .count(QStringLiteral("ModuleRepositoryOnline.connectionEnded: the connection to %1 ended").arg(first->deviceUrl().url())),
                  1);
        EXPECT_TRUE(prompts.prompts.isEmpty());
        sub.cancel();
        creatorSub.cancel();
        endRound();
    }
}

// A routed module whose connection ends comes back to where it stood: the new
// instance in the old one's cell with the path's label, the editor equal to
// the device all along, and a push mutes nothing.
TEST_F(HostSimTest, ARoutedModuleThatComesBackTakesItsPlaceAndAPushTakesNoRoutingAway)
{
    timings.slotRetryDelay = std::chrono::milliseconds(100);
    for (const auto &c : morvi::sim::connectionEnds()) {
        SCOPED_TRACE(c.name);
        startSim([](HostConfig &cfg) { cfg.crosspoints = {{12, 0}, {0, 12}}; });
        sim->setInputName(1, QStringLiteral("Vox"));
        auto host = initHost();
        ASSERT_FALSE(host->hostCreatorData().paths.isEmpty());
        const ModuleRepositoryPtr first = host->hostCreatorData().paths[0].moduleRepositories.value(0);
        ASSERT_TRUE(first && first->slotNumber() == 1);
        ASSERT_EQ(host->hostCreatorData().paths[0].label, QStringLiteral("Vox"));
        ASSERT_FALSE(host->canPushHostUpdate());
        QList<bool> canPush;
        auto sub = host->canPushHostUpdateStream().listen([&](bool v) { canPush << v; });

        // Away until the test lets it come back.
        ASSERT_TRUE(sim->module(1)->setRefusing(true));
        c.end(*sim->module(1));
        ASSERT_TRUE(waitUntil([&] { return slotsOf(*host) == QList<int>{3}; }, std::chrono::seconds(10)));
        // Away, its cell holds its place and its routing: nothing is there to push.
        const ModuleRepositoryPtr away = host->hostCreatorData().paths[0].moduleRepositories.value(0);
        ASSERT_TRUE(away);
        EXPECT_FALSE(away->isLive());
        EXPECT_EQ(away->slotNumber(), 1);
        EXPECT_EQ(away->stateData().pathLabel, QStringLiteral("Vox"));
        EXPECT_FALSE(host->canPushHostUpdate());
        ASSERT_TRUE(sim->module(1)->setRefusing(false));
        ASSERT_TRUE(waitUntil([&] { return slotsOf(*host) == QList<int>{1, 3}; }, std::chrono::seconds(15)));
        const ModuleRepositoryPtr back = host->moduleRepositories()[0];
        EXPECT_NE(back, first);
        EXPECT_FALSE(back->isConnectionLost());
        const Path path = host->hostCreatorData().paths[0];
        EXPECT_EQ(path.moduleRepositories.value(0), back);
        EXPECT_EQ(path.label, QStringLiteral("Vox"));
        EXPECT_TRUE(back->stateData().isLoadedInCreator);
        EXPECT_EQ(back->stateData().pathLabel, QStringLiteral("Vox"));
        EXPECT_FALSE(host->canPushHostUpdate());
        spin(std::chrono::milliseconds(10));
        EXPECT_FALSE(canPush.contains(true));

        expectPushTakesNoRoutingAway(*sim, *host);
        sub.cancel();
        endRound();
    }
}

// The two halves of an unlinked stereo module are one device: an end of
// either half's connection takes both out, and the pair comes back unlinked
// with each half in its cell.
TEST_F(HostSimTest, AnUnlinkedPairComesBackAsItWasWhicheverHalfEnded)
{
    timings.slotRetryDelay = std::chrono::milliseconds(100);
    using End = std::function<void(morvi::sim::SimModule &, int left, int right)>;
    const struct {
        const char *name;
        End end;
    } cases[] = {
        {"left half closed", [](morvi::sim::SimModule &m, int left, int) { m.server()->closeConnection(left); }},
        {"right half closed", [](morvi::sim::SimModule &m, int, int right) { m.server()->closeConnection(right); }},
        {"right half reset", [](morvi::sim::SimModule &m, int, int right) { m.server()->abortConnection(right); }},
        {"a text frame that is not UTF-8 to both", [](morvi::sim::SimModule &m, int, int) { m.sendInvalidText(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        startSim();
        auto host = initHost();
        const ModuleRepositoryPtr left = inSlot(*host, 3);
        ASSERT_TRUE(left && left->isStereo());
        ASSERT_EQ(sim->module(3)->connections().size(), 1);
        const int leftConnection = sim->module(3)->connections().first();
        runTask(left->setIsStereo(false), std::chrono::seconds(20));
        ASSERT_EQ(slotsOf(*host), (QList<int>{1, 3, 4}));
        const ModuleRepositoryPtr right = inSlot(*host, 4);
        int rightConnection = -1;
        for (int n : sim->module(3)->connections())
            if (n != leftConnection)
                rightConnection = n;
        ASSERT_NE(rightConnection, -1);
        // Both halves routed, in the editor as on the device.
        HostCreatorData data = host->hostCreatorData();
        data.paths[0].moduleRepositories = {left};
        data.paths[1].moduleRepositories = {right};
        runTask(host->updateCreatorData(data));
        runTask(host->pushCurrentStateIntoHost());
        ASSERT_FALSE(host->canPushHostUpdate());

        // Away until the test lets it come back.
        ASSERT_TRUE(sim->module(3)->setRefusing(true));
        c.end(*sim->module(3), leftConnection, rightConnection);
        ASSERT_TRUE(waitUntil([&] { return slotsOf(*host) == QList<int>{1}; }, std::chrono::seconds(10)));
        EXPECT_FALSE(host->hostCreatorData().paths[0].moduleRepositories.value(0)->isLive());
        EXPECT_FALSE(host->hostCreatorData().paths[1].moduleRepositories.value(0)->isLive());
        EXPECT_FALSE(host->canPushHostUpdate());
        ASSERT_TRUE(sim->module(3)->setRefusing(false));
        ASSERT_TRUE(waitUntil([&] { return slotsOf(*host) == QList<int>{1, 3, 4}; }, std::chrono::seconds(15)));
        const ModuleRepositoryPtr newLeft = inSlot(*host, 3);
        const ModuleRepositoryPtr newRight = inSlot(*host, 4);
        ASSERT_TRUE(newLeft && newRight);
        EXPECT_TRUE(ModuleRepositoryExtension::isUnlinked(*newLeft));
        EXPECT_TRUE(ModuleRepositoryExtension::isUnlinked(*newRight));
        EXPECT_TRUE(ModuleRepositoryExtension::isSecondSlot(*newRight));
        EXPECT_EQ(newRight->id(), newLeft->id());
        EXPECT_EQ(host->hostCreatorData().paths[0].moduleRepositories.value(0), newLeft);
        EXPECT_EQ(host->hostCreatorData().paths[1].moduleRepositories.value(0), newRight);
        EXPECT_FALSE(host->canPushHostUpdate());
        // The halves that left keep no connection open.
        EXPECT_TRUE(waitUntil([&] { return sim->module(3)->connections().size() == 2; }, std::chrono::seconds(5)));
        EXPECT_FALSE(sim->module(3)->connections().contains(leftConnection));
        EXPECT_FALSE(sim->module(3)->connections().contains(rightConnection));

        expectPushTakesNoRoutingAway(*sim, *host);
        endRound();
    }
}

// A module that ends right after each start is a failing slot: started again
// less and less often, told and logged once, and there for good once it holds.
TEST_F(HostSimTest, AModuleThatEndsRightAfterEachStartBacksOffAndIsToldOnce)
{
    timings.slotRetryDelay = std::chrono::milliseconds(100);
    timings.slotRetryDelayMax = std::chrono::milliseconds(400);
    timings.moduleSettleTime = std::chrono::milliseconds(3000);
    const QString hostUrl = QStringLiteral("ws://%1:%2/v0").arg(address).arg(portFor());
    startSim();
    auto host = initHost();
    ASSERT_EQ(slotsOf(*host), (QList<int>{1, 3}));
    morvi::sim::SimModule *m = sim->module(1);
    QElapsedTimer clock;
    clock.start();
    QList<qint64> opened;
    QObject::connect(m, &morvi::sim::SimDevice::connectionOpened, m, [&](int) { opened << clock.elapsed(); });
    LogCapture log;
    m->faults().closeAfterSubscribing = true;
    m->closeConnections();
    ASSERT_TRUE(waitUntil([&] { return opened.size() >= 5; }, std::chrono::seconds(20)));
    // The pause before each start doubles up to the maximum (the start-up itself comes on top).
    const qint64 pauses[] = {200, 400, 400, 400};
    for (int i = 0; i + 1 < 5; ++i)
        EXPECT_GE(opened[i + 1] - opened[i], pauses[i] * 9 / 10) << "start " << i + 1;
    ASSERT_EQ(prompts.prompts.size(), 1);
    EXPECT_EQ(prompts.prompts[0],
              (Prompt{QStringLiteral("Unable to use slot 1 of %1: the connection to the module S1 ended right after it started").arg(hostUrl),
                      PromptType::error}));
    EXPECT_EQ(messagesStartingWith(log, LogLevel::error, QStringLiteral("HostRepositoryOnline.slotFailed: ")).size(), 1);
    EXPECT_EQ(messagesStartingWith(log, LogLevel::warning, QStringLiteral("ModuleRepositoryOnline.connectionEnded")).size(), 1);

    m->faults().closeAfterSubscribing = false;
    ASSERT_TRUE(waitUntil([&] { return slotsOf(*host) == QList<int>{1, 3} && m->connections().size() == 1; }, std::chrono::seconds(10)));
    // Another round trip on that connection: it holds.
    ASSERT_TRUE(waitUntil([&] { return !host->moduleRepositories()[0]->isConnectionLost() && m->subscriptions(m->connections().first()).size() >= 3; },
                          std::chrono::seconds(5)));
    EXPECT_EQ(prompts.prompts.size(), 1);
}

// A slot whose module cannot be had is told once, naming the host and the slot,
// leaves no socket open, and gets its module once it can be reached.
TEST_F(HostSimTest, ASlotThatFailsIsToldOnceAndFilledWhenReachable)
{
    timings.slotRetryDelay = std::chrono::milliseconds(100);
    timings.slotRetryDelayMax = std::chrono::milliseconds(200);
    const QString hostUrl = QStringLiteral("ws://%1:%2/v0").arg(address).arg(portFor());
    const struct {
        const char *name;
        int slot;
        std::function<void(SimHost &, bool)> fault;
        QString told;
        // Enough failed rounds seen: retries went on without a second prompt.
        std::function<bool(SimHost &)> retried;
    } cases[] = {
        {"module handshake never answered", 1, [](SimHost &s, bool on) { s.module(1)->setHoldHandshakes(on); },
         QStringLiteral("Unable to use slot 1 of %1: the module S1 could not be initialised: ").arg(hostUrl),
         [](SimHost &s) { return s.module(1)->server()->heldSocketsAccepted() >= 6; }},
        {"slot read never answered", 6,
         [](SimHost &s, bool on) {
             if (on)
                 s.faults().dropFor.insert(morvi::sim::slotONo(6));
             else
                 s.faults().dropFor.remove(morvi::sim::slotONo(6));
         },
         QStringLiteral("Unable to use slot 6 of %1: reading the slot failed: ").arg(hostUrl),
         [](SimHost &s) { return s.commands(morvi::sim::slotONo(6)).size() >= 3; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        prompts.prompts.clear();
        startSim([&](morvi::sim::HostConfig &cfg) {
            if (c.slot == 6)
                cfg.modules.insert(6, module(QStringLiteral("channel"), QStringLiteral("S6")));
        });
        c.fault(*sim, true);
        LogCapture log;
        auto host = initHost();
        QList<int> all = {1, 3};
        if (c.slot == 6)
            all << 6;
        const QList<int> healthy = c.slot == 1 ? QList<int>{3} : QList<int>{1, 3};
        EXPECT_EQ(slotsOf(*host), healthy);
        ASSERT_EQ(prompts.prompts.size(), 1);
        EXPECT_TRUE(prompts.prompts[0].message.startsWith(c.told)) << prompts.prompts[0].message.toStdString();
        EXPECT_EQ(prompts.prompts[0].type, PromptType::error);
        ASSERT_TRUE(waitUntil([&] { return c.retried(*sim); }, std::chrono::seconds(30)));
        EXPECT_EQ(prompts.prompts.size(), 1);
        EXPECT_EQ(messagesStartingWith(log, LogLevel::error, QStringLiteral("HostRepositoryOnline.slotFailed: Unable to use slot %1").arg(c.slot)).size(),
                  1);
        c.fault(*sim, false);
        ASSERT_TRUE(waitUntil([&] { return slotsOf(*host) == all; }, std::chrono::seconds(30)));
        // Every attempt that met a held handshake closed its socket.
        EXPECT_TRUE(waitUntil([&] { return sim->module(c.slot)->server()->heldSocketCount() == 0; }, std::chrono::seconds(5)));
        EXPECT_EQ(prompts.prompts.size(), 1);
        endRound();
    }
}

// A slot whose module refuses is tried round after round; each round that
// fails is one line (the module's three start-up attempts, and their
// connections' three each, as the app has them, add none), and the slot's
// failure is told once.
TEST_F(HostSimTest, EachFailedRoundOfARefusedModuleIsOneLine)
{
    timings.attempts = 3;
    timings.slotRetryDelay = std::chrono::milliseconds(50);
    timings.slotRetryDelayMax = std::chrono::milliseconds(50);
    // Slot 1's module only: every module start is one of its rounds.
    startSim([](morvi::sim::HostConfig &cfg) { cfg.modules.remove(3); });
    ASSERT_TRUE(sim->module(1)->setRefusing(true));
    const QString moduleUrl = QStringLiteral("ws://%1:%2/v0").arg(address).arg(portFor() + 1);
    LogCapture log;
    auto host = initHost();
    ASSERT_TRUE(waitUntil([&] { return moduleStarts >= 4; }, std::chrono::seconds(30)));
    closeHosts();
    const int rounds = moduleStarts;
    QStringList aboutTheModule;
    for (const auto &r : log.records)
        if (r.message.contains(moduleUrl))
            aboutTheModule << logLevelName(r.level) + QStringLiteral(": ") + r.message;
    // The round that the close cut short told at most its one line.
    EXPECT_GE(aboutTheModule.size(), rounds - 1) << aboutTheModule.join('\n').toStdString();
    EXPECT_LE(aboutTheModule.size(), rounds) << aboutTheModule.join('\n').toStdString();
    const QString gaveUp = QStringLiteral("error: ModuleRepositoryOnline.init Error: [%1] Failed to connect after 3 attempts").arg(moduleUrl);
    EXPECT_GE(aboutTheModule.filter(gaveUp).size(), rounds - 1) << aboutTheModule.join('\n').toStdString();
    EXPECT_EQ(messagesStartingWith(log, LogLevel::error, QStringLiteral("HostRepositoryOnline.slotFailed: Unable to use slot 1 ")).size(), 1);
}

// A module whose files trickle holds its own slot only: the modules of the
// other slots start beside it, when the host starts and when a slot is read
// again later.
TEST_F(HostSimTest, AModuleWhoseFilesTrickleHoldsOnlyItsOwnSlot)
{
    // Long enough not to end while the other slots are checked.
    timings.httpTimeout = std::chrono::seconds(60);
    // Slot 1 of a model of its own: nothing of its files comes from another slot's.
    const auto withSlot5 = [&](morvi::sim::HostConfig &cfg) {
        cfg.modules[1].modelName = QStringLiteral("Sim Slow Channel");
        cfg.modules.insert(5, module(QStringLiteral("channel"), QStringLiteral("S5")));
    };
    // Minutes at this pace. Of a model's files only "metering.riv" is
    // downloaded again when the model's others are held already.
    const auto trickle = [](morvi::sim::SimModule &m) {
        m.setFile(QStringLiteral("rive.json"), m.files().riveJson + QByteArray(4000, ' '));
        m.setFile(QStringLiteral("metering.riv"), m.files().meteringRiv + QByteArray(4000, '\0'));
        for (const char *file : {"rive.json", "metering.riv"})
            m.setFileTrickle(QString::fromLatin1(file), 20);
    };
    {
        SCOPED_TRACE("while the host starts");
        startSim(withSlot5);
        trickle(*sim->module(1));
        auto host = makeHost();
        auto started = std::make_shared<testing_support::TaskOutcome<void>>();
        testing_support::awaitInto(host->init(), started);
        ASSERT_TRUE(waitUntil([&] { return slotsOf(*host) == QList<int>{3, 5}; }, std::chrono::seconds(15)));
        EXPECT_EQ(moduleInits, 1);
        EXPECT_FALSE(started->done);
        EXPECT_TRUE(prompts.prompts.isEmpty());
        closeHosts();
        // The download still trickling ends with its device.
        sim.reset();
        ASSERT_TRUE(waitUntil([&] { return started->done && moduleInits == 0; }, std::chrono::seconds(10)));
        spin(std::chrono::milliseconds(30));
    }
    {
        SCOPED_TRACE("when slots are read again");
        startSim(withSlot5);
        auto host = initHost();
        ASSERT_EQ(slotsOf(*host), (QList<int>{1, 3, 5}));
        const ModuleRepositoryPtr fifth = host->moduleRepositories()[2];
        trickle(*sim->module(1));
        sim->module(1)->abortConnections();
        ASSERT_TRUE(waitUntil([&] { return slotsOf(*host) == QList<int>{3, 5} && moduleInits == 1; }, std::chrono::seconds(10)));
        sim->module(5)->abortConnections();
        ASSERT_TRUE(waitUntil([&] { return slotsOf(*host) == QList<int>{3, 5} && host->moduleRepositories()[1] != fifth; },
                              std::chrono::seconds(15)));
        EXPECT_EQ(moduleInits, 1);
        EXPECT_TRUE(prompts.prompts.isEmpty());
    }
}

// A download that trickles past the HTTP time-out fails the module's
// attempt as a time-out: logged, and told as any slot that cannot be had.
TEST_F(HostSimTest, AModuleWhoseFilesTrickleFailsAtTheDeadlineAndIsTold)
{
    timings.httpTimeout = std::chrono::milliseconds(500);
    startSim([&](morvi::sim::HostConfig &cfg) {
        // A model of its own: nothing of its files comes from another slot's.
        cfg.modules[1].modelName = QStringLiteral("Sim Slow Channel");
        cfg.modules.insert(5, module(QStringLiteral("channel"), QStringLiteral("S5")));
    });
    auto *first = sim->module(1);
    first->setFile(QStringLiteral("rive.json"), first->files().riveJson + QByteArray(4000, ' '));
    first->setFileTrickle(QStringLiteral("rive.json"), 20);
    LogCapture log;
    auto host = initHost();
    EXPECT_EQ(slotsOf(*host), (QList<int>{3, 5}));
    const QString fileUrl = QStringLiteral("http://%1:%2/v0/rive.json").arg(address).arg(portFor() + 1);
    const QString timedOut = QStringLiteral("HTTP GET %1 failed: timed out after 500 ms").arg(fileUrl);
    ASSERT_EQ(prompts.prompts.size(), 1);
    EXPECT_EQ(prompts.prompts[0].message, QStringLiteral("Unable to use slot 1 of ws://%1:%2/v0: the module S1 could not be initialised: ")
                                                  .arg(address)
                                                  .arg(portFor()) +
                                              timedOut);
    EXPECT_EQ(prompts.prompts[0].type, PromptType::error);
    // Every attempt failed alike: the one that gives up says so, with the error.
    const QString gaveUp =
        QStringLiteral("ModuleRepositoryOnline.init Error: [ws://%1:%2/v0] Failed to connect after 3 attempts\n").arg(address).arg(portFor() + 1);
    const auto told = std::count_if(log.records.cbegin(), log.records.cend(), [&](const LogRecord &r) {
        return r.level == LogLevel::error && r.message == gaveUp && r.error == timedOut;
    });
    EXPECT_EQ(told, 1) << log.messages(LogLevel::error).join('\n').toStdString();
}


// A module whose slot fails while the host starts stands where the device
// routes it: a stand-in in the path (dimmed, nothing to push), and the live
// module in that cell once it starts.
TEST_F(HostSimTest, AModuleThatStartsLateStandsWhereTheDeviceRoutesIt)
{
    timings.slotRetryDelay = std::chrono::milliseconds(100);
    timings.slotRetryDelayMax = std::chrono::milliseconds(200);
    const struct {
        const char *name;
        std::function<void(morvi::sim::SimModule &, bool)> fault;
    } cases[] = {
        {"refused", [](morvi::sim::SimModule &m, bool on) { m.setRefusing(on); }},
        {"handshake never answered", [](morvi::sim::SimModule &m, bool on) { m.setHoldHandshakes(on); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        startSim(routedThroughSlot1);
        sim->setInputName(1, QStringLiteral("Vox"));
        c.fault(*sim->module(1), true);
        auto host = initHost();
        showPaths(*host);
        EXPECT_EQ(slotsOf(*host), (QList<int>{3, 5}));
        const ModuleRepositoryPtr late = cellOf(*host, 0);
        ASSERT_TRUE(late);
        EXPECT_FALSE(late->isLive());
        EXPECT_EQ(late->slotNumber(), 1);
        EXPECT_EQ(late->serialNumber(), QStringLiteral("S1"));
        EXPECT_EQ(host->hostCreatorData().paths[0].label, QStringLiteral("Vox"));
        EXPECT_FALSE(host->canPushHostUpdate());
        expectPushTakesNoRoutingAway(*sim, *host);
        EXPECT_EQ(sim->inputName(1), QStringLiteral("Vox"));

        c.fault(*sim->module(1), false);
        ASSERT_TRUE(waitUntil([&] { return slotsOf(*host) == QList<int>{1, 3, 5}; }, std::chrono::seconds(15)));
        const ModuleRepositoryPtr live = cellOf(*host, 0);
        ASSERT_TRUE(live);
        EXPECT_TRUE(live->isLive());
        EXPECT_EQ(live, inSlot(*host, 1));
        EXPECT_TRUE(live->stateData().isLoadedInCreator);
        EXPECT_EQ(live->stateData().pathLabel, QStringLiteral("Vox"));
        EXPECT_TRUE(standInSlotsOf(*host).isEmpty());
        EXPECT_FALSE(host->canPushHostUpdate());
        EXPECT_FALSE(host->hostUpdateAvailable());
        expectAnUnrelatedEditAndPushKeepTheRest(*sim, *host);
        endRound();
    }
}

// The device routes the slot: whatever module the host names there while the
// old one is away takes its cell, with the path's label.
TEST_F(HostSimTest, AModulePutInTheSlotWhileItsConnectionWasDownTakesTheCell)
{
    timings.slotRetryDelay = std::chrono::milliseconds(100);
    const struct {
        const char *name;
        const char *kind;
        const char *serial;
    } cases[] = {
        {"the same module put back", "channel", "S1"},
        {"another module of the model", "channel", "S9"},
        {"a module of another model", "boards", "S9"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        startSim(routedThroughSlot1);
        sim->setInputName(1, QStringLiteral("Vox"));
        auto host = initHost();
        showPaths(*host);
        const ModuleRepositoryPtr first = cellOf(*host, 0);
        ASSERT_TRUE(first && first->isLive());
        ASSERT_TRUE(sim->module(1)->setRefusing(true));
        sim->module(1)->abortConnections();
        ASSERT_TRUE(waitUntil([&] { return slotsOf(*host) == QList<int>{3, 5}; }, std::chrono::seconds(10)));
        ASSERT_TRUE(sim->insertModule(1, module(QString::fromLatin1(c.kind), QString::fromLatin1(c.serial))));
        ASSERT_TRUE(waitUntil([&] { return slotsOf(*host) == QList<int>{1, 3, 5}; }, std::chrono::seconds(15)));
        const ModuleRepositoryPtr now = cellOf(*host, 0);
        ASSERT_TRUE(now);
        EXPECT_TRUE(now->isLive());
        EXPECT_NE(now, first);
        EXPECT_EQ(now->serialNumber(), QString::fromLatin1(c.serial));
        EXPECT_EQ(now->stateData().pathLabel, QStringLiteral("Vox"));
        EXPECT_TRUE(now->stateData().isLoadedInCreator);
        EXPECT_EQ(host->hostCreatorData().paths[0].label, QStringLiteral("Vox"));
        EXPECT_FALSE(host->canPushHostUpdate());
        expectAnUnrelatedEditAndPushKeepTheRest(*sim, *host);
        endRound();
    }
}

// Two modules of one path away at once both keep their cells: nothing to
// push meanwhile, and each takes its own cell back.
TEST_F(HostSimTest, TwoModulesOfOnePathAwayTogetherComeBackToTheirCells)
{
    timings.slotRetryDelay = std::chrono::milliseconds(100);
    startSim([](HostConfig &cfg) {
        routedThroughSlot1(cfg);
        // Input 1 -> slot 1 -> slot 5 -> output 1.
        cfg.crosspoints = {{12, 0}, {0, 8}, {8, 12}};
    });
    sim->setInputName(1, QStringLiteral("Vox"));
    auto host = initHost();
    showPaths(*host);
    ASSERT_EQ(cellOf(*host, 0, 0), inSlot(*host, 1));
    ASSERT_EQ(cellOf(*host, 0, 1), inSlot(*host, 5));
    ASSERT_FALSE(host->canPushHostUpdate());
    QList<bool> canPush;
    auto sub = host->canPushHostUpdateStream().listen([&](bool v) { canPush << v; });
    for (int slot : {1, 5}) {
        ASSERT_TRUE(sim->module(slot)->setRefusing(true));
        sim->module(slot)->abortConnections();
    }
    ASSERT_TRUE(waitUntil([&] { return slotsOf(*host) == QList<int>{3}; }, std::chrono::seconds(10)));
    EXPECT_FALSE(cellOf(*host, 0, 0)->isLive());
    EXPECT_FALSE(cellOf(*host, 0, 1)->isLive());
    EXPECT_FALSE(host->canPushHostUpdate());
    expectPushTakesNoRoutingAway(*sim, *host);
    EXPECT_EQ(sim->inputName(1), QStringLiteral("Vox"));
    for (int slot : {1, 5})
        ASSERT_TRUE(sim->module(slot)->setRefusing(false));
    ASSERT_TRUE(waitUntil([&] { return slotsOf(*host) == QList<int>{1, 3, 5}; }, std::chrono::seconds(15)));
    EXPECT_EQ(cellOf(*host, 0, 0), inSlot(*host, 1));
    EXPECT_EQ(cellOf(*host, 0, 1), inSlot(*host, 5));
    EXPECT_FALSE(host->canPushHostUpdate());
    EXPECT_FALSE(canPush.contains(true));
    expectPushTakesNoRoutingAway(*sim, *host);
    sub.cancel();
}

// While a module is away a snapshot keeps it with its last values, and Sync
// Host takes in the device's routing through its slot.
TEST_F(HostSimTest, AModuleAwayIsInASnapshotAndSyncHostMovesItsCell)
{
    timings.slotRetryDelay = std::chrono::milliseconds(100);
    startSim(routedThroughSlot1);
    auto host = initHost();
    showPaths(*host);
    const ModuleRepositoryPtr first = cellOf(*host, 0);
    ASSERT_TRUE(first && first->riveData() && !first->riveData()->isEmpty());
    const SnapshotHost before = host->snapshotHost();
    ASSERT_TRUE(sim->module(1)->setRefusing(true));
    sim->module(1)->abortConnections();
    ASSERT_TRUE(waitUntil([&] { return slotsOf(*host) == QList<int>{3, 5}; }, std::chrono::seconds(10)));

    // The snapshot: the same modules, slots and path cells as with it live.
    const SnapshotHost away = host->snapshotHost();
    EXPECT_EQ(away.slotCount, before.slotCount);
    ASSERT_EQ(away.presetModules.size(), before.presetModules.size());
    EXPECT_EQ(away.presetModules[0].serialNumber, QStringLiteral("S1"));
    EXPECT_EQ(away.presetModules[0].presetRives, before.presetModules[0].presetRives);
    ASSERT_FALSE(away.paths.isEmpty());
    ASSERT_FALSE(away.paths[0].presetModules.isEmpty());
    ASSERT_TRUE(away.paths[0].presetModules[0]);
    EXPECT_EQ(away.paths[0].presetModules[0]->serialNumber, QStringLiteral("S1"));

    // The device moves slot 1 from input 1 to input 2.
    sim->setCrosspoint(12, 0, false);
    sim->setCrosspoint(13, 0, true);
    sim->setCrosspoint(0, 12, false);
    sim->setCrosspoint(0, 13, true);
    ASSERT_TRUE(waitUntil([&] { return host->hostUpdateAvailable(); }, std::chrono::seconds(5)));
    runTask(host->setUpdatedStateFromCurrentMatrix());
    EXPECT_FALSE(cellOf(*host, 0));
    const ModuleRepositoryPtr moved = cellOf(*host, 1);
    ASSERT_TRUE(moved);
    EXPECT_FALSE(moved->isLive());
    EXPECT_EQ(moved->slotNumber(), 1);
    EXPECT_FALSE(host->hostUpdateAvailable());
    EXPECT_FALSE(host->canPushHostUpdate());
    expectPushTakesNoRoutingAway(*sim, *host);

    ASSERT_TRUE(sim->module(1)->setRefusing(false));
    ASSERT_TRUE(waitUntil([&] { return slotsOf(*host) == QList<int>{1, 3, 5}; }, std::chrono::seconds(15)));
    EXPECT_EQ(cellOf(*host, 1), inSlot(*host, 1));
    EXPECT_FALSE(host->canPushHostUpdate());
}

// A slot is told once however often its module drops and fails to come back
// at once; a host whose own connection ends tells of no slot.
TEST_F(HostSimTest, ASlotIsToldOnceAndAHostThatGoesAwayBlamesNoSlot)
{
    timings.slotRetryDelay = std::chrono::milliseconds(100);
    timings.slotRetryDelayMax = std::chrono::milliseconds(200);
    {
        SCOPED_TRACE("a module that keeps dropping");
        startSim();
        auto host = initHost();
        showPaths(*host);
        morvi::sim::SimModule *m = sim->module(1);
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            ASSERT_TRUE(m->setRefusing(true));
            const int starts = moduleStarts;
            m->abortConnections();
            // Its restart failed at least once: it is being tried again.
            ASSERT_TRUE(waitUntil([&] { return moduleStarts >= starts + 2; }, std::chrono::seconds(10)));
            ASSERT_TRUE(m->setRefusing(false));
            ASSERT_TRUE(waitUntil([&] { return slotsOf(*host) == QList<int>{1, 3}; }, std::chrono::seconds(10)));
        }
        EXPECT_EQ(prompts.prompts.size(), 1);
        endRound();
    }
    {
        SCOPED_TRACE("the host goes away");
        prompts.prompts.clear();
        startSim();
        auto host = initHost();
        showPaths(*host);
        // The module's end is seen first; the host's read of its slot is left
        // unanswered, then the host's own connection ends.
        sim->faults().dropFor.insert(morvi::sim::slotONo(1));
        const auto reads = sim->commands(morvi::sim::slotONo(1)).size();
        sim->module(1)->abortConnections();
        ASSERT_TRUE(waitUntil([&] { return sim->commands(morvi::sim::slotONo(1)).size() > reads; }, std::chrono::seconds(10)));
        sim->abortConnections();
        ASSERT_TRUE(waitUntil([&] { return !removed.isEmpty(); }, std::chrono::seconds(10)));
        spin(std::chrono::milliseconds(50));
        for (const auto &p : prompts.prompts)
            EXPECT_FALSE(p.message.startsWith(QStringLiteral("Unable to use slot"))) << p.message.toStdString();
    }
}
