// What a host shows and offers when parts of it could not be read at start,
// and what becomes of a slot emptied while a path goes through it.
#include "host_sim_fixture.h"

#include "feature/host/domain/host_repository.h"

#include "support/sim_crosspoints.h"

using morvi::sim::HostConfig;
using morvi::sim::SimHost;
using testing_support::crosspointMutes;
using testing_support::runTask;
using testing_support::waitUntil;

namespace start_failures {

// Crosspoint writes (SetState on a matrix member) and port-name writes: what a push sends.
int crosspointWrites(const SimHost &sim)
{
    int n = 0;
    for (const auto &c : sim.commands())
        n += c.target > morvi::sim::kMatrixONo && c.target < 20000 && c.method == morvi::sim::MethodId{4, 2} ? 1 : 0;
    return n;
}

int portNameWrites(const SimHost &sim)
{
    int n = 0;
    for (const auto &c : sim.commands())
        n += c.method == morvi::sim::MethodId{2, 7} ? 1 : 0;
    return n;
}

int promptsStartingWith(const RecordingPrompts &prompts, const QString &start)
{
    int n = 0;
    for (const auto &p : prompts.prompts)
        n += p.message.startsWith(start) ? 1 : 0;
    return n;
}

int promptsEndingWith(const RecordingPrompts &prompts, const QString &end)
{
    int n = 0;
    for (const auto &p : prompts.prompts)
        n += p.message.endsWith(end) ? 1 : 0;
    return n;
}

// A push over what the device holds takes no routing away, nor input 1's name.
void expectAPushTakesNothingAway(SimHost &sim, HostRepositoryOnline &host)
{
    expectPushTakesNoRoutingAway(sim, host);
    EXPECT_EQ(sim.inputName(1), QStringLiteral("Vox"));
}

}  // namespace start_failures

using namespace start_failures;

// An empty slot needs nothing of its neighbour: slot 2 beside an unreadable
// slot 1 is no failure, is not told and is not tried again.
TEST_F(HostSimTest, AnEmptySlotBesideAnUnreadableOneIsNoFailure)
{
    timings.slotRetryDelay = std::chrono::milliseconds(100);
    startSim();
    sim->faults().statusFor.insert(morvi::sim::slotONo(1), morvi::sim::Status::DeviceError);
    auto host = initHost();
    EXPECT_EQ(promptsStartingWith(prompts, QStringLiteral("Unable to use slot 1 ")), 1);
    EXPECT_EQ(promptsStartingWith(prompts, QStringLiteral("Unable to use slot 2 ")), 0);
    // Slot 1 is read again; slot 2's text was read once, at start.
    const auto slot2Reads = sim->commands(morvi::sim::slotONo(2)).size();
    ASSERT_TRUE(waitUntil([&] { return sim->commands(morvi::sim::slotONo(1)).size() >= 3; }, std::chrono::seconds(10)));
    EXPECT_EQ(sim->commands(morvi::sim::slotONo(2)).size(), slot2Reads);
    sim->faults().statusFor.remove(morvi::sim::slotONo(1));
    ASSERT_TRUE(waitUntil([&] { return slotsOf(*host) == QList<int>{1, 3}; }, std::chrono::seconds(15)));
    EXPECT_EQ(promptsStartingWith(prompts, QStringLiteral("Unable to use slot")), 1);
}

// A routing read that fails at start, whole or for one crosspoint, is read
// again until it is had. Meanwhile the host shows no path, offers no push or
// pull and writes nothing when asked to push; a module starting late
// changes none of that. Once read, the editor equals the device.
TEST_F(HostSimTest, ARoutingNotReadAtStartIsReadAgainAndNothingIsPushedMeanwhile)
{
    timings.slotRetryDelay = std::chrono::milliseconds(100);
    timings.slotRetryDelayMax = std::chrono::milliseconds(200);
    timings.requestTimeout = std::chrono::milliseconds(1000);
    const quint32 crosspoint = morvi::sim::crosspointONo(12, 0);
    const struct {
        const char *name;
        std::function<void(morvi::sim::Faults &, bool)> fault;
    } cases[] = {
        {"a crosspoint answers with an error status",
         [&](morvi::sim::Faults &f, bool on) {
             if (on)
                 f.statusFor.insert(crosspoint, morvi::sim::Status::DeviceError);
             else
                 f.statusFor.remove(crosspoint);
         }},
        {"the read's answer is malformed",
         [&](morvi::sim::Faults &f, bool on) {
             // Only the crosspoint read: the host's description reads the matrix too.
             f.malformOnlyMethod = morvi::sim::MethodId{4, 1};
             if (on)
                 f.malformFor.insert(crosspoint, morvi::sim::Malform::WrongSize);
             else
                 f.malformFor.remove(crosspoint);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        prompts.prompts.clear();
        startSim(routedThroughSlot1);
        sim->setInputName(1, QStringLiteral("Vox"));
        c.fault(sim->faults(), true);
        // The module of the routed slot starts late too.
        ASSERT_TRUE(sim->module(1)->setRefusing(true));
        auto host = initHost();
        EXPECT_TRUE(host->hostCreatorData().paths.isEmpty());
        EXPECT_FALSE(host->canPushHostUpdate());
        EXPECT_FALSE(host->hostUpdateAvailable());
        EXPECT_EQ(promptsStartingWith(prompts, QStringLiteral("Unable to read the routing of ")), 1);

        LogCapture log;
        ASSERT_TRUE(sim->module(1)->setRefusing(false));
        ASSERT_TRUE(waitUntil([&] { return slotsOf(*host) == QList<int>{1, 3, 5}; }, std::chrono::seconds(15)));
        // The module took its stand-in's place and found no routing to take in.
        ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("is not read yet"), LogLevel::warning); }, std::chrono::seconds(5)));
        EXPECT_TRUE(host->hostCreatorData().paths.isEmpty());
        EXPECT_FALSE(host->canPushHostUpdate());
        // A library tile dropped on the host meanwhile: it has no path to take it.
        runTask(host->updateModulePlacement(inSlot(*host, 5), 0, 4));
        EXPECT_FALSE(host->canPushHostUpdate());
        sim->clearRecords();
        runTask(host->pushCurrentStateIntoHost());
        EXPECT_EQ(crosspointWrites(*sim), 0);
        EXPECT_EQ(portNameWrites(*sim), 0);
        EXPECT_EQ(sim->inputName(1), QStringLiteral("Vox"));

        c.fault(sim->faults(), false);
        ASSERT_TRUE(waitUntil([&] { return !host->hostCreatorData().paths.isEmpty(); }, std::chrono::seconds(15)));
        showPaths(*host);
        ASSERT_FALSE(host->hostCreatorData().paths.isEmpty());
        EXPECT_EQ(cellOf(*host, 0), inSlot(*host, 1));
        EXPECT_EQ(host->hostCreatorData().paths[0].label, QStringLiteral("Vox"));
        EXPECT_FALSE(host->canPushHostUpdate());
        EXPECT_FALSE(host->hostUpdateAvailable());
        EXPECT_EQ(promptsStartingWith(prompts, QStringLiteral("Unable to read the routing of ")), 1);
        // Which crosspoints exist is read again too: input 1 reaches slot 1
        // and a push through it is taken.
        ASSERT_FALSE(host->hostCreatorData().inputPorts.isEmpty());
        EXPECT_TRUE(host->hostCreatorData().inputPorts[0].compatibleSlots.contains(1));
        expectAPushTakesNothingAway(*sim, *host);
        EXPECT_EQ(promptsEndingWith(prompts, QStringLiteral(" update is successful!")), 1);
        endRound();
    }
}

// A slot whose text cannot be read at start: where the device routes it, a
// stand-in for the slot holds its cells, and the module takes them once the
// slot is read; a slot no path goes through is only listed then.
TEST_F(HostSimTest, AnUnreadableSlotStandsWhereTheDeviceRoutesIt)
{
    timings.slotRetryDelay = std::chrono::milliseconds(100);
    timings.slotRetryDelayMax = std::chrono::milliseconds(200);
    const struct {
        const char *name;
        int slot;
        bool routed;
    } cases[] = {
        {"routed", 1, true},
        {"in no path", 5, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        startSim(routedThroughSlot1);
        sim->setInputName(1, QStringLiteral("Vox"));
        sim->faults().statusFor.insert(morvi::sim::slotONo(c.slot), morvi::sim::Status::DeviceError);
        auto host = initHost();
        showPaths(*host);
        const ModuleRepositoryPtr first = cellOf(*host, 0);
        if (c.routed) {
            ASSERT_TRUE(first);
            EXPECT_FALSE(first->isLive());
            EXPECT_EQ(first->slotNumber(), 1);
            EXPECT_EQ(standInSlotsOf(*host), QList<int>{1});
        } else {
            EXPECT_EQ(first, inSlot(*host, 1));
            EXPECT_TRUE(standInSlotsOf(*host).isEmpty());
        }
        EXPECT_EQ(host->hostCreatorData().paths[0].label, QStringLiteral("Vox"));
        EXPECT_FALSE(host->canPushHostUpdate());
        EXPECT_FALSE(host->hostUpdateAvailable());

        sim->faults().statusFor.remove(morvi::sim::slotONo(c.slot));
        ASSERT_TRUE(waitUntil([&] { return slotsOf(*host) == QList<int>{1, 3, 5}; }, std::chrono::seconds(15)));
        EXPECT_TRUE(standInSlotsOf(*host).isEmpty());
        const ModuleRepositoryPtr live = cellOf(*host, 0);
        ASSERT_TRUE(live);
        EXPECT_EQ(live, inSlot(*host, 1));
        EXPECT_TRUE(live->stateData().isLoadedInCreator);
        EXPECT_EQ(live->stateData().pathLabel, QStringLiteral("Vox"));
        EXPECT_FALSE(host->canPushHostUpdate());
        EXPECT_FALSE(host->hostUpdateAvailable());

        expectAnUnrelatedEditAndPushKeepTheRest(*sim, *host);
        endRound();
    }
}

// Half a chain on the device (left so by its front panel) stands in no path,
// yet it is no edit: the host offers no push, and a push of an unrelated
// edit writes that edit alone and leaves the half chain as it is.
TEST_F(HostSimTest, HalfAChainNoPathShowsIsNoEditAndAPushLeavesIt)
{
    const struct {
        const char *name;
        QList<QPair<int, int>> crosspoints;
    } cases[] = {
        {"a module's output that no input feeds", {{0, 12}}},
        {"an input into a module that leads nowhere", {{12, 0}}},
        {"an input straight to an output", {{14, 14}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        startSim([&](HostConfig &cfg) {
            cfg.crosspoints = c.crosspoints;
            cfg.modules.insert(5, module(QStringLiteral("channel"), QStringLiteral("S5")));
        });
        for (const auto &[r, k] : c.crosspoints)
            ASSERT_TRUE(sim->crosspointValid(r, k)) << r << ">" << k;
        auto host = initHost();
        showPaths(*host);
        EXPECT_FALSE(host->canPushHostUpdate());
        EXPECT_FALSE(host->hostUpdateAvailable());
        const BoolMatrix editor = host->currentStateHostMatrix();
        for (const auto &[r, k] : c.crosspoints)
            EXPECT_TRUE(r < static_cast<int>(editor.size()) && editor[r][k]) << r << ">" << k;
        expectAnUnrelatedEditAndPushKeepTheRest(*sim, *host, false);
        endRound();
    }
}

// The second slot of a double-width module that cannot be read is that
// module's: no stand-in takes the cells the device routes through it.
TEST_F(HostSimTest, AnUnreadableSecondSlotOfAStereoModuleStaysItsModules)
{
    timings.slotRetryDelay = std::chrono::milliseconds(100);
    startSim([](HostConfig &cfg) {
        // Input 2 and 3 through the two slots of the stereo module in 3-4.
        cfg.crosspoints = {{13, 4}, {4, 13}, {14, 6}, {6, 14}};
    });
    sim->faults().statusFor.insert(morvi::sim::slotONo(4), morvi::sim::Status::DeviceError);
    auto host = initHost();
    EXPECT_TRUE(standInSlotsOf(*host).isEmpty());
    const ModuleRepositoryPtr stereo = inSlot(*host, 3);
    ASSERT_TRUE(stereo && stereo->isStereo());
    EXPECT_EQ(cellOf(*host, 1), stereo);
    EXPECT_EQ(cellOf(*host, 2), stereo);
    EXPECT_FALSE(host->canPushHostUpdate());
    EXPECT_FALSE(host->hostUpdateAvailable());
}

// A slot naming a module after an unreadable one cannot tell whose module
// it names: it stands where the device routes it, like its neighbour, and
// both slots' modules take their cells once read.
TEST_F(HostSimTest, ASlotAfterAnUnreadableOneStandsWhereTheDeviceRoutesIt)
{
    timings.slotRetryDelay = std::chrono::milliseconds(100);
    timings.slotRetryDelayMax = std::chrono::milliseconds(200);
    const struct {
        const char *name;
        int unreadable;
        std::function<void(HostConfig &)> config;
        QList<int> paths;     // the paths through the two slots
        QList<int> standing;  // the slot whose stand-in holds each at start
        QList<int> owners;    // the slot whose module holds each, once read
        QList<int> slots;     // the slots listed once read
    } cases[] = {
        {"a mono module after a mono one", 1,
         [](HostConfig &cfg) {
             // Input 1 through slot 1, input 2 through slot 2.
             cfg.modules.insert(2, module(QStringLiteral("channel"), QStringLiteral("S2")));
             cfg.crosspoints = {{12, 0}, {0, 12}, {13, 2}, {2, 13}};
         },
         {0, 1}, {1, 2}, {1, 2}, {1, 2, 3}},
        {"the second slot of a double-width module", 3,
         [](HostConfig &cfg) {
             // Input 2 and 3 through the two slots of the stereo module in 3-4.
             cfg.crosspoints = {{13, 4}, {4, 13}, {14, 6}, {6, 14}};
         },
         {1, 2}, {3, 4}, {3, 3}, {1, 3}},
        {"a double-width module after a mono one", 2,
         [](HostConfig &cfg) {
             // Input 1 through slot 2, input 2 and 3 through the stereo module in 3-4.
             cfg.modules.insert(2, module(QStringLiteral("channel"), QStringLiteral("S2")));
             cfg.crosspoints = {{12, 2}, {2, 12}, {13, 4}, {4, 13}, {14, 6}, {6, 14}};
         },
         {0, 1, 2}, {2, 3, 3}, {2, 3, 3}, {1, 2, 3}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        startSim(c.config);
        sim->faults().statusFor.insert(morvi::sim::slotONo(c.unreadable), morvi::sim::Status::DeviceError);
        auto host = initHost();
        EXPECT_EQ(standInSlotsOf(*host), (QList<int>{c.unreadable, c.unreadable + 1}));
        for (int i = 0; i < c.paths.size(); ++i) {
            const ModuleRepositoryPtr standIn = cellOf(*host, c.paths[i]);
            ASSERT_TRUE(standIn) << "path " << c.paths[i];
            EXPECT_FALSE(standIn->isLive());
            EXPECT_EQ(standIn->slotNumber(), c.standing[i]);
        }
        EXPECT_FALSE(host->canPushHostUpdate());
        EXPECT_FALSE(host->hostUpdateAvailable());

        sim->faults().statusFor.remove(morvi::sim::slotONo(c.unreadable));
        ASSERT_TRUE(waitUntil([&] { return slotsOf(*host) == c.slots && standInSlotsOf(*host).isEmpty(); }, std::chrono::seconds(15)));
        for (int i = 0; i < c.paths.size(); ++i)
            EXPECT_EQ(cellOf(*host, c.paths[i]), inSlot(*host, c.owners[i])) << "path " << c.paths[i];
        EXPECT_FALSE(host->canPushHostUpdate());
        EXPECT_FALSE(host->hostUpdateAvailable());
        expectPushTakesNoRoutingAway(*sim, *host);
        endRound();
    }
}

// A module pulled out while a path goes through its slot: its stand-in
// holds the cell until the user takes it out, then leaves the host's list;
// the push mutes that routing, and the stand-in cannot be placed again.
TEST_F(HostSimTest, AnEmptiedSlotLeavesOnceNoPathHoldsItAndCannotBePlaced)
{
    startSim(routedThroughSlot1);
    sim->setInputName(1, QStringLiteral("Vox"));
    auto host = initHost();
    showPaths(*host);
    ASSERT_EQ(cellOf(*host, 0), inSlot(*host, 1));

    sim->removeModule(1);
    ASSERT_TRUE(waitUntil([&] { return standInSlotsOf(*host) == QList<int>{1}; }, std::chrono::seconds(10)));
    const ModuleRepositoryPtr standIn = cellOf(*host, 0);
    ASSERT_TRUE(standIn);
    EXPECT_FALSE(standIn->isLive());
    EXPECT_FALSE(host->canPushHostUpdate());
    expectAPushTakesNothingAway(*sim, *host);

    runTask(host->removeModule(0, 0));
    EXPECT_TRUE(host->canPushHostUpdate());
    ASSERT_TRUE(waitUntil([&] { return standInSlotsOf(*host).isEmpty(); }, std::chrono::seconds(5)));
    EXPECT_EQ(slotsOf(*host), (QList<int>{3, 5}));
    sim->clearRecords();
    runTask(host->pushCurrentStateIntoHost());
    EXPECT_EQ(crosspointMutes(*sim), 2);
    EXPECT_FALSE(sim->crosspoint(12, 0));
    EXPECT_FALSE(sim->crosspoint(0, 12));
    EXPECT_FALSE(host->canPushHostUpdate());

    // Placed again (a tile dragged before the list reached the library): nothing changes.
    runTask(host->updateModulePlacement(standIn, 0, 0));
    EXPECT_FALSE(cellOf(*host, 0));
    EXPECT_FALSE(host->canPushHostUpdate());
    sim->clearRecords();
    runTask(host->pushCurrentStateIntoHost());
    EXPECT_EQ(crosspointWrites(*sim), 0);
    EXPECT_FALSE(sim->crosspoint(12, 0));
}

// An empty slot the device routes when the host starts cannot be shown:
// storing the editor's data offers no push, and a push of an unrelated edit
// leaves that routing as the device has it, and its input's name.
TEST_F(HostSimTest, AnEmptySlotRoutedAtStartOffersNoPushAndKeepsItsRouting)
{
    startSim([](HostConfig &cfg) {
        routedThroughSlot1(cfg);
        // Input 2 through empty slot 2 to output 2.
        cfg.crosspoints << qMakePair(13, 2) << qMakePair(2, 13);
    });
    sim->setInputName(1, QStringLiteral("Vox"));
    sim->setInputName(2, QStringLiteral("Keys"));
    auto host = initHost();
    ASSERT_TRUE(host->routingRead());
    showPaths(*host);
    ASSERT_EQ(cellOf(*host, 0), inSlot(*host, 1));
    EXPECT_FALSE(inSlot(*host, 2));
    runTask(host->updateCreatorData(host->hostCreatorData()));
    EXPECT_FALSE(host->canPushHostUpdate());
    EXPECT_FALSE(host->hostUpdateAvailable());

    runTask(host->removeModule(0, 0));
    ASSERT_TRUE(host->canPushHostUpdate());
    sim->clearRecords();
    runTask(host->pushCurrentStateIntoHost());
    EXPECT_EQ(crosspointMutes(*sim), 2);
    EXPECT_FALSE(sim->crosspoint(12, 0));
    EXPECT_TRUE(sim->crosspoint(13, 2));
    EXPECT_TRUE(sim->crosspoint(2, 13));
    EXPECT_EQ(sim->inputName(1), QString());
    EXPECT_EQ(sim->inputName(2), QStringLiteral("Keys"));
    EXPECT_FALSE(host->canPushHostUpdate());
}

// A routed slot emptied, its stand-in cleared from the editor: Sync Host
// takes in all the device routes that the editor can show, and then nothing
// is left to push or to pull.
TEST_F(HostSimTest, SyncHostBesideAnEmptiedSlotNoPathHoldsLeavesNothingToPush)
{
    startSim([](HostConfig &cfg) { cfg.crosspoints = {{13, 4}, {4, 13}, {14, 6}, {6, 14}}; });
    auto host = initHost();
    showPaths(*host);
    sim->removeModule(3);
    ASSERT_TRUE(waitUntil([&] { return standInSlotsOf(*host) == QList<int>{3}; }, std::chrono::seconds(10)));
    runTask(host->clearGrid(false));
    ASSERT_TRUE(waitUntil([&] { return standInSlotsOf(*host).isEmpty(); }, std::chrono::seconds(5)));
    ASSERT_TRUE(host->canPushHostUpdate());

    runTask(host->setUpdatedStateFromCurrentMatrix());
    EXPECT_FALSE(host->canPushHostUpdate());
    EXPECT_FALSE(host->hostUpdateAvailable());
    expectPushTakesNoRoutingAway(*sim, *host);
}

// A linked stereo module pulled out while both its slots are routed, and a
// stereo module put in the slot before: the new module's right half takes
// the first routed slot and the slot after stays routed, so the editor is
// the device and nothing lights.
TEST_F(HostSimTest, AStereoModuleBeforeAnEmptiedStereoSlotTakesItsPlaces)
{
    startSim([](HostConfig &cfg) {
        // Input 2 and 3 through the two slots of the stereo module in 3-4.
        cfg.crosspoints = {{13, 4}, {4, 13}, {14, 6}, {6, 14}};
    });
    auto host = initHost();
    showPaths(*host);
    ASSERT_EQ(cellOf(*host, 1), inSlot(*host, 3));
    ASSERT_EQ(cellOf(*host, 2), inSlot(*host, 3));

    sim->removeModule(3);
    ASSERT_TRUE(waitUntil([&] { return standInSlotsOf(*host) == QList<int>{3}; }, std::chrono::seconds(10)));
    sim->insertModule(2, module(QStringLiteral("stereo"), QStringLiteral("D2")));
    ASSERT_TRUE(waitUntil([&] { return slotsOf(*host).contains(2) && !host->slotWorkRunning(); }, std::chrono::seconds(15)));

    const ModuleRepositoryPtr right = cellOf(*host, 1);
    ASSERT_TRUE(right);
    ASSERT_TRUE(inSlot(*host, 2));
    EXPECT_EQ(right->id(), inSlot(*host, 2)->id());
    EXPECT_EQ(right->slotNumber(), 3);
    const ModuleRepositoryPtr after = cellOf(*host, 2);
    ASSERT_TRUE(after);
    EXPECT_FALSE(after->isLive());
    EXPECT_EQ(after->slotNumber(), 4);
    const auto device = sim->matrix();
    const BoolMatrix editor = host->currentStateHostMatrix();
    ASSERT_EQ(editor.size(), static_cast<std::size_t>(device.size()));
    for (int r = 0; r < device.size(); ++r)
        EXPECT_EQ(QList<bool>(editor[r].begin(), editor[r].end()), device[r]) << "row " << r;
    for (const auto &path : host->hostCreatorData().paths)
        for (const auto &m : path.moduleRepositories)
            EXPECT_TRUE(!m || host->moduleRepositories().contains(m)) << "a cell holds an unlisted module";
    EXPECT_FALSE(host->canPushHostUpdate());
    expectPushTakesNoRoutingAway(*sim, *host);
}

// A linked stereo module swapped for a mono one while both its slots are
// routed: the empty second slot stands in its routed place until no path
// holds it, then leaves the list, cannot be placed and is not routed again
// by an undo.
TEST_F(HostSimTest, TheRoutedSecondSlotOfAStereoModuleSwappedForAMonoOneLeavesOnceNoPathHoldsIt)
{
    startSim([](HostConfig &cfg) { cfg.crosspoints = {{13, 4}, {4, 13}, {14, 6}, {6, 14}}; });
    auto host = initHost();
    showPaths(*host);
    ASSERT_EQ(cellOf(*host, 2), inSlot(*host, 3));

    sim->insertModule(3, module(QStringLiteral("channel"), QStringLiteral("M3")));
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto m = inSlot(*host, 3);
            return m && m->isLive() && m->serialNumber() == QStringLiteral("M3") && !host->slotWorkRunning();
        },
        std::chrono::seconds(15)));
    const ModuleRepositoryPtr standIn = cellOf(*host, 2);
    ASSERT_TRUE(standIn);
    EXPECT_FALSE(standIn->isLive());
    EXPECT_EQ(standIn->slotNumber(), 4);
    EXPECT_FALSE(host->canPushHostUpdate());

    runTask(host->removeModule(0, 2));
    ASSERT_TRUE(waitUntil([&] { return standInSlotsOf(*host).isEmpty(); }, std::chrono::seconds(5)));
    runTask(host->pushCurrentStateIntoHost());
    EXPECT_FALSE(sim->crosspoint(14, 6));
    // Undone, the push writes back no routing through the empty slot.
    runTask(host->undoLastPush(), std::chrono::seconds(10));
    EXPECT_FALSE(sim->crosspoint(14, 6));
    EXPECT_FALSE(sim->crosspoint(6, 14));
    EXPECT_FALSE(host->canPushHostUpdate());
    runTask(host->updateModulePlacement(standIn, 0, 2));
    EXPECT_FALSE(cellOf(*host, 2));
    EXPECT_FALSE(host->canPushHostUpdate());
}
