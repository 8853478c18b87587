/*
 * Checks the way from editor paths to a routing matrix and from there to the device. Paths built
 * by hand or at random are turned into crosspoints, the random ones also read back. The push tests
 * send a target matrix over a current one to a fake routing access that keeps the set of unmuted
 * crosspoints, then look at the result text, the writes and what the device holds. The last test
 * covers crosspoints that belong to no path.
 */
#include "routing_fixture.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <random>

using testing_support::runTask;

namespace {
const DeviceUrl kMatrixHost(QStringLiteral("10.0.0.1"), 50000);
const QStringList kInsert{QStringLiteral("in"), QStringLiteral("insert")};

// Editor data of the fixture host: eight paths with inputs and outputs 1..8.
HostCreatorData editorData(fixture::Host &host)
{
    HostCreatorHelper helper(host.access);
    auto data = runTask(helper.initHostCreatorData(false, host.ports(), host.restricted));
    for (auto &p : data.paths)
        p.moduleRepositories = {nullptr, nullptr, nullptr};
    return data;
}
}  // namespace

TEST(PathsToMatrix, Cases)
{
    struct Case {
        const char *name;
        std::function<void(fixture::Host &, HostCreatorData &)> build;
        const char *cells;
    };
    // Slot 2 starts at channel 2, input 1 is row 12 and output 1 column 12, so the mono case gives
    // 12:2 and 2:12.
    const Case cases[] = {
        {"mono module", [](fixture::Host &, HostCreatorData &d) { d.paths[0].moduleRepositories[0] = FakeModuleRepository::make(2, 2); },
         "2:12 12:2"},
        {"joined insert",
         [](fixture::Host &, HostCreatorData &d) { d.paths[0].moduleRepositories[0] = FakeModuleRepository::make(2, 2, kInsert); },
         "2:12 3:3 12:2"},
        {"split insert around a mono module",
         [](fixture::Host &, HostCreatorData &d) {
             // The same object stands in rows 0 and 2, and the split parts tell the cells apart:
             // row 0 is entered from input 1 and left by the send 3:4, row 2 is entered by the
             // return 4:3 and left by 2:12.
             auto x = FakeModuleRepository::make(2, 2, kInsert);
             x->updateOrAddSplit({ModuleSplitPart::left, 0, 0, 0});
             x->updateOrAddSplit({ModuleSplitPart::right, 0, 0, 2});
             d.paths[0].moduleRepositories = {x, FakeModuleRepository::make(3, 3), x};
         },
         "2:12 3:4 4:3 12:2"},
        {"dual-width stereo module",
         [](fixture::Host &, HostCreatorData &d) {
             auto s = FakeModuleRepository::make(1, 1);
             s->m_stereo = true;
             d.paths[0].moduleRepositories[0] = s;
             d.paths[1].moduleRepositories[0] = s;
         },
         "0:12 2:13 12:0 13:2"},
        {"reader after its bus source",
         [](fixture::Host &, HostCreatorData &d) {
             // Path 0 feeds bus 1 from slot 3 and path 1 reads it, so 4:0 takes the place of the
             // input crosspoint 13:0. The output is emptied below, or 4:12 would be set as well.
             d.paths[0].moduleRepositories[0] = FakeModuleRepository::make(3, 3);
             d.paths[0].bus = d.busses[0];
             d.busses[0] = d.busses[0].copyWith({.pathIndex = 0, .inputPathIndexes = QList<int>{1}});
             d.paths[0].output = QString();
             d.paths[1].moduleRepositories[0] = FakeModuleRepository::make(1, 1);
         },
         "0:13 4:0 12:4"},
        {"reader before its bus source stays unconnected",
         [](fixture::Host &, HostCreatorData &d) {
             // The bus is fed by path 1, which comes after its reader, path 0. Slot 1 then gets
             // neither 4:0 nor its own input 12:0, and only its way to output 1 is left.
             d.paths[1].moduleRepositories[0] = FakeModuleRepository::make(3, 3);
             d.paths[1].bus = d.busses[0];
             d.busses[0] = d.busses[0].copyWith({.pathIndex = 1, .inputPathIndexes = QList<int>{0}});
             d.paths[1].output = QString();
             d.paths[0].moduleRepositories[0] = FakeModuleRepository::make(1, 1);
         },
         "0:12 13:4"},
        {"auxiliary side chain reads a later path's bus",
         [](fixture::Host &, HostCreatorData &d) {
             // Number 2 is the bus at index 1, fed by slot 3 in path 1, so 4:1 leads into the
             // auxiliary channel of slot 1. Unlike a path's input, a side chain may read a later
             // path.
             auto aux = FakeModuleRepository::make(1, 1, {QStringLiteral("in"), QStringLiteral("auxiliary")});
             aux->updateStateData(aux->stateData().copyWith({.chainedBusNumber = 2}));
             d.paths[0].moduleRepositories[0] = aux;
             d.paths[1].moduleRepositories[0] = FakeModuleRepository::make(3, 3);
             d.paths[1].bus = d.busses[1];
         },
         "0:12 4:1 4:13 12:0 13:4"},
        {"another host's module is ignored",
         [](fixture::Host &, HostCreatorData &d) {
             // Slot 2 at another address must not be taken for slot 2 here. A path left without a
             // module sets no crosspoint from its input straight to its output either.
             d.paths[0].moduleRepositories[0] = FakeModuleRepository::make(2, 2, {}, DeviceUrl(QStringLiteral("10.0.0.9"), 50000));
         },
         ""},
    };
    for (const auto &c : cases) {
        fixture::Host host;
        auto data = editorData(host);
        c.build(host, data);
        EXPECT_EQ(fixture::cells(host.toMatrix(data)), QString::fromLatin1(c.cells)) << c.name;
    }
}

namespace {
struct Push {
    fixture::Host host;
    std::vector<BoolMatrix> copies;
    BoolMatrix validity;

    Push() { validity = BoolMatrix(host.rows(), std::vector<bool>(host.columns(), true)); }

    // Makes the fake device hold d, pushes t over it and returns "ok" or the text of the push
    // error; another exception would leave the function and fail the test.
    QString run(const BoolMatrix &d, const BoolMatrix &t, QList<Path> paths = {}, QList<Port> inputPorts = {})
    {
        for (const auto &c : fixture::cells(d).split(' ', Qt::SkipEmptyParts)) {
            const auto rc = c.split(':');
            // A crosspoint's number is 10101 + 100 * column + row, so 12:2 gives 10101 + 200 + 12
            // = 10313.
            host.access->unmuted.insert(10101 + 100 * rc[1].toInt() + rc[0].toInt());
        }
        HostMatrixHelper helper(host.access);
        try {
            runTask(helper.processPushCurrentStateIntoHost(
                d, t, fixture::members(host.rows(), host.columns()), paths, QStringLiteral("S1"),
                [this](const BoolMatrix &m) { copies.push_back(m); }, validity, inputPorts));
        } catch (const HostPushError &e) {
            return e.toString();
        }
        return QStringLiteral("ok");
    }
    // Reverses that number: 10313 - 10101 = 212 gives row 212 % 100 = 12 and column 212 / 100 = 2,
    // which holds while there are fewer than 100 rows.
    BoolMatrix device() const
    {
        BoolMatrix m(host.rows(), std::vector<bool>(host.columns(), false));
        for (int o : host.access->unmuted)
            m[(o - 10101) % 100][(o - 10101) / 100] = true;
        return m;
    }
};
}  // namespace

TEST(Push, InvalidTargetSendsNothing)
{
    Push push;
    push.validity[12][2] = false;
    const auto t = fixture::matrix(20, 20, "12:2 2:12");
    EXPECT_EQ(push.run(fixture::matrix(20, 20, ""), t), QStringLiteral("Exception: Host S1 update is invalid!"));
    EXPECT_TRUE(push.host.access->writes.empty());
}

TEST(Push, PhantomOnRestrictedLetters)
{
    QList<Port> inputs;
    for (const char *n : {"1", "2", "3", "4", "5", "6", "A", "B"})
        inputs << Port(QString::fromLatin1(n));
    struct Case {
        const char *input;
        bool ok;
    };
    // 8 is not in the port list, yet it passes as a plain number, while 9 and C are refused. A
    // refusal must come before the first write.
    for (const Case c : {Case{"B", true}, Case{"A", true}, Case{"C", false}, Case{"9", false}, Case{"8", true}}) {
        Push push;
        Path p;
        p.creatorPathIndex = 0;
        p.is48VOn = true;
        p.input = QString::fromLatin1(c.input);
        const auto result = push.run(fixture::matrix(20, 20, ""), fixture::matrix(20, 20, "12:2"), {p}, inputs);
        EXPECT_EQ(result == QStringLiteral("ok"), c.ok) << c.input;
        if (!c.ok)
            EXPECT_TRUE(push.host.access->writes.empty());
    }
}

TEST(Push, SequenceAndRollbacks)
{
    struct Case {
        const char *name;
        const char *d;
        const char *t;
        std::function<void(FakeRoutingAccess &)> fault;
        const char *result;
        QList<int> requestStates;  // 1 mute, 2 unmute, in order
        const char *deviceAfter;
    };
    // An equal target is still unmuted once, and an all-false target sends no unmute. After a
    // refused mute the old crosspoints are unmuted again, hence 1, 2. The last case refuses 10101
    // + 1200 + 4 = 11305, which is 4:12: the old routing is muted, the new one fails and is muted,
    // and the old one is unmuted, hence 1, 2, 1, 2.
    const Case cases[] = {
        {"D equal to T", "12:2 2:12", "12:2 2:12", nullptr, "ok", {2}, "2:12 12:2"},
        {"mute then unmute", "12:2 2:12", "12:4 4:12", nullptr, "ok", {1, 2}, "4:12 12:4"},
        {"all-false target", "12:2 2:12", "", nullptr, "ok", {1}, ""},
        {"refused mute",
         "12:2 2:12",
         "12:4 4:12",
         [](FakeRoutingAccess &a) { a.refuseMute = true; },
         "Exception: Host update failed: unable to mute required connections",
         {1, 2},
         "2:12 12:2"},
        {"one refused crosspoint rolls back",
         "12:2 2:12",
         "12:4 4:12",
         [](FakeRoutingAccess &a) { a.refused = {10101 + 100 * 12 + 4}; },
         "Exception: Host S1 update failed! Invalid configuration. Reverting to the last valid configuration.",
         {1, 2, 1, 2},
         "2:12 12:2"},
    };
    for (const auto &c : cases) {
        Push push;
        if (c.fault)
            c.fault(*push.host.access);
        const auto d = fixture::matrix(20, 20, c.d);
        EXPECT_EQ(push.run(d, fixture::matrix(20, 20, c.t)), QString::fromLatin1(c.result)) << c.name;
        QList<int> states;
        for (const auto &w : push.host.access->writes)
            states << w.state.value();
        EXPECT_EQ(states, c.requestStates) << c.name;
        EXPECT_EQ(fixture::cells(push.device()), QString::fromLatin1(c.deviceAfter)) << c.name;
        if (QString::fromLatin1(c.result) != QStringLiteral("ok"))
            EXPECT_EQ(push.copies.back(), d) << c.name;  // the copy is the device's matrix again
    }
}

TEST(Push, ReadsTheDeviceMatrixInOneRequest)
{
    fixture::Host host;
    // Row and column differ, so a decoding that swapped them would give 2:12.
    host.access->unmuted = {10101 + 100 * 2 + 12};
    HostMatrixHelper helper(host.access);
    const auto m = runTask(helper.getCurrentHostMatrix(fixture::members(20, 20)));
    EXPECT_EQ(fixture::cells(m), QStringLiteral("12:2"));
}

// For generated editor states without loops, reading back the matrix of
// the paths gives the same matrix.
TEST(RoundTrip, MatrixOfPathsReadsBackToItself)
{
    // The fixed seed repeats the same cases on each run with one standard library; std::shuffle
    // may order the slots differently in another.
    std::mt19937 random(20240611);
    int checked = 0;
    for (int n = 0; n < 300; ++n) {
        fixture::Host host;
        auto data = editorData(host);
        // Six mono modules, some of them inserts (joined or split), dealt into paths.
        std::vector<int> slots{1, 2, 3, 4, 5, 6};
        std::shuffle(slots.begin(), slots.end(), random);
        const int used = static_cast<int>(random() % 7);
        QList<std::shared_ptr<FakeModuleRepository>> mods;
        for (int k = 0; k < used; ++k) {
            const bool insert = random() % 4 == 0;
            auto m = FakeModuleRepository::make(k + 1, slots[k], insert ? kInsert : QStringList{"in", "out"});
            host.modules << m;
            mods << m;
            const int path = static_cast<int>(random() % 8);
            auto &cells = data.paths[path].moduleRepositories;
            // Cells fill from the top, so below the first empty row there are only empty ones, and
            // a right part can go into the next row unchecked.
            int row = 0;
            while (row < cells.size() && cells[row])
                ++row;
            if (row >= cells.size())
                continue;
            cells[row] = m;
            if (insert && random() % 2 == 0 && row + 1 < cells.size()) {
                // Split around nothing: left part here, right part just below.
                m->updateOrAddSplit({ModuleSplitPart::left, path, path, row});
                m->updateOrAddSplit({ModuleSplitPart::right, path, path, row + 1});
                cells[row + 1] = m;
            }
        }
        // Paths are packed from the top, as the editor keeps them.
        for (auto &p : data.paths) {
            // The cells were filled without gaps, so packing moves nothing here and the split rows
            // recorded above still match.
            ModuleCells packed;
            for (const auto &m : p.moduleRepositories)
                if (m)
                    packed << m;
            while (packed.size() < 3)
                packed << nullptr;
            p.moduleRepositories = packed;
        }
        // Has to come before the state is replaced, because toMatrix needs the recorded split
        // parts.
        const auto target = host.toMatrix(data);
        for (const auto &m : mods)
            m->updateStateData(m->stateData().creatorUnloadedState());
        const auto back = runTask(host.translator(target).acquire());
        // Matrices are compared and not paths, because an insert split around nothing gives the
        // same crosspoint as a joined one and may come back as a single cell.
        EXPECT_EQ(fixture::cells(host.toMatrix(back)), fixture::cells(target)) << "case " << n;
        ++checked;
    }
    EXPECT_EQ(checked, 300);
}

// The device's crosspoints no path can hold count in the editor's matrix;
// a whole chain does not (the editor takes it away when it lacks it), nor a
// half chain on a row or column the editor routes itself.
TEST(HeldRouting, OnlyHalfChainsTheEditorLeavesFreeAreKept)
{
    // Two slots: channels 0-3, inputs and outputs from 4.
    constexpr int channels = 4;
    const auto matrix = [](std::initializer_list<std::pair<int, int>> on) {
        BoolMatrix m(6, std::vector<bool>(6, false));
        for (const auto &[r, c] : on)
            m[r][c] = true;
        return m;
    };
    // Rows and columns 4 and 5 are inputs and outputs 1 and 2. {0, 4} alone is kept because no
    // input feeds slot 1; together with {4, 0} it is a whole chain and is not. {1, 5} starts at
    // channel 1, but its slot is fed through channel 0, so it is not kept either. In the last two
    // cases the editor already uses row 0 or column 2, so its own cells stay alone.
    const struct {
        const char *name;
        BoolMatrix device;
        BoolMatrix editor;
        BoolMatrix held;
    } cases[] = {
        {"a module's output no input feeds", matrix({{0, 4}}), matrix({}), matrix({{0, 4}})},
        {"an input into a module that leads nowhere", matrix({{4, 2}}), matrix({}), matrix({{4, 2}})},
        {"an input straight to an output", matrix({{5, 5}}), matrix({}), matrix({{5, 5}})},
        {"a whole chain", matrix({{4, 0}, {0, 4}}), matrix({}), matrix({})},
        {"a whole chain through two modules", matrix({{4, 0}, {0, 2}, {2, 4}}), matrix({}), matrix({})},
        {"the second channel of a fed slot", matrix({{4, 0}, {0, 4}, {1, 5}}), matrix({}), matrix({})},
        {"a half chain on a row the editor routes", matrix({{0, 4}}), matrix({{5, 0}, {0, 5}}), matrix({{5, 0}, {0, 5}})},
        {"a half chain into a column the editor routes", matrix({{4, 2}}), matrix({{5, 2}, {2, 5}}), matrix({{5, 2}, {2, 5}})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        BoolMatrix editor = c.editor;
        HostMatrixHelper::keepRoutingNoPathHolds(c.device, editor, channels);
        EXPECT_EQ(fixture::cells(editor), fixture::cells(c.held));
    }
}
