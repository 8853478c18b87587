// Host matching and conflict resolution over hand-built snapshot hosts.
#include "feature/snapshot/application/default_snapshot_conflict_resolver.h"
#include "feature/snapshot/application/snapshot_bloc_helper.h"
#include "feature/snapshot/application/snapshot_bloc.h"
#include "feature/snapshot/application/snapshot_host_matcher.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using T = SnapshotConflictType;

// Only the last number of the id varies, so two ids are equal exactly when their model numbers
// are. The tests lean on this: modules count as the same kind by the number given here.
GUID model(int n)
{
    return GUID({0}, {0, 1, 2}, {0, 0, 0, n});
}

// With no serial number given, one is made from model and slot: model 5 in slot 3 gets "S5-3". The
// same model in the same slot therefore has the same serial number in two separately built hosts,
// while a move to another slot changes it. An empty string counts as none given, which is how the
// stereo records below get theirs.
PresetModule rec(int id, int modelNo, int slot, QString serial = {}, bool stereo = false)
{
    PresetModule m;
    m.id = id;
    m.guid = model(modelNo);
    m.name = QStringLiteral("M%1").arg(modelNo);
    m.slotNumber = slot;
    m.serialNumber = serial.isEmpty() ? QStringLiteral("S%1-%2").arg(modelNo).arg(slot) : serial;
    m.isStereo = stereo;
    return m;
}

// A module never seen live: its slot and serial number only.
PresetModule unknownRec(int id, int slot)
{
    // The model id and the name stay at their defaults. The missing model id is what sets this
    // record apart from one made by rec().
    PresetModule m;
    m.id = id;
    m.slotNumber = slot;
    m.serialNumber = QStringLiteral("U%1").arg(slot);
    return m;
}

// A host whose records stand one per path, in slot order (a stereo one in
// two paths), as a saved setup has them.
SnapshotHost host(QString name, QList<PresetModule> records, int extraPaths = 0)
{
    SnapshotHost h;
    h.hostName = std::move(name);
    h.presetModules = records;
    // The highest slot that a record covers decides how many paths are made, while slotCount adds
    // up the occupied slots. They part ways when there are gaps: mono records in slots 1, 2 and 5
    // give five paths but a slotCount of 3.
    int slots = 0;
    for (const auto &r : records)
        slots = std::max(slots, r.slotNumber + (r.isStereo ? 1 : 0));
    h.slotCount = 0;
    for (const auto &r : records)
        h.slotCount += r.isStereo ? 2 : 1;
    // Every path is made first, with one empty cell, so that the next loop can index by slot
    // number. A record in slot 3 with nothing before it still finds its path, and the paths of
    // slots 1 and 2 just stay empty.
    for (int p = 0; p < slots + extraPaths; ++p) {
        Path path;
        path.label = QStringLiteral("P%1").arg(p + 1);
        path.pathIndex = p;
        path.presetModules = PresetCells{std::nullopt};
        h.paths.append(path);
    }
    for (const auto &r : records) {
        // Slots count from 1 and paths from 0, so slot 2 lands in path index 1, and a stereo
        // record there also fills index 2. A slot number below 1 would index before the list.
        h.paths[r.slotNumber - 1].presetModules[0] = r;
        if (r.isStereo)
            h.paths[r.slotNumber].presetModules[0] = r;
    }
    return h;
}

// The infinite flag belongs to the snapshot and not to a host. The tests set it on the selected
// side, where it turns off the serial number check.
Snapshot snapshotOf(QList<SnapshotHost> hosts, bool infinite = false)
{
    Snapshot s;
    s.id = QStringLiteral("A");
    s.hosts = std::move(hosts);
    s.infinite = infinite;
    return s;
}

// The order of the conflicts is kept and repeats stay in, so a comparison with an expected list
// checks count and order as well as the types.
QList<T> typesOf(const Snapshot &s)
{
    QList<T> types;
    for (const auto &c : s.conflicts)
        types << c->type;
    return types;
}

// An empty host stands for a present host that got no match. It shows as "-", which keeps the
// positions of the others readable.
QStringList namesOf(const QList<SnapshotHost> &hosts)
{
    QStringList names;
    for (const auto &h : hosts)
        names << (h.isEmpty() ? QStringLiteral("-") : h.hostName);
    return names;
}

// Hosts with `count` records of distinct models from `first`.
QList<PresetModule> models(std::initializer_list<int> numbers)
{
    QList<PresetModule> list;
    int slot = 1;
    for (int n : numbers) {
        // Slot and model together make the id: models({1, 2}) gives ids 11 and 22 in slots 1 and
        // 2. Everything in a record follows from the numbers, so calling this twice with the same
        // numbers gives equal lists.
        list << rec(slot * 10 + n, n, slot);
        ++slot;
    }
    return list;
}

}  // namespace

// The score adds up, for each model, the smaller of its two counts. In the "mixed" row, model 1
// stands twice against once, model 2 once against twice and model 3 once against twice, which
// makes 1 + 1 + 1 = 3.
TEST(SnapshotHostMatcher, ScoreIsTheIntersectionOfModelMultisets)
{
    struct Case {
        const char *name;
        QList<int> current;
        QList<int> selected;
        int score;
    };
    const Case cases[] = {
        {"nothing shared", {1, 2}, {3}, 0},          {"one each", {1, 2}, {2, 3}, 1}, {"smaller count wins", {1, 1, 1}, {1, 1}, 2},
        {"mixed", {1, 1, 2, 3}, {1, 2, 2, 3, 3}, 3}, {"empty", {}, {1}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QList<PresetModule> a, b;
        // The counter runs on from the first list into the second, so no two records share an id
        // or a slot. Nothing but the model can then bring about a score.
        int id = 0;
        for (int m : c.current) {
            ++id;
            a << rec(id, m, id);
        }
        for (int m : c.selected) {
            ++id;
            b << rec(id, m, id, QStringLiteral("other"));
        }
        EXPECT_EQ(SnapshotHostMatcher::_presetModulesGuidOverlapScore(a, b), c.score);
    }
    // A linked stereo module standing in two paths counts once.
    const PresetModule stereo = rec(7, 4, 1, {}, true);
    // The two entries are one record with one id, facing two separate modules of the same model.
    // Counting entries would score 2, counting modules scores 1.
    EXPECT_EQ(SnapshotHostMatcher::_presetModulesGuidOverlapScore({stereo, stereo}, {rec(8, 4, 1), rec(9, 4, 2)}), 1);
}

// The matcher's result is ordered by the present hosts: entry i is the snapshot host chosen for
// present host i, or an empty one. Its length follows the present side, so three present hosts and
// two snapshot hosts give three entries.
TEST(SnapshotHostMatcher, AssignmentTable)
{
    // The two model lists are turned into hosts named by their position: present ones from A on,
    // snapshot ones from X on. The expected names can be read straight against them.
    struct Case {
        const char *name;
        QList<QList<int>> present;  // models per present host A, B, ...
        QList<QList<int>> selected;  // models per snapshot host X, Y, ...
        QStringList expected;  // snapshot host per present host, "-" for none
    };
    // A match needs a score of at least 1, and matching more hosts comes before a higher sum. In
    // the full mask row, A-X with B-Y would total 10 but leave B with nothing in common, while A-Y
    // with B-X totals only 2 and serves both.
    const Case cases[] = {
        {"no model in common", {{1}}, {{2}}, {"-"}},
        {"higher score wins", {{1}, {1, 2}}, {{1, 2}}, {"-", "X"}},
        {"ties go to the later present host", {{1}, {1}}, {{1}}, {"-", "X"}},
        {"all equal: in order", {{1}, {1}}, {{1}, {1}}, {"X", "Y"}},
        // A-X scores 10, A-Y 1, B-X 1, B-Y 0: the full mask only by A-Y, B-X.
        {"full mask over a higher total", {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2}, {1}}, {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {2}}, {"Y", "X"}},
        {"more present hosts", {{5}, {1}, {2}}, {{1}, {2}}, {"-", "X", "Y"}},
        {"no snapshot hosts", {{1}, {2}}, {}, {"-", "-"}},
    };
    SnapshotHostMatcher matcher;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QList<SnapshotHost> present, selected;
        for (int i = 0; i < c.present.size(); ++i) {
            QList<PresetModule> r;
            // Slots restart at 1 for each host and have no gaps, as host() makes one path for each
            // slot up to the highest.
            for (int m : c.present[i])
                r << rec(r.size() + 1, m, r.size() + 1);
            present << host(QString(QChar('A' + i)), r);
        }
        for (int j = 0; j < c.selected.size(); ++j) {
            QList<PresetModule> r;
            for (int m : c.selected[j])
                r << rec(r.size() + 1, m, r.size() + 1);
            selected << host(QString(QChar('X' + j)), r);
        }
        EXPECT_EQ(namesOf(matcher.matchAndOrderSelectedHosts(selected, present)), c.expected);
    }
    // With no present host there is no place to fill, so the snapshot host is dropped and not
    // appended at the end.
    EXPECT_TRUE(matcher.matchAndOrderSelectedHosts({host("X", models({1}))}, {}).isEmpty());
}

// These cases settle what happens before slots are compared: whether the counts fit, and which
// present host each snapshot host stands for.
TEST(SnapshotBlocHelper, HostCountsAndMatchedNames)
{
    SnapshotBlocHelper helper;
    // Three snapshot hosts, two present: refused, hosts unchanged.
    const Snapshot three = snapshotOf({host("X", models({1})), host("Y", models({2})), host("Z", models({3}))});
    const Snapshot present = snapshotOf({host("A", models({1})), host("B", models({2}))});
    const Snapshot r = helper.resolveSnapshotConflicts(three, present);
    // Too many snapshot hosts end the resolution at once. X and Y would have matched A and B, yet
    // there are no slot conflicts and no hosts are reordered.
    EXPECT_EQ(typesOf(r), QList<T>{T::hostCountNotMatch});
    EXPECT_TRUE(r.filtered);
    EXPECT_EQ(r.hosts, three.hosts);
    EXPECT_EQ(r.id, QStringLiteral("A"));

    // Nothing at all: clean.
    const Snapshot none = helper.resolveSnapshotConflicts(snapshotOf({}), snapshotOf({}));
    EXPECT_TRUE(none.conflicts.isEmpty());
    EXPECT_FALSE(none.filtered);
    EXPECT_TRUE(none.hosts.isEmpty());

    // No model in common: the present host stays without one (low).
    const Snapshot lonely = helper.resolveSnapshotConflicts(snapshotOf({host("X", models({2}))}), snapshotOf({host("A", models({1}))}));
    EXPECT_EQ(typesOf(lonely), QList<T>{T::hostNotPresent});
    // The conflict names the present host that was left without a match, not the snapshot host X
    // that found no place.
    EXPECT_EQ(lonely.conflicts[0]->fields.hostName, QStringLiteral("A"));
    EXPECT_FALSE(lonely.filtered);
    // The empty host keeps the place of A, so the result still lines up with the present hosts.
    // The conflict is of low level and does not set filtered.
    ASSERT_EQ(lonely.hosts.size(), 1);
    EXPECT_TRUE(lonely.hosts[0].isEmpty());

    // A matched host takes the present serial number; same records otherwise.
    const Snapshot same = helper.resolveSnapshotConflicts(snapshotOf({host("X", models({1, 2}))}), snapshotOf({host("A", models({1, 2}))}));
    EXPECT_TRUE(same.conflicts.isEmpty());
    // The snapshot host was X, and the result carries the name of the host it will be applied to.
    EXPECT_EQ(same.hosts[0].hostName, QStringLiteral("A"));
    EXPECT_EQ(same.hosts[0].presetModules, models({1, 2}));
}

TEST(SnapshotBlocHelper, SlotRules)
{
    // In these rows filtered is true just when one of the expected conflicts is of high level. A
    // different serial number alone is low, so that row stays unfiltered, while a removed path
    // module is low too but comes with a high slot conflict.
    struct Case {
        const char *name;
        QList<PresetModule> present;
        QList<PresetModule> selected;
        bool infinite;
        QList<T> expected;
        bool filtered;
    };
    // Whether a mismatch is an interchange depends on the snapshot's module. In the "interchanged"
    // row, slot 1 should hold M2, which is present in slot 4, so it is interchanged; slot 4 should
    // hold M7, which is present nowhere, so the devices differ. In the "different slot" row, M5
    // sits in slot 3 but is recorded in slot 5: slot 3 reports the move, slot 5 reports the gap,
    // and the path of slot 5 is emptied.
    const Case cases[] = {
        {"same model and serial", {rec(1, 1, 1, "s1")}, {rec(9, 1, 1, "s1")}, false, {}, false},
        {"other serial", {rec(1, 1, 1, "s1")}, {rec(9, 1, 1, "s2")}, false, {T::slotSameDeviceDifferentSerial}, false},
        {"other serial, infinite", {rec(1, 1, 1, "s1")}, {rec(9, 1, 1, "s2")}, true, {}, false},
        {"interchanged",
         {rec(1, 1, 1), rec(4, 2, 4)},
         {rec(9, 2, 1), rec(8, 7, 4)},
         false,
         {T::slotInterchangedModules, T::slotDifferentDevices},
         true},
        {"different devices", {rec(1, 1, 1), rec(2, 3, 2)}, {rec(9, 2, 1), rec(8, 3, 2, "S3-2")}, false, {T::slotDifferentDevices}, true},
        {"in a different slot",
         {rec(1, 1, 1), rec(3, 5, 3)},
         {rec(9, 1, 1, "S1-1"), rec(8, 5, 5)},
         false,
         {T::moduleInDifferentSlot, T::slotModuleNotPresentInSystem, T::pathModuleRemoved},
         true},
        {"not in the snapshot", {rec(1, 1, 1), rec(3, 5, 3)}, {rec(9, 1, 1, "S1-1")}, false, {T::slotModuleNotPresentInSelected}, true},
        // The device routes the slot; loading tells what it cannot restore.
        {"a record whose model was unknown", {rec(1, 1, 1), rec(2, 2, 2)}, {unknownRec(9, 1), rec(8, 2, 2, "S2-2")}, false, {}, false},
        {"a present module whose model is unknown", {unknownRec(1, 1), rec(2, 2, 2)}, {rec(9, 1, 1), rec(8, 2, 2, "S2-2")}, false, {}, false},
        {"no module where the unknown one stood", {rec(2, 2, 2)}, {unknownRec(9, 1), rec(8, 2, 2, "S2-2")}, false,
         {T::slotModuleNotPresentInSystem, T::pathModuleRemoved}, true},
        // A present stereo module at slot 2 covers slot 3.
        {"stereo covers the next slot", {rec(2, 3, 2, "st", true)}, {rec(9, 3, 2, "st", true)}, false, {}, false},
        {"stereo cover against a record",
         {rec(2, 3, 2, "st", true)},
         {rec(9, 3, 2, "st"), rec(8, 3, 3, "other")},
         false,
         {T::slotSameDeviceDifferentSerial},
         false},
        // Slots 1, 2, 5: slot 5 is compared although the host fills 3 slots.
        {"the highest slot of a gapped host",
         {rec(1, 1, 1), rec(2, 2, 2), rec(5, 3, 5)},
         {rec(9, 1, 1, "S1-1"), rec(8, 2, 2, "S2-2"), rec(7, 4, 5)},
         false,
         {T::slotDifferentDevices},
         true},
    };
    SnapshotBlocHelper helper;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The record ids differ between the two sides in every row, also in those without
        // conflicts, so a match cannot rest on ids.
        const Snapshot r = helper.resolveSnapshotConflicts(snapshotOf({host("X", c.selected)}, c.infinite),
                                                           snapshotOf({host("A", c.present)}));
        EXPECT_EQ(typesOf(r), c.expected);
        EXPECT_EQ(r.filtered, c.filtered);
    }
    // The fields of a slot conflict.
    const Snapshot r = helper.resolveSnapshotConflicts(snapshotOf({host("X", {rec(9, 2, 1)})}),
                                                       snapshotOf({host("A", {rec(1, 1, 1), rec(2, 2, 4)})}));
    // Slot 1 holds M1 where the snapshot wants M2, and M2 is present in slot 4, hence the
    // interchange. Slot 4 then holds M2 with no record for that slot, and as the snapshot has M2
    // in slot 1 it is reported as moved. The assertion is fatal because the lines below index the
    // conflicts.
    ASSERT_EQ(typesOf(r), (QList<T>{T::slotInterchangedModules, T::moduleInDifferentSlot}));
    EXPECT_EQ(r.conflicts[0]->fields.slot, 1);
    // The current name comes from the present host and the selected name from the snapshot.
    // Swapping the two would turn the message around.
    EXPECT_EQ(r.conflicts[0]->fields.currentModuleName, QStringLiteral("M1"));
    EXPECT_EQ(r.conflicts[0]->fields.selectedModuleName, QStringLiteral("M2"));
}

// A module that cannot be found takes its whole path with it: other modules in that path are
// removed too, even those that are present.
TEST(SnapshotBlocHelper, MissingModuleClearsItsPaths)
{
    SnapshotBlocHelper helper;
    // Snapshot: slot 1 M1, slot 2 M2 (missing here), slot 3 M3; path 2 also
    // holds a second record below.
    SnapshotHost selected = host("X", {rec(1, 1, 1, "S1-1"), rec(2, 2, 2), rec(3, 3, 3, "S3-3")});
    // Every path gets the second row, so all of them keep the same number of rows.
    for (auto &p : selected.paths)
        p.presetModules.append(std::nullopt);
    // M3 now stands in two places, row 1 of path 2 and its own path 3. Only the first of them is
    // to be lost.
    selected.paths[1].presetModules[1] = rec(3, 3, 3, "S3-3");
    const Snapshot r = helper.resolveSnapshotConflicts(snapshotOf({selected}), snapshotOf({host("A", {rec(1, 1, 1), rec(3, 3, 3)})}));
    // The slot conflict comes first, followed by one removal for each module taken out of the
    // path, in row order: M2 from row 0, then M3 from row 1.
    ASSERT_EQ(typesOf(r), (QList<T>{T::slotModuleNotPresentInSystem, T::pathModuleRemoved, T::pathModuleRemoved}));
    EXPECT_EQ(r.conflicts[0]->fields.slot, 2);
    EXPECT_EQ(r.conflicts[1]->fields.moduleName, QStringLiteral("M2"));
    EXPECT_EQ(r.conflicts[1]->fields.pathName, QStringLiteral("P2"));
    EXPECT_EQ(r.conflicts[2]->fields.moduleName, QStringLiteral("M3"));
    EXPECT_TRUE(r.filtered);
    const Path &cleared = r.hosts[0].paths[1];
    // Cells are emptied in place and not taken out, so the path still has two rows and row numbers
    // keep their meaning.
    ASSERT_EQ(cleared.presetModules.size(), 2);
    EXPECT_FALSE(cleared.presetModules[0]);
    EXPECT_FALSE(cleared.presetModules[1]);
    EXPECT_TRUE(r.hosts[0].paths[0].presetModules[0]);
    // M3 is present in slot 3, so clearing path 2 does not touch its place here.
    EXPECT_TRUE(r.hosts[0].paths[2].presetModules[0]);
    // The records list itself is left as it was.
    EXPECT_EQ(r.hosts[0].presetModules.size(), 3);
}

// Removing a stereo module must not leave half of it behind, so clearing one path can reach into a
// neighbouring path.
TEST(SnapshotBlocHelper, MissingStereoModuleClearsBothPathsAndNeighbours)
{
    SnapshotBlocHelper helper;
    // A stereo M2 at slot 2 standing in paths 2 and 3, missing here; a stereo
    // M4 at row 1 of paths 1 and 2 (its other column in path 1).
    const PresetModule st2 = rec(2, 2, 2, {}, true);
    // M4 stands only in the rows and is not among the records of the host. Its slot 5 is therefore
    // not compared, and M4 can only appear as a removed path module.
    const PresetModule st4 = rec(4, 4, 5, {}, true);
    // M1 in slot 1 and the stereo M2 in slots 2 and 3 make three paths, with M2 in row 0 of the
    // last two.
    SnapshotHost selected = host("X", {rec(1, 1, 1, "S1-1"), st2});
    for (auto &p : selected.paths)
        p.presetModules.append(std::nullopt);
    selected.paths[0].presetModules[1] = st4;
    selected.paths[1].presetModules[1] = st4;
    const Snapshot r = helper.resolveSnapshotConflicts(snapshotOf({selected}), snapshotOf({host("A", {rec(1, 1, 1)})}));
    // Slot 3, the stereo record's second slot, reports it again.
    EXPECT_EQ(typesOf(r),
              (QList<T>{T::slotModuleNotPresentInSystem, T::pathModuleRemoved, T::pathModuleRemoved, T::slotModuleNotPresentInSystem}));
    // Each module is reported once, although two cells were emptied for it: M2 in paths 2 and 3,
    // M4 in paths 1 and 2. The second report for slot 3 adds no further removals.
    EXPECT_EQ(r.conflicts[1]->fields.moduleName, QStringLiteral("M2"));
    EXPECT_EQ(r.conflicts[2]->fields.moduleName, QStringLiteral("M4"));
    EXPECT_TRUE(r.filtered);
    const auto &paths = r.hosts[0].paths;
    // Path 1 keeps M1, but loses the other column of M4 at row 1.
    EXPECT_TRUE(paths[0].presetModules[0]);
    // M4 goes from path 2 because that path is cleared, and its other half in path 1 goes with it.
    EXPECT_FALSE(paths[0].presetModules[1]);
    for (int p : {1, 2})
        for (const auto &cell : paths[p].presetModules)
            EXPECT_FALSE(cell) << "path " << p;
}

// X pairs with A through M1 and Y with B through M3. All conflicts of the first host come before
// those of the second, and within a host the path removal directly follows the slot that caused
// it.
TEST(SnapshotBlocHelper, ConflictOrderIsHostThenSlot)
{
    SnapshotBlocHelper helper;
    const Snapshot r = helper.resolveSnapshotConflicts(
        snapshotOf({host("X", {rec(1, 1, 1, "x"), rec(2, 9, 2)}), host("Y", {rec(5, 3, 1, "y")})}),
        snapshotOf({host("A", {rec(1, 1, 1, "a")}), host("B", {rec(3, 3, 1, "b"), rec(4, 6, 2)})}));
    EXPECT_EQ(typesOf(r),
              (QList<T>{T::slotSameDeviceDifferentSerial, T::slotModuleNotPresentInSystem, T::pathModuleRemoved,
                        T::slotSameDeviceDifferentSerial, T::slotModuleNotPresentInSelected}));
    EXPECT_EQ(namesOf(r.hosts), (QStringList{"A", "B"}));
}

// Each snapshot host shares one model with exactly one present host, so a full match exists. Only
// the number of hosts makes the resolver give up: 17 are refused and 16 are matched.
TEST(SnapshotBlocHelper, SeventeenHostsAreUnresolved)
{
    QList<SnapshotHost> selected, present;
    for (int i = 0; i < 17; ++i) {
        selected << host(QStringLiteral("X%1").arg(i), models({i + 1}));
        present << host(QStringLiteral("A%1").arg(i), models({i + 1}));
    }
    const Snapshot r = SnapshotBlocHelper().resolveSnapshotConflicts(snapshotOf(selected), snapshotOf(present));
    ASSERT_EQ(r.conflicts.size(), 1);
    // The conflicts are held by pointer, so this checks for the shared instance that unresolved()
    // returns and not for an equal copy.
    EXPECT_EQ(r.conflicts[0], SnapshotConflict::unresolved());
    EXPECT_TRUE(r.filtered);
    // Sixteen still match, each to its own model.
    selected.removeLast();
    present.removeLast();
    const Snapshot ok = SnapshotBlocHelper().resolveSnapshotConflicts(snapshotOf(selected), snapshotOf(present));
    EXPECT_FALSE(ok.filtered);
    EXPECT_EQ(namesOf(ok.hosts).first(), QStringLiteral("A0"));
}

TEST(SnapshotBloc, AFileNestedTooDeepIsRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("deep.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The brackets are balanced, so the text is well-formed JSON and only its depth can be the
    // reason for refusing it.
    file.write("{\"x\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}");
    // Closing the file writes out what is still buffered, so the reader gets the whole text.
    file.close();
    try {
        SnapshotBloc::readSnapshotFile(path);
        // Reached only when the read did not throw, which would otherwise let the test pass
        // without having checked anything.
        ADD_FAILURE() << "read";
    } catch (const JsonFormatError &e) {
        EXPECT_STREQ(e.what(), "the document nests deeper than 128 levels");
    }
}
