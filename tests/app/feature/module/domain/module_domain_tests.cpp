/*
 * Checks the module domain's value types and list helpers without a device. The JSON tests feed
 * literal text to a reader and compare the whole value, and several write it back to show that a
 * round trip keeps it. The repository tests build fakes with an id, a slot, port names and
 * sometimes another host, set the fakes' fields directly, and ask the helpers who occupies,
 * precedes or matches a slot. Table-driven cases carry their expected result beside the input, so
 * a new rule is usually one more row.
 */
#include "fakes/fake_module_repository.h"
#include "feature/module/domain/face_plate_images.h"
#include "feature/module/domain/module_model_error.h"
#include "feature/module/domain/object_number.h"

#include <gtest/gtest.h>

namespace {
Json j(const char *text)
{
    return Json::parse(text);
}
}  // namespace

// A lone number fills both sides, a pair is read left then right, and an object is read by key. A
// side that is absent or null becomes -1, so {"right": 7} gives left -1 and right 7.
TEST(ObjectNumber, AcceptedForms)
{
    struct Case {
        const char *json;
        int left;
        int right;
    };
    const Case cases[] = {
        {"1201", 1201, 1201}, {"[1201, 1202]", 1201, 1202}, {R"({"right": 7})", -1, 7}, {R"({"left": 3, "right": null})", 3, -1}};
    for (const auto &c : cases) {
        const auto n = ObjectNumber::fromJson(j(c.json));
        EXPECT_EQ(n, ObjectNumber(c.left, c.right)) << c.json;
    }
    EXPECT_EQ(ObjectNumber(1, 2).toString(), QStringLiteral("ObjectNumber(left: 1, right: 2)"));
    EXPECT_EQ(ObjectNumber(1, 2).toJson().dump(), R"({"left":1,"right":2})");
}

// An array needs two integers: one element is too few, and a string in second place is refused
// too. The message ends with the refused JSON, which is why the whole text can be compared.
TEST(ObjectNumber, RefusedForms)
{
    try {
        ObjectNumber::fromJson(j("[1201]"));
        // FAIL returns from the test and throws nothing, so the catch block below cannot hide a
        // missing exception.
        FAIL();
    } catch (const std::invalid_argument &e) {
        EXPECT_STREQ(e.what(), "Invalid JSON format for ObjectNumber: [1201]");
    }
    EXPECT_THROW(ObjectNumber::fromJson(j(R"("12")")), std::invalid_argument);
    EXPECT_THROW(ObjectNumber::fromJson(j("null")), std::invalid_argument);
    EXPECT_THROW(ObjectNumber::fromJson(j(R"([1, "a"])")), std::invalid_argument);
}

TEST(RiveDatum, LeftAndRightReadsAndRoundTrip)
{
    // The asset's numbers come in mixed forms on purpose. The text "0" is read as the integer 0
    // and the text "12.5" as 12.5, while 1.5 does not fit an integer field and leaves maxValue
    // empty.
    const Json board = j(R"({"riveWidth": 400.0, "riveHeight": 250.0, "riveArtboard": "A", "index": 2,
        "assets": [{"type": "knob", "name": "gain", "methodId": "4m2", "objectNumber": [1201, 1202],
                    "minValue": "0", "maxValue": 1.5, "coordinateX": "12.5"}],
        "riveControls": [{"controlType": "knob", "minValue": 0, "maxValue": 10, "fixedValue": 0.0,
            "methodId": "4m2", "objectNumber": [1201, 1202], "name": "gain", "minMaxWidth": [1.0, 2.0],
            "minMaxHeight": [1.0, 2.0], "coordinate": [1.5, 1.5]}]})");
    const auto left = RiveDatum::fromJson(board);
    // The same JSON serves both channels: the flag picks the second number of each pair, so this
    // board holds 1202 where the left one holds 1201.
    const auto right = RiveDatum::fromJson(board, true);
    EXPECT_EQ(left.monoPart, MonoPart::left);
    EXPECT_EQ(right.monoPart, MonoPart::right);
    EXPECT_EQ(left.riveControls.at(0).objectNumber, 1201);
    EXPECT_EQ(right.riveControls.at(0).objectNumber, 1202);
    EXPECT_EQ(right.assets.at(0).objectNumber, 1202);
    EXPECT_EQ(left.assets.at(0).minValue, 0);
    EXPECT_EQ(left.assets.at(0).maxValue, std::nullopt);
    EXPECT_EQ(left.assets.at(0).coordinateX, 12.5);
    EXPECT_EQ(left.riveControls.at(0).value, 0.0);
    // The control in the JSON has no alertPoint, so 100.0 is the default.
    EXPECT_EQ(left.riveControls.at(0).alertPoint, 100.0);

    // The channel comes from the flag and not from the JSON, so a right board read back without
    // the flag is a left one. Its controls still compare equal because they keep 1202.
    const auto back = RiveDatum::fromJson(right.toJson());
    EXPECT_EQ(back.monoPart, MonoPart::left);
    EXPECT_EQ(back.riveControls, right.riveControls);  // the chosen number is written
    EXPECT_EQ(back.index, 2);
}

// A reader that fails reports which type it was reading and the JSON it was given, and keeps the
// underlying reason in cause. Missing fields and a field of the wrong type (a number as "type")
// both end this way.
TEST(RiveDatum, ReaderFailuresCarryTheirTexts)
{
    try {
        RiveControl::fromJson(j(R"({"controlType": "knob"})"), false);
        FAIL();
    } catch (const ModuleModelParseError &e) {
        EXPECT_TRUE(e.message.startsWith(QStringLiteral("Error parsing RiveControl from JSON: {")));
        EXPECT_FALSE(e.cause.isEmpty());
    }
    try {
        RiveControlInformation::fromJson(j(R"({"type": 3, "name": "a", "methodId": "m", "objectNumber": 1})"), false);
        FAIL();
    } catch (const ModuleModelParseError &e) {
        EXPECT_TRUE(e.message.startsWith(QStringLiteral("Error parsing RiveControlInformation from JSON: ")));
    }
    // An integer width is refused: boards are written with real numbers.
    EXPECT_THROW(RiveDatum::fromJson(j(R"({"riveWidth": 400})")), JsonFormatError);
}

// Unlike the board readers, this one falls back instead of throwing. An unknown part name becomes
// left, the text "3" is read as 3, and an absent index or a fraction such as 1.5 becomes -1.
TEST(SplitPart, LenientReader)
{
    const auto p = SplitPart::fromJson(j(R"({"moduleSplitPart": "middle", "creatorIndex": "3"})"));
    EXPECT_EQ(p, SplitPart(ModuleSplitPart::left, 3, -1, -1));
    const auto q = SplitPart::fromJson(j(R"({"moduleSplitPart": "right", "creatorIndex": 1.5, "pathIndex": 2, "moduleRepoIndex": 4})"));
    EXPECT_EQ(q, SplitPart(ModuleSplitPart::right, -1, 2, 4));
    EXPECT_EQ(SplitPart::fromJson(q.toJson()), q);
}

TEST(SplitPart, FindSplitPartIndex)
{
    // Each part is given as side, creator index, path index and row, so the first one sits at
    // creator 5, path 1, row 0.
    const QList<SplitPart> parts{{ModuleSplitPart::left, 5, 1, 0}, {ModuleSplitPart::right, 2, 3, 0}};
    struct Case {
        int creator;
        int row;
        std::optional<int> path;
        int expected;
    };
    // The row must match, and then either the creator index or the path index is enough. Creator 9
    // fits nothing, but path 1 finds part 0; creator 5 finds part 0 although path 7 fits nothing;
    // row 1 holds no part, hence -1. A path of -1 counts the same as none.
    const Case cases[] = {{2, 0, std::nullopt, 1}, {2, 0, -1, 1}, {9, 0, 1, 0}, {5, 0, 7, 0}, {5, 1, 1, -1}};
    for (const auto &c : cases)
        EXPECT_EQ(SplitPartListExtension::findSplitPartIndex(parts, c.creator, c.row, c.path), c.expected);
}

// The JSON is compared as text, so the order of its keys is part of what is checked. Unloading
// resets the loaded flag, bus number and label to their defaults but keeps hostIndex.
TEST(StateData, JsonOrderUnloadedAndText)
{
    ModuleRepositoryStateData d;
    d = d.copyWith({.isLoadedInCreator = true, .chainedBusNumber = 2, .pathLabel = QStringLiteral("Vox"), .hostIndex = 3});
    EXPECT_EQ(JsonUtil::dump(d.toJson()),
              QStringLiteral(R"({"isLoadedInCreator":true,"chainedBusNumber":2,"chainedBusColorValue":0,"pathLabel":"Vox",)"
                             R"("secondSlotPathLabel":"","splitParts":[],"hostIndex":3,"isSecondSlotLoadedInCreator":false,)"
                             R"("secondChainedBusNumber":0,"secondChainedBusColorValue":0})"));
    ModuleRepositoryStateData unloaded;
    unloaded.hostIndex = 3;
    EXPECT_EQ(d.creatorUnloadedState(), unloaded);
    EXPECT_TRUE(d.toString().startsWith(QStringLiteral("ModuleRepositoryStateData(\n  isLoadedInCreator: true,\n  chainedBusNumber: 2")));
    EXPECT_TRUE(d.toString().endsWith(QStringLiteral("\n)")));
}

TEST(ModuleRepository, SplitBookkeeping)
{
    auto m = FakeModuleRepository::make(1, 2, {QStringLiteral("insert")});
    m->updateOrAddSplit({ModuleSplitPart::right, 0, 0, 2});
    m->updateOrAddSplit({ModuleSplitPart::left, 0, 0, 0});
    m->updateOrAddSplit({ModuleSplitPart::left, 1, 1, 1});
    // There is one entry per side: the second left part replaced the first, and the right part was
    // left alone.
    EXPECT_EQ(m->stateData().splitParts, (QList<SplitPart>{{ModuleSplitPart::right, 0, 0, 2}, {ModuleSplitPart::left, 1, 1, 1}}));
    m->removeSplit(ModuleSplitPart::right);
    EXPECT_EQ(m->stateData().splitParts, (QList<SplitPart>{{ModuleSplitPart::left, 1, 1, 1}}));

    const ModuleCells cells{m, nullptr};
    EXPECT_TRUE(ModuleRepositoriesSplitPartExtension::isLeftSplitPart(cells, 1, 1) == false);  // the part is at row 1 but cell 1 is empty
    const ModuleCells cells2{nullptr, m};
    EXPECT_TRUE(ModuleRepositoriesSplitPartExtension::isLeftSplitPart(cells2, 1, 1));
    EXPECT_FALSE(ModuleRepositoriesSplitPartExtension::isRightSplitPart(cells2, 1, 1));
    // No right part is stored any more, yet column 5 counts as right: the module is in the cell at
    // row 1 and its left part belongs to another column.
    EXPECT_TRUE(ModuleRepositoriesSplitPartExtension::isRightSplitPart(cells2, 5, 1));
}

TEST(ModuleRepositoryList, Operations)
{
    const DeviceUrl other(QStringLiteral("10.0.0.2"), 50000);
    auto s1 = FakeModuleRepository::make(1, 1);
    s1->m_stereo = true;
    auto s2 = FakeModuleRepository::make(2, 2);
    auto s2other = FakeModuleRepository::make(3, 2, {}, other);
    const QList<ModuleRepositoryPtr> list{s1, s2, s2other};
    // The stereo module in slot 1 also covers slot 2 of its own host, so s2 goes. The module in
    // slot 2 of the other host stays.
    EXPECT_EQ(ModuleRepositoryListExtension::removeDualModuleSecondSlot(list), (QList<ModuleRepositoryPtr>{s1, s2other}));
    // A single-width dual-channel module takes its own slot alone.
    auto dual = FakeModuleRepository::make(4, 1, {}, other);
    dual->m_singleWidthDual = true;
    const QList<ModuleRepositoryPtr> beside{dual, s2other};
    EXPECT_EQ(ModuleRepositoryListExtension::removeDualModuleSecondSlot(beside), beside);
    EXPECT_TRUE(ModuleRepositoryListExtension::arePathLabelsCleared({}));
    EXPECT_TRUE(ModuleRepositoryListExtension::arePathLabelsCleared(list));
    s2->updatePathLabel(QStringLiteral("x"));
    EXPECT_FALSE(ModuleRepositoryListExtension::arePathLabelsCleared(list));
    EXPECT_EQ(ModuleRepositoryListExtension::getModuleInPrecedingSlot(list, 2), s1);
    EXPECT_EQ(ModuleRepositoryListExtension::getModuleInPrecedingSlot(list, 0), nullptr);
    EXPECT_EQ(ModuleRepositoryListExtension::getModuleRepositoriesOfSameHost(list, other), (QList<ModuleRepositoryPtr>{s2other}));

    PresetModule wanted;
    wanted.guid = s1->m_guid;
    wanted.slotNumber = 2;
    // Slot 2 matches first; s1 (stereo) can be used twice, s2 once.
    EXPECT_EQ(ModuleRepositoryListExtension::moduleRepositoryFromPresetModule(list, wanted, {}), s2);
    // The last argument lists the ids already taken, repeats included. With 2 and 3 gone the
    // search falls back to s1 despite its different slot; two entries of 1 use up both its halves,
    // and nothing is left.
    EXPECT_EQ(ModuleRepositoryListExtension::moduleRepositoryFromPresetModule(list, wanted, {2, 3}), s1);
    EXPECT_EQ(ModuleRepositoryListExtension::moduleRepositoryFromPresetModule(list, wanted, {2, 3, 1, 1}), nullptr);
    // The removal changes the list it is given, so it works on a copy.
    QList<ModuleRepositoryPtr> mutableList = list;
    EXPECT_EQ(ModuleRepositoryListExtension::removeModuleBasedOnPresetModule(mutableList, wanted), s2);
    EXPECT_EQ(mutableList.size(), 2);
}

// A faceplate is kept just large enough to cover the largest box a view
// draws (370 x 78) at the screens' pixel ratio, keeping its shape; a small
// one is never enlarged.
TEST(FacePlateImages, AFaceplateIsKeptAtTheSizeThatCoversTheLargestBox)
{
    struct Case {
        const char *what;
        QSize picture;
        qreal ratio;
        QSize kept;
    };
    // The scale is the larger of 370 x ratio / width and 78 x ratio / height, capped at 1. For
    // 8000 x 400 these are 0.046 and 0.195, so the height decides and 1560 x 78 is kept. For 264 x
    // 132 the larger one is 1.4, which the cap turns into no change.
    const Case cases[] = {
        {"wide, by its width", {3000, 1500}, 1, {370, 185}},
        {"wide at twice the pixels", {3000, 1500}, 2, {740, 370}},
        {"very wide, by its height", {8000, 400}, 1, {1560, 78}},
        {"tall, by its width", {600, 2400}, 1, {370, 1480}},
        {"small, as it is", {264, 132}, 1, {264, 132}},
        {"small, not enlarged for a dense screen", {264, 132}, 3, {264, 132}},
        {"empty", {0, 0}, 1, {0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(face_plate_images::keptSize(c.picture, c.ratio), c.kept);
    }
}

// The channels of a module's own slots, by their port names; the names a
// module lists past its slots (a mono module lists three pairs) count for none,
// and a channel of its slots they do not reach is unused.
TEST(ModuleRepository, UsedAndUnusedChannels)
{
    const QStringList mono{"input", "output", "unused", "unused", "unused", "unused"};
    const QStringList stereo{"input left", "output left", "unused", "unused", "input right", "output right"};
    const QStringList dual{"input left", "output left", "input right", "output right"};
    struct Case {
        const char *name;
        QStringList ports;
        int slot;
        bool stereo;
        std::optional<int> originalSlot;
        QList<int> used;
        QList<int> unused;
    };
    // Slot s owns the channels 2(s-1) and 2(s-1)+1, and the port names come in input and output
    // pairs, one pair per channel. Stereo in slot 4 therefore owns 6 to 9: the pairs mark 6 used,
    // 7 unused and 8 used, and 9 has no pair left. The unlinked right half in slot 5 starts two
    // pairs in, because its original slot is 4. With no names at all, both lists stay empty.
    const Case cases[] = {
        {"mono in the last slot", mono, 6, false, std::nullopt, {10}, {11}},
        {"linked stereo", stereo, 4, true, std::nullopt, {6, 8}, {7, 9}},
        {"unlinked stereo, its left", stereo, 4, false, std::nullopt, {6}, {7}},
        {"unlinked stereo, its right", stereo, 5, false, 4, {8}, {9}},
        {"names not known yet", {}, 4, true, std::nullopt, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto m = FakeModuleRepository::make(1, c.slot, c.ports);
        m->m_stereo = c.stereo;
        m->m_originalSlot = c.originalSlot;
        EXPECT_EQ(ModuleRepositoryExtension::usedChannels(*m), c.used);
        EXPECT_EQ(ModuleRepositoryExtension::unusedChannels(*m), c.unused);
    }
    auto d = FakeModuleRepository::make(2, 3, dual);
    d->m_singleWidthDual = true;
    EXPECT_EQ(ModuleRepositoryExtension::usedChannels(*d), (QList<int>{4, 5}));
    EXPECT_TRUE(ModuleRepositoryExtension::unusedChannels(*d).isEmpty());
}
