// Snapshot records, conflicts and the snapshot file in both directions, from
// hand-written fixture files.
#include "feature/snapshot/domain/snapshot.h"
#include "feature/snapshot/domain/snapshot_conflict.h"
#include "feature/snapshot/domain/snapshot_data.h"
#include "feature/snapshot/domain/snapshot_host.h"
#include "snapshot_fixture_util.h"

#include <gtest/gtest.h>

namespace {

using snapshot_fixtures::document;

// The keys come in the object's own iteration order, so comparing the result checks the order of
// the written members as well as their names.
std::vector<std::string> keysOf(const Json &object)
{
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

// Gives the message of the format error, or "read" when the document was accepted, so a missing
// error shows up as a plain mismatch. Exceptions of other types pass through and fail the test.
std::string errorOf(const Json &doc)
{
    try {
        Snapshot::fromJson(doc);
    } catch (const JsonFormatError &e) {
        return e.what();
    }
    return "read";
}

// The one gang that the gang fixtures spell in different ways. Its two members share a host
// address and differ in the number after it.
GangData smallGang()
{
    GangData g;
    g.moduleSerialNumbers = {GangedModule{QStringLiteral("ws://10.0.0.1:50000/v0"), 2},
                             GangedModule{QStringLiteral("ws://10.0.0.1:50000/v0"), 3}};
    g.guid = GUID({0}, {1, 2, 3}, {0, 0, 0, 5});
    g.gangColorId = 9;  // a label's colour digit 9 must survive a snapshot
    g.type = GangType::absolute;
    return g;
}

}  // namespace

// The index, the level and the text form are each fixed for every type. The level has effects
// beyond display: in the resolver, low conflicts alone leave a snapshot unfiltered, and high ones
// mark it as filtered.
TEST(SnapshotConflictType, IndexesLevelsAndTextForms)
{
    using T = SnapshotConflictType;
    using L = SnapshotConflictLevel;
    struct Case {
        T type;
        int index;
        L level;
        const char *text;
    };
    const Case cases[] = {
        {T::unresolved, 0, L::high, "SnapshotConflictType.unresolved"},
        {T::hostCountNotMatch, 1, L::high, "SnapshotConflictType.hostCountNotMatch"},
        {T::hostNotPresent, 2, L::low, "SnapshotConflictType.hostNotPresent"},
        {T::slotModuleNotPresentInSystem, 3, L::high, "SnapshotConflictType.slotModuleNotPresentInSystem"},
        {T::slotModuleNotPresentInSelected, 4, L::high, "SnapshotConflictType.slotModuleNotPresentInSelected"},
        {T::slotDifferentDevices, 5, L::high, "SnapshotConflictType.slotDifferentDevices"},
        {T::slotSameDeviceDifferentSerial, 6, L::low, "SnapshotConflictType.slotSameDeviceDifferentSerial"},
        {T::slotInterchangedModules, 7, L::high, "SnapshotConflictType.slotInterchangedModules"},
        {T::moduleInDifferentSlot, 8, L::high, "SnapshotConflictType.moduleInDifferentSlot"},
        {T::pathModuleRemoved, 9, L::low, "SnapshotConflictType.pathModuleRemoved"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(snapshotConflictTypeIndex(c.type), c.index);
        EXPECT_EQ(snapshotConflictLevel(c.type), c.level);
        // The level of a conflict is derived from its type, so both ways of asking must agree.
        EXPECT_EQ(SnapshotConflict(c.type).level(), c.level);
        EXPECT_EQ(snapshotConflictTypeToString(c.type), QString::fromLatin1(c.text));
    }
    EXPECT_EQ(snapshotConflictLevelToString(L::low), QStringLiteral("SnapshotConflictLevel.low"));
    EXPECT_EQ(snapshotConflictLevelToString(L::high), QStringLiteral("SnapshotConflictLevel.high"));
}

// Each type uses only some of the fields, so one fully filled set serves every type, and an empty
// set brings out the fallback words.
TEST(SnapshotConflict, MessagesWithTheirFallbacks)
{
    using T = SnapshotConflictType;
    // In order: slot, host name, current module, selected module, module and path. The different
    // texts show which field a message draws on: a module missing in the system is named from the
    // selected one, "B", and a module missing in the snapshot from the current one, "A".
    const SnapshotConflict::Fields full{
        3, QStringLiteral("H-1"), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("EQ"), QStringLiteral("Vox")};
    struct Case {
        T type;
        SnapshotConflict::Fields fields;
        const char *message;
    };
    // Fallbacks work field by field. With only slot 12 set, the number is printed while both names
    // become "Unknown"; with only the module name set, just the path falls back, to "Unknown
    // path".
    const Case cases[] = {
        {T::unresolved, {}, "The snapshot could not be resolved with the system."},
        {T::hostCountNotMatch, {}, "The number of hosts in the selected snapshot does not match the system."},
        {T::hostNotPresent, full, "Host \"H-1\" is not present in the system."},
        {T::hostNotPresent, {}, "Host \"Unknown\" is not present in the system."},
        {T::slotModuleNotPresentInSystem, full, "Slot 3: \"B\" is not present in the system."},
        {T::slotModuleNotPresentInSystem, {}, "Slot N/A: \"Unknown\" is not present in the system."},
        {T::slotModuleNotPresentInSelected, full, "Slot 3: \"A\" is not present in the selected snapshot."},
        {T::slotDifferentDevices, full, "Slot 3: \"A\" differs from \"B\"."},
        {T::slotDifferentDevices, {.slot = 12}, "Slot 12: \"Unknown\" differs from \"Unknown\"."},
        {T::slotSameDeviceDifferentSerial, full, "Slot 3: \"A\" matches \"B\" but has a different serial."},
        {T::slotInterchangedModules, full, "Slot 3: \"A\" and \"B\" are interchanged."},
        {T::moduleInDifferentSlot, full, "Module \"EQ\" is in a different slot."},
        {T::moduleInDifferentSlot, {}, "Module \"Unknown\" is in a different slot."},
        {T::pathModuleRemoved, full, "Vox: \"EQ\" has been removed."},
        {T::pathModuleRemoved, {.moduleName = QStringLiteral("EQ")}, "Unknown path: \"EQ\" has been removed."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(SnapshotConflict(c.type, c.fields).message(), QString::fromUtf8(c.message));
    }
}

// A snapshot holds its conflicts by pointer, and comparing two snapshots compares those pointers.
// The factory functions without fields return one shared object each, so calling them twice gives
// equal results.
TEST(SnapshotConflict, ComparedByIdentity)
{
    EXPECT_EQ(SnapshotConflict::unresolved(), SnapshotConflict::unresolved());
    EXPECT_EQ(SnapshotConflict::hostCountNotMatch()->type, SnapshotConflictType::hostCountNotMatch);
    EXPECT_EQ(SnapshotConflict::unresolved()->type, SnapshotConflictType::unresolved);

    Snapshot a;
    a.conflicts = {SnapshotConflict::unresolved()};
    // Copying a snapshot copies the pointers, so both hold the same conflict object and stay
    // equal.
    Snapshot b = a;
    EXPECT_EQ(a, b);
    // An equal record made again is another conflict.
    b.conflicts = {SnapshotConflict::make(SnapshotConflictType::unresolved)};
    EXPECT_NE(a, b);
}

// With no snapshots there is nothing to select, which the index shows as -1, since 0 already means
// the first entry.
TEST(SnapshotData, InitialValueCopyAndText)
{
    const SnapshotData initial;
    EXPECT_TRUE(initial.resolvedSnapshots.isEmpty() && initial.originalStateSnapshots.isEmpty());
    EXPECT_EQ(initial.selectedSnapshotIndex, -1);
    EXPECT_EQ(initial.toString(),
              QStringLiteral("SnapshotData(resolvedSnapshots: [], originalStateSnapshots: [], selectedSnapshotIndex: -1)"));

    Snapshot s;
    s.id = QStringLiteral("Evening");
    // Only the named fields are replaced. The original state list is not named and stays empty.
    const auto selected = initial.copyWith({.resolvedSnapshots = QList<Snapshot>{s}, .selectedSnapshotIndex = 0});
    EXPECT_EQ(selected.resolvedSnapshots, QList<Snapshot>{s});
    EXPECT_TRUE(selected.originalStateSnapshots.isEmpty());
    EXPECT_EQ(selected.selectedSnapshotIndex, 0);
    // With no field named, the copy equals its source, so the index of 0 is kept and does not fall
    // back to -1.
    EXPECT_EQ(selected.copyWith({}), selected);
    EXPECT_NE(selected, initial);
    EXPECT_TRUE(selected.toString().startsWith(QStringLiteral("SnapshotData(resolvedSnapshots: [Snapshot(id: Evening, ")));
}

// A field that is left out keeps its value, and a field that is given replaces it, even when the
// given value is false or an empty list.
TEST(Snapshot, CopyRules)
{
    Snapshot s = Snapshot::fromJson(document(QStringLiteral("valid_hosts.json")));
    // The file supplies hosts, gangs and the infinite flag. The remaining fields are set by hand,
    // so that each one differs from its default and a field lost in copying would show.
    s.id = QStringLiteral("Evening");
    s.conflicts = {SnapshotConflict::hostCountNotMatch()};
    s.filtered = true;

    const Snapshot same = s.copyWith();
    EXPECT_EQ(same, s);

    const auto renamed = s.copyWith({.id = QStringLiteral("Night"), .filtered = false});
    EXPECT_EQ(renamed.id, QStringLiteral("Night"));
    EXPECT_FALSE(renamed.filtered);
    EXPECT_EQ(renamed.hosts, s.hosts);
    EXPECT_EQ(renamed.gangDatas, s.gangDatas);
    EXPECT_EQ(renamed.conflicts, s.conflicts);
    EXPECT_TRUE(renamed.infinite);

    // An empty conflict list and a false flag must count as given. Treating them as left out would
    // keep the old conflicts and the old true.
    const auto resolved = s.copyWith(
        {.hosts = QList<SnapshotHost>{SnapshotHost::empty()}, .conflicts = QList<SnapshotConflictPtr>{}, .infinite = false});
    EXPECT_EQ(resolved.hosts, QList<SnapshotHost>{SnapshotHost::empty()});
    EXPECT_TRUE(resolved.conflicts.isEmpty());
    EXPECT_FALSE(resolved.infinite);

    // The list form keeps the order and number of the snapshots.
    const auto list = SnapshotListExtension::copyWith({s, renamed});
    EXPECT_EQ(list, (QList<Snapshot>{s, renamed}));

    const QString text = s.toString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Snapshot(id: Evening, hosts: [SnapshotHost(")));
    EXPECT_TRUE(text.contains(QStringLiteral("conflicts: [SnapshotConflict(type: SnapshotConflictType.hostCountNotMatch")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("filtered: true, infinite: true)")));
}

// In the file a path row names a module by a short text, and reading replaces that text by the
// matching record of the same host.
TEST(SnapshotHost, ReadFromAFileResolvesRowsAgainstItsRecords)
{
    const Snapshot s = Snapshot::fromJson(document(QStringLiteral("valid_hosts.json")));
    EXPECT_EQ(s.id, QString());  // "id": 7 is no text
    EXPECT_TRUE(s.infinite);
    EXPECT_TRUE(s.conflicts.isEmpty());
    EXPECT_FALSE(s.filtered);
    ASSERT_EQ(s.hosts.size(), 1);
    const SnapshotHost &h = s.hosts[0];
    EXPECT_EQ(h.hostName, QStringLiteral("H-100"));
    EXPECT_EQ(h.slotCount, 3);
    ASSERT_EQ(h.presetModules.size(), 3);
    const PresetModule &left = h.presetModules[0];
    const PresetModule &right = h.presetModules[1];
    const PresetModule &eq = h.presetModules[2];
    EXPECT_EQ(left.presetRives, (QList<PresetRive>{{QStringLiteral("gain"), 1.5, 0}, {QStringLiteral("ratio"), 4.0, 1}}));
    EXPECT_EQ(right.presetRives, (QList<PresetRive>{{QStringLiteral("gain"), 0.25, 0}}));
    // This value is above 2147483647, the largest signed 32-bit number, so it must be held in a
    // wider type.
    EXPECT_EQ(left.secondChainedBusColorValue, 4278255360LL);
    EXPECT_EQ(eq.id, 7);
    // A record without a stereo part has an empty text here, and its reference is written as the
    // id and a bare dash, "7-".
    EXPECT_EQ(eq.stereoPart, QString());

    ASSERT_EQ(h.paths.size(), 2);
    // A reference is the record id, a dash and the stereo part. The two halves share id 12, so
    // only the part tells "12-left" from "12-right", and a match by id alone would put the left
    // half in both paths.
    EXPECT_EQ(h.paths[0].presetModules, (PresetCells{left, std::nullopt, eq}));
    // " 12 - RIGHT " names the right half; "99-" names no record.
    EXPECT_EQ(h.paths[1].presetModules, (PresetCells{right, std::nullopt, std::nullopt}));
    // A file knows records only. The live modules belong to connected hosts, so reading leaves
    // this list empty.
    for (const auto &p : h.paths)
        EXPECT_TRUE(p.moduleRepositories.isEmpty());
    EXPECT_EQ(h.paths[0].label, QStringLiteral("Vox"));
    EXPECT_EQ(h.paths[0].bus, Bus(1, 4294901760LL, 0, {1}));
    EXPECT_EQ(h.paths[1].inputBus, Bus(1, 4294901760LL, 0, {1}));
    EXPECT_EQ(h.inputPorts, (QList<Port>{Port(QStringLiteral("1"), 0, 301, {1, 2, 3}), Port(QStringLiteral("A"), std::nullopt, 0, {4})}));
    EXPECT_EQ(h.outputPorts, QList<Port>{Port(QStringLiteral("1"), 0, 0)});
    EXPECT_EQ(h.busses, QList<Bus>{Bus(1, 4294901760LL, 0, {1})});

    // The gangs are stored beside the hosts in the snapshot, not inside one of them.
    ASSERT_EQ(s.gangDatas.size(), 1);
    EXPECT_EQ(s.gangDatas[0].gangColorId, 3);
    EXPECT_EQ(s.gangDatas[0].type, GangType::relative);
    EXPECT_EQ(s.gangDatas[0].moduleSerialNumbers.size(), 2);
}

// Only hosts and gangs are written. The id, the conflicts and the two flags are left out, so a
// file written here does not bring them back when it is read.
TEST(SnapshotHost, WrittenWithSevenKeysAndReferences)
{
    const Snapshot s = Snapshot::fromJson(document(QStringLiteral("valid_hosts.json")));
    const Json j = s.toJson();
    EXPECT_EQ(keysOf(j), (std::vector<std::string>{"hosts", "gangDatas"}));
    const Json &host = j.at("hosts").at(0);
    EXPECT_EQ(keysOf(host),
              (std::vector<std::string>{"paths", "busses", "inputPorts", "outputPorts", "presetModules", "slotCount", "hostName"}));
    // Rows go out as references and not as full records, with null for an empty row. The third row
    // shows the bare dash for a module without a stereo part.
    EXPECT_EQ(host.at("paths").at(0).at("presetModules").dump(), R"(["12-left",null,"7-"])");
    // The reference read as " 12 - RIGHT " is written in its plain form, and the one that named no
    // record has become null.
    EXPECT_EQ(host.at("paths").at(1).at("presetModules").dump(), R"(["12-right",null,null])");
    EXPECT_EQ(host.at("slotCount"), 3);
    EXPECT_EQ(host.at("hostName"), "H-100");
    EXPECT_EQ(host.at("presetModules").size(), 3u);
    // Compact: not a blank between tokens.
    const QString text = JsonUtil::dump(j);
    EXPECT_EQ(text.toStdString(), j.dump());
    EXPECT_FALSE(text.contains(QStringLiteral("\n")));
    EXPECT_TRUE(text.startsWith(QStringLiteral("{\"hosts\":[{\"paths\":[{\"hostPathIndex\":0,")));
}

TEST(SnapshotHost, CopyWithAndListOperations)
{
    const Snapshot s = Snapshot::fromJson(document(QStringLiteral("valid_hosts.json")));
    const SnapshotHost &h = s.hosts[0];
    EXPECT_EQ(h.copyWith(), h);
    // The arguments go by position, paths first and then the host name. An empty optional keeps
    // the old paths.
    const auto renamed = h.copyWith(std::nullopt, QStringLiteral("H-200"));
    EXPECT_EQ(renamed.hostName, QStringLiteral("H-200"));
    EXPECT_EQ(renamed.paths, h.paths);
    EXPECT_EQ(renamed.presetModules, h.presetModules);
    const auto onePath = h.copyWith(QList<Path>{h.paths[1]});
    EXPECT_EQ(onePath.paths, QList<Path>{h.paths[1]});
    EXPECT_EQ(onePath.hostName, h.hostName);
    EXPECT_EQ(onePath.slotCount, h.slotCount);

    // The paths of all hosts are joined in host order and repeats stay in: two paths from the
    // first host and one from the second make three, with the same path twice.
    EXPECT_EQ(SnapshotHostExtension::paths({h, onePath}), (QList<Path>{h.paths[0], h.paths[1], h.paths[1]}));
    EXPECT_TRUE(SnapshotHostExtension::paths({}).isEmpty());
    // The order of the hosts is kept, and each copy equals its source.
    EXPECT_EQ(SnapshotHostExtension::fullCopy({h, renamed}), (QList<SnapshotHost>{h, renamed}));
    EXPECT_TRUE(h.toString().startsWith(QStringLiteral("SnapshotHost(\n  paths: [")));
    EXPECT_TRUE(h.toString().contains(QStringLiteral("\n  hostName: H-100\n)")));
}

// Older and newer spellings of a member must lead to the same snapshot. Hosts are taken from
// "hosts" first, and from the preset creators when "hosts" is missing or null.
TEST(SnapshotFile, KeyFormsReadAlike)
{
    const Snapshot withHosts = Snapshot::fromJson(document(QStringLiteral("hosts_and_preset_creators.json")));
    ASSERT_EQ(withHosts.hosts.size(), 1);
    EXPECT_EQ(withHosts.hosts[0].hostName, QStringLiteral("S-1"));  // "hosts" wins
    for (const char *file : {"hosts_under_preset_creators.json", "hosts_from_preset_creators_when_hosts_null.json"}) {
        SCOPED_TRACE(file);
        const Snapshot s = Snapshot::fromJson(document(QString::fromLatin1(file)));
        // The same host list is expected under either key, so the first file serves as the
        // yardstick for the other two.
        EXPECT_EQ(s.hosts, withHosts.hosts);
        EXPECT_TRUE(s.gangDatas.isEmpty());
        EXPECT_FALSE(s.infinite);
    }
    ASSERT_EQ(withHosts.hosts[0].paths.size(), 1);
    // The first row points to the only record and the second names none, so rows are resolved the
    // same way under both keys.
    EXPECT_EQ(withHosts.hosts[0].paths[0].presetModules, (PresetCells{withHosts.hosts[0].presetModules.value(0), std::nullopt}));

    // "serialNumber" stands in for a missing or null "hostName".
    const Snapshot names = Snapshot::fromJson(document(QStringLiteral("host_names.json")));
    ASSERT_EQ(names.hosts.size(), 3);
    EXPECT_EQ(names.hosts[0].hostName, QStringLiteral("SER-9"));
    EXPECT_EQ(names.hosts[1].hostName, QString());
    EXPECT_EQ(names.hosts[2].hostName, QStringLiteral("SER-10"));

    // Without records every row of the paths is empty.
    const Snapshot bare = Snapshot::fromJson(document(QStringLiteral("host_without_preset_modules.json")));
    ASSERT_EQ(bare.hosts.size(), 1);
    EXPECT_TRUE(bare.hosts[0].presetModules.isEmpty());
    EXPECT_EQ(bare.hosts[0].paths.value(0).presetModules, (PresetCells{std::nullopt, std::nullopt}));

    const Snapshot empty = Snapshot::fromJson(document(QStringLiteral("host_empty.json")));
    // An empty host object is accepted and gives one empty host. It is not dropped, so the list
    // keeps its length.
    ASSERT_EQ(empty.hosts.size(), 1);
    EXPECT_TRUE(empty.hosts[0].isEmpty());
    // A missing host list reads as no hosts, whereas one that is present but not a list is
    // refused, as the invalid files below show.
    EXPECT_TRUE(Snapshot::fromJson(Json::object()).hosts.isEmpty());
}

// The gangs may stand under "gangDatas", under "gangs" or inside the panel, and are looked for in
// that order. In the last two places they may be a list or JSON text of a list.
TEST(SnapshotFile, GangFormsReadAlike)
{
    // Apart from the last file, every row expects the same gang, so a row fails if its form is
    // misread or the wrong member is chosen when two are there.
    struct Case {
        const char *file;
        QList<GangData> gangs;
    };
    const Case cases[] = {
        {"gangs_gang_datas.json", {smallGang()}},
        {"gangs_array.json", {smallGang()}},
        {"gangs_text.json", {smallGang()}},
        {"gangs_panel_array.json", {smallGang()}},
        {"gangs_panel_text.json", {smallGang()}},
        {"gangs_gang_datas_before_gangs.json", {smallGang()}},
        {"gangs_gang_datas_not_a_list.json", {smallGang()}},  // falls through to "gangs"
        {"gangs_gangs_before_panel.json", {smallGang()}},
        {"gangs_none.json", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(Snapshot::fromJson(document(QString::fromLatin1(c.file))).gangDatas, c.gangs);
    }
}

// Reading stops at the first wrong member with an error that names it. A member within another is
// named with its path, as "panel.gangs" shows.
TEST(SnapshotFile, InvalidFilesNameTheMember)
{
    struct Case {
        const char *file;
        const char *error;
    };
    // These texts are compared in full, so rewording a message in the reader means changing it
    // here too.
    const Case cases[] = {
        {"fail_no_slot_count.json", "member \"slotCount\" is missing"},
        {"fail_no_paths.json", "member \"paths\" is missing"},
        {"fail_gangs_text_not_a_list.json", "member \"gangs\" is not JSON text of a list"},
        {"fail_gangs_text_not_json.json", "member \"panel.gangs\" is not JSON text of a list"},
        {"fail_infinite_yes.json", "member \"infinite\" is not a boolean"},
        {"fail_path_not_an_object.json", "member \"paths\" holds a value that is not an object"},
        {"fail_hosts_not_a_list.json", "member \"hosts\" is not a list"},
        {"fail_host_name_number.json", "member \"hostName\" is not a text"},
        {"fail_slot_count_out_of_range.json", "member \"slotCount\" is out of range"},
        {"fail_value_nan.json", "member \"value\" is not a finite number"},
        {"fail_gang_bare_type.json", "member \"type\" is not a gang type: absolute"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(errorOf(document(QString::fromLatin1(c.file))), c.error);
    }
    // The outermost value is checked before any member is looked up, hence a message that names no
    // member.
    EXPECT_EQ(errorOf(Json::array()), "a snapshot is not an object");
    // The gang list held as JSON text is a document of its own.
    const std::string deepGangs = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_EQ(errorOf(Json{{"gangs", deepGangs}}), "the document nests deeper than 128 levels");
    EXPECT_EQ(errorOf(Json{{"panel", {{"gangs", deepGangs}}}}), "the document nests deeper than 128 levels");
}

// Read, write, read: equal hosts and gangs. Path equality leaves out the
// path index and the rows' records, so the two written texts are compared too.
TEST(SnapshotFile, ReadWriteReadKeepsEverything)
{
    // The files cover full hosts, replaced host names, gangs given as text and an empty host.
    // After one write they all have the same plain form.
    for (const char *file : {"valid_hosts.json", "host_names.json", "gangs_panel_text.json", "host_empty.json"}) {
        SCOPED_TRACE(file);
        const Snapshot first = Snapshot::fromJson(document(QString::fromLatin1(file)));
        const QString written = JsonUtil::dump(first.toJson());
        const Snapshot second = Snapshot::fromJson(JsonUtil::parse(written));
        EXPECT_EQ(second.hosts, first.hosts);
        EXPECT_EQ(second.gangDatas, first.gangDatas);
        EXPECT_EQ(second.id, QString());
        // The first file does set this flag. It is not among the written members, so the second
        // read gives the default.
        EXPECT_FALSE(second.infinite);
        EXPECT_TRUE(second.conflicts.isEmpty());
        EXPECT_FALSE(second.filtered);
        // The first write may change spellings, such as the key used for the gangs. From then on
        // the text must stay the same however often it is read and written.
        EXPECT_EQ(JsonUtil::dump(second.toJson()), written);
        // Hosts can compare equal while these two path members differ, so they are checked one by
        // one.
        for (int i = 0; i < first.hosts.size(); ++i)
            for (int p = 0; p < first.hosts[i].paths.size(); ++p) {
                EXPECT_EQ(second.hosts[i].paths[p].pathIndex, first.hosts[i].paths[p].pathIndex);
                EXPECT_EQ(second.hosts[i].paths[p].presetModules, first.hosts[i].paths[p].presetModules);
            }
    }
}
