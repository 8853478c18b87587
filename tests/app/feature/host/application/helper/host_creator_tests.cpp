/*
 * Checks how a host's routing matrix becomes editor paths and back, and how ports, busses and
 * modules are reassigned in those paths. Matrix tests put fake modules into a fixture host, write
 * the routing as "row:column" cells and let a translator walk it; several turn the result back
 * into cells. Indexes 0 to 11 are module channels, two per slot; from 12 on rows are inputs and
 * columns outputs, so "12:0 0:12" is input 1 through slot 1 to output 1.
 */
#include "routing_fixture.h"

#include "support/run_task.h"

#include <QCoroTimer>

#include <gtest/gtest.h>

using testing_support::runTask;

namespace {
const DeviceUrl kHost(QStringLiteral("10.0.0.1"), 50000);

// Returns the same shared object that the host holds, so a test can still change it before the
// walk and sees on it what the walk records. Slot 3 has channels 4 and 5.
std::shared_ptr<FakeModuleRepository> module(fixture::Host &host, int id, int slot,
                                             QStringList ports = {QStringLiteral("in"), QStringLiteral("out")})
{
    auto m = FakeModuleRepository::make(id, slot, std::move(ports));
    host.modules << m;
    return m;
}

QStringList outputs(const HostCreatorData &d)
{
    QStringList out;
    for (const auto &p : d.paths)
        out << p.output;
    return out;
}
}  // namespace

TEST(InitHostCreatorData, RestrictedInputsAreLetters)
{
    fixture::Host host;
    // Inputs 7 and 8 become A and B and get target number 0 and no 48 V switch; inputs 1 to 6 keep
    // their numbers and 30001 to 30006.
    host.restricted = {7, 8};
    host.access->portNames[1] = QStringLiteral("Vox");
    HostCreatorHelper helper(host.access);
    const auto data = runTask(helper.initHostCreatorData(true, host.ports(), host.restricted));
    QStringList names, outNames;
    QList<int> phantom;
    for (const auto &p : data.inputPorts) {
        names << p.number;
        phantom << p.targetNo;
    }
    for (const auto &p : data.outputPorts)
        outNames << p.number;
    EXPECT_EQ(names, (QStringList{"1", "2", "3", "4", "5", "6", "A", "B"}));
    EXPECT_EQ(outNames, names);
    EXPECT_EQ(phantom, (QList<int>{30001, 30002, 30003, 30004, 30005, 30006, 0, 0}));
    EXPECT_TRUE(data.paths[5].is48VEnabled);
    EXPECT_FALSE(data.paths[6].is48VEnabled);
    EXPECT_FALSE(data.paths[7].is48VEnabled);
    EXPECT_EQ(data.paths[0].label, QStringLiteral("Vox"));
    EXPECT_EQ(data.paths[7].input, QStringLiteral("B"));
    EXPECT_EQ(data.paths[7].output, QStringLiteral("B"));
    EXPECT_EQ(data.paths[0].moduleRepositories, (ModuleCells{nullptr}));
    const auto empty = runTask(helper.initHostCreatorData(true, host.ports(), host.restricted, true));
    EXPECT_EQ(empty.paths[0].label, QString());
}

TEST(InitHostCreatorData, SixteenInputsAndNoOutputs)
{
    fixture::Host host;
    HostCreatorHelper helper(host.access);
    // The paths follow the inputs, so 16 inputs give 16 paths with no output to pair them with.
    // The target numbers end at input 8: index 7 gives 30008, index 8 gives 0.
    const auto data = runTask(helper.initHostCreatorData(false, fixture::hostPorts(16, 0), {}));
    ASSERT_EQ(data.paths.size(), 16);
    EXPECT_EQ(data.inputPorts[8].targetNo, 0);
    EXPECT_EQ(data.inputPorts[7].targetNo, 30008);
    EXPECT_EQ(data.paths[3].output, QString());  // no output port to take
    EXPECT_TRUE(data.outputPorts.isEmpty());
}

TEST(GetBusses, PaletteInOrder)
{
    auto ports = fixture::hostPorts(0, 8, 100);
    // Outputs 9 and 10, added with 20001, must give no bus, so ten ports still yield eight busses.
    for (int i = 9; i <= 10; ++i)
        ports << DevicePort(PortId(i, PortMode::output), QString(), 20001);
    const auto busses = HostCreatorHelper::getBusses(ports);
    ASSERT_EQ(busses.size(), 8);
    const QList<qint64> colours{0xFFE53935, 0xFFFB8C00, 0xFFF9A825, 0xFFD81B60, 0xFF1E88E5, 0xFF43A047, 0xFF00897B, 0xFF7C4DFF};
    for (int n = 0; n < 8; ++n) {
        EXPECT_EQ(busses[n], Bus(n + 1, colours[n]));
    }
    // The ninth bus has palette index 8, which wraps round to 0 in a palette of eight colours, so
    // busses 1 and 9 share a colour.
    const auto nine = HostCreatorHelper::getBusses(fixture::hostPorts(0, 9));
    ASSERT_EQ(nine.size(), 9);
    EXPECT_EQ(nine[8].colorValue, colours[0]);  // the palette repeats
}

TEST(MatrixToPaths, WalkCases)
{
    struct Case {
        const char *name;
        const char *cells;
        QList<QList<int>> pathSlots;  // slots of the modules per path, 0 for an empty cell
        QStringList outputs;
    };
    const QStringList plain{"1", "2", "3", "4", "5", "6", "7", "8"};
    // The walk follows a row's set columns until it meets an output, a dead end or a module it
    // already holds. "12:0 0:2 2:14" goes from input 1 through slots 1 and 2 to output 3; path 2
    // had that output and gets output 1 in exchange. If no output is reached the path keeps its
    // own: "12:0 0:2" keeps both modules and output 1, while a lone "12:0" leaves an empty cell.
    // In "12:5 12:15 5:12" the direct crosspoint to output 4 is passed over for the module.
    const Case cases[] = {
        {"single module", "12:0 0:12", {{1}}, plain},
        {"chain to output 3 swaps outputs", "12:0 0:2 2:14", {{1, 2}, {0, 0}, {0, 0}}, {"3", "2", "1", "4", "5", "6", "7", "8"}},
        {"first module leads nowhere", "12:0", {{0}}, plain},
        {"chain stops after second module", "12:0 0:2", {{1, 2}}, plain},
        {"row 12 with columns 5 and 15", "12:5 12:15 5:12", {{3}}, plain},
        {"module feedback loop ends the chain", "12:0 0:2 2:0 2:12", {{1, 2}}, plain},
        {"module feeding itself at the first step keeps the module", "12:0 0:0 0:12", {{1}}, plain},
        {"an empty slot after a mono module is no module's", "12:4 4:12 13:6 6:13", {{3}, {0}}, plain},
    };
    for (const auto &c : cases) {
        fixture::Host host;
        module(host, 1, 1);
        module(host, 2, 2);
        module(host, 3, 3);
        auto t = host.translator(fixture::matrix(host.rows(), host.columns(), QString::fromLatin1(c.cells)));
        const auto data = runTask(t.acquire());
        for (int p = 0; p < c.pathSlots.size(); ++p) {
            QList<int> slots;
            for (const auto &m : data.paths[p].moduleRepositories)
                slots << (m ? m->slotNumber() : 0);
            EXPECT_EQ(slots, c.pathSlots[p]) << c.name << " path " << p;
        }
        EXPECT_EQ(outputs(data), c.outputs) << c.name;
        // Every path as long as the others.
        for (const auto &p : data.paths)
            EXPECT_EQ(p.moduleCount(), data.paths[0].moduleCount()) << c.name;
    }
}

TEST(MatrixToPaths, InsertJoinedSplitAndSelfLoop)
{
    const QStringList insert{QStringLiteral("in"), QStringLiteral("insert")};
    {
        fixture::Host host;
        auto x = module(host, 2, 2, insert);
        // Channel 2 is the module's main way through and channel 3 its insert: row 3 is the send,
        // column 3 the return. "3:3" joins the two, so no split part is needed.
        const auto data = runTask(host.translator(fixture::matrix(host.rows(), host.columns(), "12:2 3:3 2:12")).acquire());
        EXPECT_EQ(data.paths[0].moduleRepositories.first(), x);
        EXPECT_TRUE(x->stateData().splitParts.isEmpty());
    }
    {
        fixture::Host host;
        auto x = module(host, 2, 2, insert);
        auto y = module(host, 3, 3);
        // Input 1 enters slot 2, leaves by the send 3:4 into slot 3, comes back by 4:3 and goes on
        // by 2:13 to output 2. The split module therefore stands in the path twice, and the last
        // number of each split part is its row, 0 and 2.
        const auto data = runTask(host.translator(fixture::matrix(host.rows(), host.columns(), "12:2 3:4 4:3 2:13")).acquire());
        EXPECT_EQ(data.paths[0].moduleRepositories.mid(0, 3), (ModuleCells{x, y, x}));
        EXPECT_EQ(data.paths[0].output, QStringLiteral("2"));
        EXPECT_EQ(x->stateData().splitParts, (QList<SplitPart>{{ModuleSplitPart::left, -1, 0, 0}, {ModuleSplitPart::right, -1, 0, 2}}));
        // Round trip: the same cells come back.
        EXPECT_EQ(fixture::cells(host.toMatrix(data)), QStringLiteral("2:13 3:4 4:3 12:2"));
    }
    {
        // Reached at its return with its own send-to-return crosspoint next: no endless walk, no copies.
        fixture::Host host;
        auto y = module(host, 1, 1);
        auto x = module(host, 2, 2, insert);
        x->updateOrAddSplit({ModuleSplitPart::left, -1, 0, 0});
        const auto data = runTask(host.translator(fixture::matrix(host.rows(), host.columns(), "12:0 0:3 3:3")).acquire());
        EXPECT_EQ(data.paths[0].moduleRepositories.mid(0, 2), (ModuleCells{y, x}));
        EXPECT_EQ(data.paths[0].moduleRepositories.count(x), 1);
        EXPECT_EQ(data.paths[0].output, QStringLiteral("1"));
    }
}

TEST(MatrixToPaths, LoopAtTheFirstStepKeepsWhatWasFound)
{
    const QStringList insert{QStringLiteral("in"), QStringLiteral("insert")};
    // Recorded split parts, send and return joined: the walk (without state
    // processing, as the dashboard reads) meets the joined crosspoint again
    // and again; the path keeps the module and its output.
    for (const bool processState : {false, true}) {
        SCOPED_TRACE(processState ? "with state processing" : "without state processing");
        fixture::Host host;
        auto x = module(host, 2, 2, insert);
        x->updateOrAddSplit({ModuleSplitPart::left, -1, 0, 0});
        x->updateOrAddSplit({ModuleSplitPart::right, -1, 0, 1});
        const auto data = runTask(host.translator(fixture::matrix(host.rows(), host.columns(), "12:2 3:3 2:12"), processState).acquire());
        ASSERT_FALSE(data.paths[0].moduleRepositories.isEmpty());
        EXPECT_EQ(data.paths[0].moduleRepositories.first(), x);
        EXPECT_EQ(data.paths[0].output, QStringLiteral("1"));
    }
}

TEST(MatrixToPaths, SideChainPairsBecomeBusses)
{
    fixture::Host host;
    auto source = module(host, 1, 1);
    auto receiver = module(host, 3, 3, {QStringLiteral("in"), QStringLiteral("auxiliary")});
    module(host, 4, 4);
    // Path 0: slot 1 to output 1. Path 1: slot 3, its side chain (column 5) fed by channel 0, then also channel 6.
    const auto m = fixture::matrix(host.rows(), host.columns(), "12:0 0:12 13:4 4:13 0:5 6:5");
    // Column 5 is the side chain input of slot 3. Of its two feeds, channel 0 belongs to path 0,
    // which becomes the source of bus 1; channel 6 belongs to slot 4, which is in no path.
    const auto data = runTask(host.translator(m).acquire());
    EXPECT_EQ(receiver->stateData().chainedBusNumber, 1);
    EXPECT_EQ(receiver->stateData().chainedBusColorValue, 0xFFE53935);
    ASSERT_TRUE(data.paths[0].bus.has_value());
    EXPECT_EQ(data.paths[0].bus->number, 1);
    EXPECT_FALSE(data.paths[0].bus->pathIndex.has_value());  // kept: the bus as it was before
    EXPECT_EQ(data.busses[0].pathIndex, 0);
    // The receiver records one bus number, so the second feed 6:5 cannot be kept and the matrix
    // comes back without it.
    EXPECT_EQ(fixture::cells(host.toMatrix(data)), fixture::cells(m).remove(QStringLiteral(" 6:5")));
}

TEST(MatrixToPaths, DualWidthStereoSwitchedToDualMono)
{
    fixture::Host host;
    auto s = module(host, 1, 1);
    s->m_stereo = true;
    // First half in row 0 of path 0, second half (channel 2) in row 1 of path 1.
    const auto m = fixture::matrix(host.rows(), host.columns(), "12:0 0:12 13:4 4:2 2:13");
    module(host, 3, 3);
    // The stereo module is two slots wide, so its second half is channel 2. Path 0 reaches the
    // first half in row 0, but path 1 passes slot 3 first and reaches the second half in row 1.
    // Halves in different rows cannot stand as one stereo module, so the walk switches it to dual
    // mono, once, and the second half shows up with id 1 and slot 2.
    const auto data = runTask(host.translator(m).acquire());
    EXPECT_EQ(host.switches, 1);
    EXPECT_FALSE(s->isStereo());
    const auto second = data.paths[1].moduleRepositories.value(1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->id(), 1);
    EXPECT_EQ(second->slotNumber(), 2);
}

// A module swapped in for a dual channel one: what the device still routes
// through the slot's second channel, which the new module names unused,
// passes through no module and leaves the module in its own path alone.
TEST(MatrixToPaths, AnUnusedChannelIsNoModules)
{
    // Port names come in pairs of input and output, one pair per channel, so the third and fourth
    // names belong to channel 5. In the linked case the right side is the third pair.
    const struct {
        const char *name;
        QStringList ports;
        bool stereo;
    } cases[] = {
        {"mono", {"input", "output", "unused", "unused"}, false},
        {"linked stereo", {"input left", "output left", "unused", "unused", "input right", "output right"}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fixture::Host host;
        auto x = module(host, 3, 3, c.ports);
        x->m_stereo = c.stereo;
        // Input 1 through channel 4 (the slot's first), input 2 through channel 5.
        const auto data = runTask(host.translator(fixture::matrix(host.rows(), host.columns(), "12:4 4:12 13:5 5:13")).acquire());
        ASSERT_FALSE(data.paths[0].moduleRepositories.isEmpty());
        EXPECT_EQ(data.paths[0].moduleRepositories.first()->id(), 3);
        for (const auto &m : data.paths[1].moduleRepositories)
            EXPECT_FALSE(m) << "path 2 holds the module of slot " << m->slotNumber();
    }
}

// A dual channel module's second channel reached after another module: both
// of its cells come to one row, so the editor writes back what it read.
TEST(MatrixToPaths, DualChannelCellsShareARow)
{
    fixture::Host host;
    module(host, 1, 1);
    auto dual = module(host, 3, 3, {"input left", "output left", "input right", "output right"});
    dual->m_singleWidthDual = true;
    // Input 1 through the dual's first channel; input 2 through slot 1, then its second.
    const auto m = fixture::matrix(host.rows(), host.columns(), "12:4 4:12 13:0 0:5 5:13");
    // By the length of its own chain, path 0 would hold the dual in row 0, while path 1 has it in
    // row 1 behind slot 1. Both must end in row 1, so path 0's cell moves down.
    const auto data = runTask(host.translator(m).acquire());
    ASSERT_GE(data.paths[0].moduleCount(), 2);
    ASSERT_GE(data.paths[1].moduleCount(), 2);
    EXPECT_EQ(data.paths[0].moduleRepositories[1], dual);
    EXPECT_EQ(data.paths[1].moduleRepositories[1], dual);
    EXPECT_EQ(fixture::cells(host.toMatrix(data)), fixture::cells(m));
}

TEST(MatrixToPaths, PhantomAndVariantWithoutState)
{
    fixture::Host host;
    host.inputs = 16;
    // The device has inputs 1, 3 and 5 on. Input 5 is also restricted, so 30005 must be absent
    // from the read below and path 4 must stay off.
    host.access->phantomOn = {30001, 30003, 30005};
    host.restricted = {5};
    auto x = module(host, 2, 2, {QStringLiteral("in"), QStringLiteral("insert")});
    const auto m = fixture::matrix(host.rows(), host.columns(), "12:2 3:4 4:3 2:13");
    module(host, 3, 3);
    const auto data = runTask(host.translator(m, false).acquire());
    EXPECT_TRUE(x->stateData().splitParts.isEmpty());  // nothing recorded
    EXPECT_TRUE(data.paths[0].is48VOn);
    EXPECT_FALSE(data.paths[1].is48VOn);
    EXPECT_TRUE(data.paths[2].is48VOn);
    EXPECT_FALSE(data.paths[4].is48VOn);  // restricted: neither read nor on
    for (int i = 8; i < 16; ++i)
        EXPECT_FALSE(data.paths[i].is48VOn);
    // The switches of inputs 1 to 8 are read together, once.
    EXPECT_EQ(host.access->phantomReads, (std::vector<std::vector<int>>{{30001, 30002, 30003, 30004, 30006, 30007, 30008}}));
}

TEST(TranslationGate, SecondTranslationWaits)
{
    auto gate = std::make_shared<TranslationGate>();
    QStringList order;
    // The captures live in the lambda object and not in the coroutine frame, so run has to outlive
    // both tasks. The name is passed by value, which copies it into the frame.
    auto run = [&](QString name) -> QCoro::Task<void> {
        auto pass = co_await gate->enter();
        order << name + QStringLiteral(" in");
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        order << name + QStringLiteral(" out");
    };
    // Both tasks are started before either is waited for, since a QCoro task runs at once up to
    // its first suspension. Starting b only after a had finished would give the expected order
    // even without a gate.
    auto a = run(QStringLiteral("a"));
    auto b = run(QStringLiteral("b"));
    runTask(std::move(a));
    runTask(std::move(b));
    EXPECT_EQ(order, (QStringList{"a in", "a out", "b in", "b out"}));
    EXPECT_FALSE(gate->isBusy());
}

TEST(PortAssignment, OutputPorts)
{
    HostCreatorHelper helper(nullptr);
    // Path 0 holds output 1 and path 1 output 2; path 2 and port 3 are free. The link is kept on
    // both sides, as a name in the path and a path index in the port, and a call must change the
    // two together.
    auto setup = [] {
        QList<Path> paths(3);
        paths[0].output = QStringLiteral("1");
        paths[1].output = QStringLiteral("2");
        QList<Port> ports{Port(QStringLiteral("1"), 0), Port(QStringLiteral("2"), 1), Port(QStringLiteral("3"))};
        return std::make_pair(paths, ports);
    };
    {
        auto [paths, ports] = setup();
        // Path 0 takes port 2 from path 1, so the two swap and path 1 gets port 1.
        helper.processOutputPort(ports, 0, paths, ports[1]);
        EXPECT_EQ(paths[0].output, QStringLiteral("2"));
        EXPECT_EQ(paths[1].output, QStringLiteral("1"));
        EXPECT_EQ(ports[0].pathIndex, 1);
        EXPECT_EQ(ports[1].pathIndex, 0);
    }
    {
        auto [paths, ports] = setup();
        // Choosing the port a path already has lets it go; with the last argument true, as in the
        // next block, the same choice keeps it.
        helper.processOutputPort(ports, 0, paths, ports[0]);
        EXPECT_EQ(paths[0].output, QString());
        EXPECT_FALSE(ports[0].pathIndex.has_value());
        helper.processOutputPort(ports, 2, paths, ports[0]);  // chosen again by another path
        EXPECT_EQ(paths[2].output, QStringLiteral("1"));
        EXPECT_EQ(ports[0].pathIndex, 2);
    }
    {
        auto [paths, ports] = setup();
        helper.processOutputPort(ports, 0, paths, ports[0], true);
        EXPECT_EQ(paths[0].output, QStringLiteral("1"));
        EXPECT_EQ(ports[0].pathIndex, 0);
    }
    {
        QList<Path> paths(2);
        paths[1].input = QStringLiteral("2");
        QList<Port> ports{Port(QStringLiteral("1")), Port(QStringLiteral("2"), 1)};
        // Path 0 has no input to give in return, so path 1 is left without one when it loses port
        // 2.
        helper.processInputPort(ports, false, 0, paths, ports[1]);
        EXPECT_EQ(paths[1].input, QString());
        EXPECT_EQ(paths[0].input, QStringLiteral("2"));
        EXPECT_EQ(ports[1].pathIndex, 0);
    }
    {
        auto [paths, ports] = setup();
        helper.processOutputPort(ports, 0, paths, Port(QStringLiteral("9")));  // no such port: nothing changes
        EXPECT_EQ(paths[0].output, QStringLiteral("1"));
    }
}

TEST(BusAssignment, Cases)
{
    HostCreatorHelper helper(nullptr);
    {
        QList<Path> paths(3);
        // A bus has a number, a colour, the index of the path that feeds it and the indexes of the
        // paths that read it. Path 2 feeds bus 1 and path 0 feeds bus 3; when path 0 chooses bus 1
        // they swap, so bus 3 goes to path 2.
        QList<Bus> busses{Bus(1, 10, 2), Bus(2, 20), Bus(3, 30, 0)};
        paths[2].bus = busses[0];
        paths[0].bus = busses[2];
        helper.processBus(busses[0], busses, false, 0, paths);
        EXPECT_EQ(busses[2].pathIndex, 2);
        EXPECT_EQ(paths[2].bus, busses[2]);
        EXPECT_EQ(busses[0].pathIndex, 0);
        EXPECT_EQ(paths[0].bus->number, 1);
    }
    {
        QList<Path> paths(2);
        QList<Bus> busses{Bus(1, 10, 1, {0})};
        paths[0].inputBus = busses[0];
        // The flag true means the bus a path reads. Path 0 reads this one already, so choosing it
        // again ends that.
        helper.processBus(busses[0], busses, true, 0, paths);
        EXPECT_TRUE(busses[0].inputPathIndexes.isEmpty());
        EXPECT_FALSE(paths[0].inputBus.has_value());
    }
    {
        QList<Path> paths(2);
        QList<Bus> busses{Bus(1, 10, 1, {0})};
        // Path 0 reads bus 1 and now chooses to feed it, which would lead the path back into
        // itself. The bus loses its source and its reader instead, and path 0 gets none.
        helper.processBus(busses[0], busses, false, 0, paths);
        EXPECT_EQ(busses[0], Bus(1, 10));
        EXPECT_FALSE(paths[0].bus.has_value());
    }
    {
        QList<Path> paths(2);
        QList<Bus> busses{Bus(1, 10), Bus(2, 20)};
        helper.processBus(busses[1], busses, false, 1, paths);
        EXPECT_EQ(busses[1].pathIndex, 1);
        EXPECT_EQ(paths[1].bus, Bus(2, 20, 1));
        helper.processBus(busses[0], busses, false, 1, paths);  // a free bus: the old one is let go
        EXPECT_FALSE(busses[1].pathIndex.has_value());
        EXPECT_EQ(busses[0].pathIndex, 1);
    }
}

// A row inserted above a split module moves each of its parts down exactly
// one row, so the next push sends the same routing for that path.
TEST(SplitParts, InsertedRowMovesEachPartOnceAndRoundTrips)
{
    const QStringList insert{QStringLiteral("in"), QStringLiteral("insert")};
    // The data is taken by value, so the caller's paths stay as they were, but the modules are
    // shared and their split parts change in place.
    const auto placeW = [](fixture::Host &host, HostCreatorData data, ModuleRepositoryPtr w) {
        // A drop onto the occupied first cell of path 1 inserts a row at 0 in every path.
        HostCreatorHelper helper(host.access);
        return runTask(helper.processModulePlacementChanged(std::move(data), false, std::move(w), 0, 1));
    };
    {
        SCOPED_TRACE("send into a module, back into the return");
        fixture::Host host;
        auto z = module(host, 1, 1);
        auto x = module(host, 2, 2, insert);
        auto y = module(host, 3, 3);
        auto w = module(host, 4, 4);
        const auto before = runTask(host.translator(fixture::matrix(host.rows(), host.columns(), "12:2 3:4 4:3 2:12 13:0 0:13")).acquire());
        EXPECT_EQ(before.paths[0].moduleRepositories.mid(0, 3), (ModuleCells{x, y, x}));
        const auto after = placeW(host, before, w);
        // x goes from rows 0 and 2 to rows 1 and 3, and its split parts must name the same rows,
        // or toMatrix could no longer tell its two cells apart.
        EXPECT_EQ(after.paths[0].moduleRepositories.mid(0, 4), (ModuleCells{nullptr, x, y, x}));
        EXPECT_EQ(after.paths[1].moduleRepositories.mid(0, 2), (ModuleCells{w, z}));
        EXPECT_EQ(x->stateData().splitParts, (QList<SplitPart>{{ModuleSplitPart::left, -1, 0, 1}, {ModuleSplitPart::right, -1, 0, 3}}));
        const BoolMatrix pushed = host.toMatrix(after);
        // Only path 1 changes: 13:0 becomes 13:6 and 6:0, as slot 4 now comes before slot 1. Path
        // 0 keeps its four crosspoints, since the empty cell is passed through.
        EXPECT_EQ(fixture::cells(pushed), QStringLiteral("0:13 2:12 3:4 4:3 6:0 12:2 13:6"));
        // Read back, the routing gives the same paths and the same matrix.
        const auto reread = runTask(host.translator(pushed).acquire());
        EXPECT_EQ(reread.paths[0].moduleRepositories.mid(0, 3), (ModuleCells{x, y, x}));
        EXPECT_EQ(reread.paths[1].moduleRepositories.mid(0, 2), (ModuleCells{w, z}));
        EXPECT_EQ(fixture::cells(host.toMatrix(reread)), fixture::cells(pushed));
    }
    {
        SCOPED_TRACE("left part directly above the right part");
        fixture::Host host;
        auto z = module(host, 1, 1);
        auto x = module(host, 2, 2, insert);
        auto w = module(host, 4, 4);
        // The parts are in neighbouring rows, so a shift that went row by row could move the left
        // part to row 1, meet it there again and move it a second time. The rows must end as 1 and
        // 2.
        x->updateOrAddSplit({ModuleSplitPart::left, 0, 0, 0});
        x->updateOrAddSplit({ModuleSplitPart::right, 0, 0, 1});
        HostCreatorHelper helper(host.access);
        auto data = runTask(helper.initHostCreatorData(false, host.ports(), host.restricted));
        for (auto &p : data.paths)
            p.moduleRepositories = {nullptr, nullptr, nullptr};
        data.paths[0].moduleRepositories = {x, x, nullptr};
        data.paths[1].moduleRepositories = {z, nullptr, nullptr};
        EXPECT_EQ(fixture::cells(host.toMatrix(data)), QStringLiteral("0:13 2:12 3:3 12:2 13:0"));
        const auto after = placeW(host, data, w);
        EXPECT_EQ(after.paths[0].moduleRepositories.mid(0, 3), (ModuleCells{nullptr, x, x}));
        EXPECT_EQ(x->stateData().splitParts, (QList<SplitPart>{{ModuleSplitPart::left, 0, 0, 1}, {ModuleSplitPart::right, 0, 0, 2}}));
        EXPECT_EQ(fixture::cells(host.toMatrix(after)), QStringLiteral("0:13 2:12 3:3 6:0 12:2 13:6"));
    }
}
