/*
 * Checks the preset's records and files against the JSON they are read from and written to. The
 * first part covers single records: round trips, defaults, number forms, ranges, references by id
 * and part, lookup by slot and removal of duplicates. The second part builds one valid preset
 * file, alters it as a tree or as text, and holds the one-pass reader, the tree read and
 * fromFileBytes to the same answer. Refused values are expected as JsonFormatError, often with the
 * exact message, while an unresolved reference or a reader that hands over gives an empty
 * optional.
 */
#include "feature/preset/domain/module_preset.h"
#include "feature/preset/domain/module_preset_reader.h"
#include "feature/preset/domain/preset_module.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>

namespace {
// Records share one GUID and name and differ by id, part and slot. The serial number comes from
// the id, so two halves of id 12 both carry "S12", as halves of one module.
PresetModule record(int id, const char *part, int slot = 1)
{
    PresetModule m;
    m.id = id;
    m.guid = GUID({0}, {1}, {2});
    m.name = QStringLiteral("Comp");
    m.slotNumber = slot;
    m.serialNumber = QStringLiteral("S%1").arg(id);
    m.stereoPart = QString::fromLatin1(part);
    return m;
}
}  // namespace

TEST(PresetModule, RoundTripAndDefaults)
{
    auto m = record(12, "left");
    m.presetRives << PresetRive{QStringLiteral("gain"), 1.5, 1};
    // These members get values of their own so that a member lost on the way through JSON makes
    // the comparison fail.
    m.splitParts << SplitPart(ModuleSplitPart::right, 1, 1, 2);
    m.secondChainedBusNumber = 3;
    EXPECT_EQ(PresetModule::fromJson(m.toJson()), m);
    EXPECT_EQ(PresetModule::fromJson(record(1, "").toJson()), record(1, ""));

    // Starts from the filled record and drops the optional keys, so a default that comes back
    // can't be a leftover: the second bus number was 3 and must read as 0. A missing id reads as
    // -1, the value the reference tests treat as no module.
    Json minimal = m.toJson();
    for (const char *key : {"id", "stereoPart", "splitParts", "chainedBusNumber", "chainedBusColorValue", "secondChainedBusNumber",
                            "secondChainedBusColorValue"})
        minimal.erase(key);
    const auto read = PresetModule::fromJson(minimal);
    EXPECT_EQ(read.id, -1);
    EXPECT_EQ(read.stereoPart, QString());
    EXPECT_TRUE(read.splitParts.isEmpty());
    EXPECT_EQ(read.secondChainedBusNumber, 0);
}

TEST(PresetRive, ValueForms)
{
    // An integer, a real and a text that holds a number are all accepted for the same member.
    for (const char *text : {R"({"name":"a","value":1,"riveDatumIndex":0})", R"({"name":"a","value":1.5,"riveDatumIndex":0})",
                             R"({"name":"a","value":"1.5","riveDatumIndex":0})"})
        EXPECT_NO_THROW(PresetRive::fromJson(Json::parse(text))) << text;
    EXPECT_THROW(PresetRive::fromJson(Json::parse(R"({"name":"a","value":"x","riveDatumIndex":0})")), JsonFormatError);
}

TEST(PresetModulesWithNull, ResolveReferences)
{
    // The empty entry comes first so that the search has to step over it. Id 12 exists as two
    // halves and id 7 as one record with an empty part.
    const QList<std::optional<PresetModule>> known{std::nullopt, record(12, "left"), record(12, "right"), record(7, "")};
    struct Case {
        const char *json;
        int id;
        const char *part;
    };  // id -1: none
    // A text is an id with an optional part after a dash; spaces and letter case don't matter, so
    // " 12 - LEFT " finds the left half. "7-left" finds nothing, since record 7 has no part and a
    // named part must match. A plain number works as well, and -1, in either form, names no
    // module.
    const Case cases[] = {
        {R"("12-right")", 12, "right"},
        {R"("12-")", 12, "left"},
        {R"("12")", 12, "left"},
        {R"(" 12 - LEFT ")", 12, "left"},
        {R"("7-left")", -1, ""},
        {"7", 7, ""},
        {"-1", -1, ""},
        {"null", -1, ""},
        {R"("x-1")", -1, ""},
        {R"("-1")", -1, ""},
        {R"("")", -1, ""},
        {"99", -1, ""},
        {"true", -1, ""},
    };
    for (const auto &c : cases) {
        const auto r = PresetModulesWithNull::resolvePresetModule(known, Json::parse(c.json));
        if (c.id == -1) {
            EXPECT_FALSE(r.has_value()) << c.json;
        } else {
            ASSERT_TRUE(r.has_value()) << c.json;
            EXPECT_EQ(r->id, c.id) << c.json;
            EXPECT_EQ(r->stereoPart, QString::fromLatin1(c.part)) << c.json;
        }
    }
    // An object is read as the record itself, which is why an empty list is enough here.
    const auto inline_ = PresetModulesWithNull::resolvePresetModule({}, record(40, "").toJson());
    ASSERT_TRUE(inline_.has_value());
    EXPECT_EQ(inline_->id, 40);
    // An object that can't be read as a record gives an empty result; the error does not reach the
    // caller.
    EXPECT_FALSE(PresetModulesWithNull::resolvePresetModule({}, Json::parse(R"({"name": 3})")).has_value());
}

TEST(PresetRive, ValueMustBeAFiniteNumber)
{
    struct Case {
        const char *value;
        std::optional<double> read;  // none: refused
        const char *error;
    };
    // The two messages separate a text that is no number at all from one that converts to a number
    // but not a finite one: "abc" is the first kind, "nan" and "-inf" the second. Spaces around a
    // number are accepted, so " -2 " reads as -2.
    const Case cases[] = {
        {"1", 1.0, ""},
        {"1.5", 1.5, ""},
        {R"("1.5")", 1.5, ""},
        {R"(" -2 ")", -2.0, ""},
        {R"("abc")", std::nullopt, "member \"value\" is not a number"},
        {R"("")", std::nullopt, "member \"value\" is not a number"},
        {"true", std::nullopt, "member \"value\" is not a number"},
        {R"("nan")", std::nullopt, "member \"value\" is not a finite number"},
        {R"("NaN")", std::nullopt, "member \"value\" is not a finite number"},
        {R"("inf")", std::nullopt, "member \"value\" is not a finite number"},
        {R"("-inf")", std::nullopt, "member \"value\" is not a finite number"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        const Json j = Json::parse(std::string(R"({"name":"a","value":)") + c.value + R"(,"riveDatumIndex":0})");
        if (c.read) {
            EXPECT_EQ(PresetRive::fromJson(j).value, *c.read);
        } else {
            // Caught by hand because the message is checked and not just the type. ADD_FAILURE
            // marks the test as failed when no exception comes, without ending the loop.
            try {
                PresetRive::fromJson(j);
                ADD_FAILURE() << "read";
            } catch (const JsonFormatError &e) {
                EXPECT_STREQ(e.what(), c.error);
            }
        }
    }
}

// A number that does not fit its field fails the read instead of wrapping
// onto another value.
TEST(PresetModule, IntegersOutOfRangeFailTheRead)
{
    const Json base = record(12, "left").toJson();
    struct Case {
        const char *key;
        Json value;
    };
    // Each value lies outside a 32-bit int. Cut to 32 bits, 4294967299 would become slot 3 and the
    // largest uint64 would become -1, both plausible values that would hide the loss. -2147483649
    // and 2147483648 are the first integers past either end.
    const Case cases[] = {
        {"id", Json(4294967308LL)},  // 2^32 + 12 would wrap onto 12
        {"id", Json(-2147483649LL)},
        {"slotNumber", Json(4294967299LL)},
        {"chainedBusNumber", Json(std::numeric_limits<uint64_t>::max())},
        {"secondChainedBusNumber", Json(2147483648LL)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        // A fresh copy for each row, so only one member is out of range and the message must name
        // that one.
        Json j = base;
        j[c.key] = c.value;
        try {
            PresetModule::fromJson(j);
            ADD_FAILURE() << "read";
        } catch (const JsonFormatError &e) {
            EXPECT_EQ(std::string(e.what()), std::string("member \"") + c.key + "\" is out of range");
        }
    }
    // 2^32 cut to 32 bits is 0, which would point at the first board.
    Json rive = Json::parse(R"({"name":"a","value":1,"riveDatumIndex":4294967296})");
    EXPECT_THROW(PresetRive::fromJson(rive), JsonFormatError);
    // The widest values that fit still read.
    Json edge = base;
    edge["id"] = std::numeric_limits<int>::max();
    edge["slotNumber"] = std::numeric_limits<int>::min();
    EXPECT_EQ(PresetModule::fromJson(edge).id, std::numeric_limits<int>::max());
    EXPECT_EQ(PresetModule::fromJson(edge).slotNumber, std::numeric_limits<int>::min());
    // An integer reference that no id can hold names nothing.
    const QList<std::optional<PresetModule>> known{record(12, "")};
    EXPECT_FALSE(PresetModulesWithNull::resolvePresetModule(known, Json(4294967308LL)).has_value());
    EXPECT_FALSE(PresetModulesWithNull::resolvePresetModule(known, Json::parse(R"("4294967308-")")).has_value());
}

TEST(PresetModulesWithNull, GetPresetModuleBySlotNumber)
{
    // Builds a record with an empty part, so the lookup can go only by slot and the stereo flag.
    auto at = [](int id, int slot, bool stereo) {
        auto m = record(id, "", slot);
        m.isStereo = stereo;
        return std::optional<PresetModule>(m);
    };
    struct Case {
        const char *what;
        QList<std::optional<PresetModule>> records;
        int expectedId;  // -1: none
    };
    // All rows ask for slot 3. A stereo module in slot 2 also covers slot 3, but one in slot 1
    // reaches only slot 2. In the first row both candidates fit, and the one that sits in slot 3
    // itself wins although it comes later in the list.
    const Case cases[] = {
        {"the exact slot wins over a stereo module before it", {std::nullopt, at(1, 2, true), at(2, 3, false)}, 2},
        {"a stereo module in the slot before covers it", {at(1, 2, true), std::nullopt}, 1},
        {"a mono module in the slot before does not", {at(1, 2, false)}, -1},
        {"a stereo module two slots before does not", {at(1, 1, true)}, -1},
        {"an empty list", {}, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = PresetModulesWithNull::getPresetModuleBySlotNumber(c.records, 3);
        EXPECT_EQ(r ? r->id : -1, c.expectedId);
    }
}

TEST(PresetModulesExt, RemoveDuplicationsFromStereo)
{
    const auto a = record(1, "");
    const auto bLeft = record(2, "left");
    const auto bRight = record(2, "right");
    // The second a and the second left half are dropped; the right half stays because its part
    // differs. The order of first appearance is kept.
    EXPECT_EQ(PresetModulesExt::removeDuplicationsFromStereo({a, a, bLeft, bRight, bLeft}), (QList<PresetModule>{a, bLeft, bRight}));

    // Another model under the same id is another module.
    auto other = a;
    other.guid = GUID({0}, {9}, {9});
    EXPECT_EQ(PresetModulesExt::removeDuplicationsFromStereo({a, other}), (QList<PresetModule>{a, other}));
    // A kept linked record (empty part) also takes a later half of its id.
    EXPECT_EQ(PresetModulesExt::removeDuplicationsFromStereo({a, record(1, "left")}), QList<PresetModule>{a});
    // The first of the repeats is the one kept, with its own values.
    auto later = bLeft;
    later.slotNumber = 5;
    // The slot tells the two repeats apart, 1 for the first and 5 for the later. value(0) returns
    // a default record for an empty list where at() would assert.
    EXPECT_EQ(PresetModulesExt::removeDuplicationsFromStereo({bLeft, later}).value(0).slotNumber, bLeft.slotNumber);
}

namespace {
// A preset file with two boards, an asset and every member of a control.
Json presetFileJson()
{
    // Optional and required members both get values, so that each edit in the reader table has
    // something to remove, replace or retype.
    ModulePreset p;
    p.fileName = QStringLiteral("Warm Vocal");
    p.moduleDescription = ModelDescription(QStringLiteral("Maker"), QStringLiteral("Channel"), QStringLiteral("1.0"));
    p.guid = GUID({0}, {0, 1, 2}, {0, 0, 0, 3});
    for (int b = 0; b < 2; ++b) {
        RiveDatum d;
        d.riveWidth = 400.0;
        d.riveHeight = 250.0;
        d.riveArtboard = QStringLiteral("Board%1").arg(b);
        d.moduleInfo = QStringLiteral("info");
        d.label = QStringLiteral("Label");
        d.index = b;
        RiveControlInformation asset;
        asset.name = QStringLiteral("gain");
        asset.methodId = QStringLiteral("4.2");
        asset.objectNumber = 100;
        asset.minValue = 0;
        asset.fixedValue = 1.5;
        d.assets << asset;
        for (int c = 0; c < 3; ++c) {
            RiveControl control;
            // The middle control is a switch and the others are knobs, so an unedited file already
            // covers two control types.
            control.controlType = c == 1 ? ControlType::switchControl : ControlType::knob;
            control.minValue = -10;
            control.maxValue = 10;
            control.fixedValue = 2.5;
            control.methodId = QStringLiteral("4.2");
            control.objectNumber = 100 + c;
            control.name = QStringLiteral("knob%1").arg(c);
            control.minMaxWidth = {10.0, 20.0};
            control.minMaxHeight = {30.0, 40.0};
            control.coordinate = {1.5, 2.5};
            // Values and ranges are distinct, so members swapped by a reader would show. The last
            // control is "knob2" with object number 102 and value 2.5.
            control.value = 0.5 + c;
            d.riveControls << control;
        }
        p.controlData << d;
    }
    return p.toJson();
}

// The written bytes are compared besides the members because == on doubles takes 0.0 and -0.0 as
// equal, while the text shows the sign.
bool samePreset(const ModulePreset &a, const ModulePreset &b)
{
    return a.fileName == b.fileName && a.moduleDescription == b.moduleDescription && a.guid == b.guid && a.controlData == b.controlData &&
        a.filePath == b.filePath && a.toFileBytes() == b.toFileBytes();
}
}  // namespace

// The one-pass reader must take exactly the files the tree read takes, and
// give the same preset; where it is unsure it hands over (nullopt), never
// guesses. Each case changes the file as a tree or as text.
TEST(ModulePresetReader, TakesWhatTheTreeReadTakesAndGivesTheSamePreset)
{
    // Arrays this many levels deep.
    const auto nested = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    using Edit = std::function<void(Json &)>;
    // The last control of the second board, so an edit is met only after much of the file was read
    // well. The explicit reference return type matters: without it the lambda would return a copy
    // and the edits would be lost.
    auto control = [](Json &j) -> Json & { return j["controlData"][1]["riveControls"][2]; };
    auto board = [](Json &j) -> Json & { return j["controlData"][0]; };
    struct Case {
        const char *what;
        Edit edit;
        // An empty first text means no replacement. Text edits are for what a tree can't hold,
        // such as a repeated member, bad bytes or 1e400.
        std::pair<std::string, std::string> text;  // replaced in the written file
        // Fast without valid is not allowed. Valid without fast is: a file with a repeated member
        // is left to the tree read, which takes it.
        bool fast;  // the one-pass reader gives the preset
        bool valid;  // the tree read gives it
    };
    // Holds a list, nested objects, a null, a text and a negative real, so a reader has to skip a
    // value of any shape to get past it.
    const Json extra = Json::parse(R"({"a":[1,{"b":null,"c":"d"}],"e":-2.5})");
    // The file name is stored as JSON text inside a JSON string. A plain Warm Vocal is therefore
    // refused, since it doesn't parse once taken out, and 12 is refused because it parses to a
    // number and not to a text. Spaces around the inner text are allowed.
    const Case cases[] = {
        {"as written", {}, {}, true, true},
        {"members in another order",
         [](Json &j) {
             // Copied first because the next line empties j; adding the members back one by one
             // gives the new order.
             const Json c = j;
             j = Json::object();
             for (const char *k : {"guid", "moduleDescription", "controlData", "fileName"})
                 j[k] = c[k];
         },
         {},
         true,
         true},
        {"unknown members anywhere",
         [&](Json &j) {
             j["x"] = extra;
             board(j)["x"] = extra;
             control(j)["x"] = extra;
             control(j)["subscribed"] = true;
         },
         {},
         true,
         true},
        {"no boards", [](Json &j) { j["controlData"] = Json::array(); }, {}, true, true},
        {"a name with escapes", [](Json &j) { j["fileName"] = Json(Json("Über \"Lead\" \\ take").dump()); }, {}, true, true},
        {"a name with spaces around its encoding", [](Json &j) { j["fileName"] = " \"x\" "; }, {}, true, true},
        {"a name encoded once", [](Json &j) { j["fileName"] = "Warm Vocal"; }, {}, false, false},
        {"a name encoded as a number", [](Json &j) { j["fileName"] = "12"; }, {}, false, false},
        {"a name that is no text", [](Json &j) { j["fileName"] = 3; }, {}, false, false},
        {"no name", [](Json &j) { j.erase("fileName"); }, {}, false, false},
        {"no guid", [](Json &j) { j.erase("guid"); }, {}, false, false},
        {"a guid as a list", [](Json &j) { j["guid"] = Json::array(); }, {}, false, false},
        {"a null model description", [](Json &j) { j["moduleDescription"] = nullptr; }, {}, false, false},
        {"a model version as a number", [](Json &j) { j["moduleDescription"]["version"] = 1; }, {}, false, false},
        {"null boards", [](Json &j) { j["controlData"] = nullptr; }, {}, false, false},
        {"a board that is a number", [](Json &j) { j["controlData"][0] = 1; }, {}, false, false},
        {"a board that is a list", [](Json &j) { j["controlData"][0] = Json::array(); }, {}, false, false},
        {"a top level list", [](Json &j) { j = Json::array({j}); }, {}, false, false},
        {"board: null and missing optional members",
         [&](Json &j) {
             // Null and missing count the same for these board members and take the default. That
             // doesn't hold at the top level, where null boards or a null model description are
             // refused.
             for (const char *k : {"riveWidth", "riveArtboard", "assets", "initiallyLoaded", "riveControls", "index"})
                 board(j)[k] = nullptr;
             board(j).erase("label");
             board(j).erase("riveHeight");
         },
         {},
         true,
         true},
        {"board: a width as an integer", [&](Json &j) { board(j)["riveWidth"] = 400; }, {}, false, false},
        {"board: an artboard as a number", [&](Json &j) { board(j)["riveArtboard"] = 3; }, {}, false, false},
        {"board: loaded as a number", [&](Json &j) { board(j)["initiallyLoaded"] = 0; }, {}, false, false},
        {"board: loaded", [&](Json &j) { board(j)["initiallyLoaded"] = true; }, {}, true, true},
        {"board: an index as a real", [&](Json &j) { board(j)["index"] = 1.5; }, {}, false, false},
        {"board: a negative index", [&](Json &j) { board(j)["index"] = -4; }, {}, true, true},
        {"board: assets as an object", [&](Json &j) { board(j)["assets"] = Json::object(); }, {}, false, false},
        {"board: an asset that is a number", [&](Json &j) { board(j)["assets"] = Json::array({1}); }, {}, false, false},
        {"board: an asset with numbers as texts",
         [&](Json &j) {
             // Assets are looser than controls: a text for a number passes here, while a control
             // with its object number as a text is refused.
             board(j)["assets"][0]["minValue"] = "3";
             board(j)["assets"][0]["objectNumber"] = Json::array({4, 5});
         },
         {},
         true,
         true},
        {"board: an asset without a type", [&](Json &j) { board(j)["assets"][0].erase("type"); }, {}, false, false},
        {"board: controls as an object", [&](Json &j) { board(j)["riveControls"] = Json::object(); }, {}, false, false},
        {"board: a control that is a list", [&](Json &j) { board(j)["riveControls"][0] = Json::array(); }, {}, false, false},
        {"control: null and missing values",
         [&](Json &j) {
             // A control's value may be null or missing, but an integer or a text in its place is
             // refused.
             control(j)["value"] = nullptr;
             control(j).erase("alertPoint");
         },
         {},
         true,
         true},
        {"control: a value as an integer", [&](Json &j) { control(j)["value"] = 1; }, {}, false, false},
        {"control: a value as a text", [&](Json &j) { control(j)["value"] = "nan"; }, {}, false, false},
        {"control: a value with an exponent", [&](Json &j) { control(j)["value"] = 1e300; }, {}, true, true},
        {"control: a value too large for a double", [&](Json &j) { control(j)["value"] = 7.0; }, {"7.0", "1e400"}, false, false},
        {"control: a fixed value as an integer", [&](Json &j) { control(j)["fixedValue"] = 2; }, {}, false, false},
        {"control: a null fixed value", [&](Json &j) { control(j)["fixedValue"] = nullptr; }, {}, false, false},
        {"control: a minimum as a real", [&](Json &j) { control(j)["minValue"] = 0.0; }, {}, false, false},
        {"control: a minimum wider than an int", [&](Json &j) { control(j)["minValue"] = 4294967296LL; }, {}, true, true},
        {"control: a maximum wider than int64",
         [&](Json &j) { control(j)["maxValue"] = std::numeric_limits<uint64_t>::max(); },
         {},
         false,
         false},
        {"control: a null maximum", [&](Json &j) { control(j)["maxValue"] = nullptr; }, {}, false, false},
        {"control: no method", [&](Json &j) { control(j).erase("methodId"); }, {}, false, false},
        {"control: a name as a number", [&](Json &j) { control(j)["name"] = 5; }, {}, false, false},
        {"control: an unknown type", [&](Json &j) { control(j)["controlType"] = "dial"; }, {}, false, false},
        {"control: the other spelling of a switch", [&](Json &j) { control(j)["controlType"] = "switchControl"; }, {}, true, true},
        {"control: an object number pair",
         [&](Json &j) {
             // An object number may be a single integer, a pair or an object with a side; the
             // reader must take each form as the tree read does.
             control(j)["objectNumber"] = Json::array({7, 8});
         },
         {},
         true,
         true},
        {"control: an object number object", [&](Json &j) { control(j)["objectNumber"] = Json::parse(R"({"right":8})"); }, {}, true, true},
        {"control: an object number as a text", [&](Json &j) { control(j)["objectNumber"] = "100"; }, {}, false, false},
        {"control: a null object number", [&](Json &j) { control(j)["objectNumber"] = nullptr; }, {}, false, false},
        {"control: no object number", [&](Json &j) { control(j).erase("objectNumber"); }, {}, false, false},
        {"control: a list holding an integer",
         [&](Json &j) {
             // Reals must be written as reals: the 2 beside 1.5 makes the list invalid, just as a
             // board width of 400 without a fraction is refused.
             control(j)["coordinate"] = Json::array({1.5, 2});
         },
         {},
         false,
         false},
        {"control: a null list", [&](Json &j) { control(j)["minMaxWidth"] = nullptr; }, {}, false, false},
        {"control: lists that differ only in the sign of zero",
         [&](Json &j) {
             // 0.0 == -0.0 holds, so a pool that shared lists by plain equality would give one
             // control the other's list. The byte comparison in samePreset would then show the
             // changed sign.
             board(j)["riveControls"][0]["coordinate"] = Json::array({0.0, 2.5});
             control(j)["coordinate"] = Json::array({-0.0, 2.5});
         },
         {},
         true,
         true},
        {"control: an empty list", [&](Json &j) { control(j)["minMaxHeight"] = Json::array(); }, {}, true, true},
        {"control: a list as an object", [&](Json &j) { control(j)["coordinate"] = Json::object(); }, {}, false, false},
        {"a repeated control member", {}, {R"("name":"knob2")", R"("name":"x","name":"knob2")"}, false, true},
        {"a repeated board member", {}, {R"("label":"Label")", R"("label":3,"label":"Label")"}, false, true},
        {"a repeated top member", {}, {R"("guid":{)", R"("guid":1,"guid":{)"}, false, true},
        {"a byte order mark", {}, {R"({"fileName")", "\xEF\xBB\xBF{\"fileName\""}, true, true},
        {"text after the object", {}, {R"(]}})", R"(]}}x)"}, false, false},
        {"bad UTF-8 in a text", {}, {"Maker", "Ma\xff\xfeker"}, false, false},
        {"half a file", {}, {R"("moduleDescription")", R"("moduleDes)"}, false, false},
        {"an unknown member nested to the bound", {}, {R"("guid":{)", "\"x\":" + nested(JsonUtil::kMaxDepth - 1) + R"(,"guid":{)"}, true, true},
        {"an unknown member nested deeper", {}, {R"("guid":{)", "\"x\":" + nested(JsonUtil::kMaxDepth) + R"(,"guid":{)"}, false, false},
        {"an unknown member nested as deep as a device may send", {}, {R"("guid":{)", "\"x\":" + nested(100000) + R"(,"guid":{)"}, false, false},
    };
    // One pool over all cases, as over one folder of many shapes.
    ModulePresetReader::Pool pool;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each row, so edits don't add up.
        Json j = presetFileJson();
        if (c.edit)
            c.edit(j);
        QByteArray bytes = JsonUtil::dumpUtf8(j);
        if (!c.text.first.empty()) {
            // Without this check, a pattern that no longer matches the written file would leave it
            // unedited and the row would test nothing.
            ASSERT_TRUE(bytes.contains(c.text.first.c_str()));
            // Replaces every occurrence, so the edits of "knob2" and of the label reach both
            // boards.
            bytes.replace(c.text.first.c_str(), c.text.second.c_str());
        }
        // The tree read sets the standard. Whatever std::exception it throws counts as a refusal
        // and leaves this empty.
        std::optional<ModulePreset> tree;
        try {
            tree = ModulePreset::fromJson(JsonUtil::parse(bytes));
        } catch (const std::exception &) {
        }
        const auto fast = ModulePresetReader::read(bytes);
        // Reading with the pool must neither change the result nor whether there is one.
        const auto pooled = ModulePresetReader::read(bytes, &pool);
        ASSERT_EQ(pooled.has_value(), fast.has_value());
        if (pooled)
            EXPECT_TRUE(samePreset(*pooled, *fast));
        EXPECT_EQ(tree.has_value(), c.valid);
        EXPECT_EQ(fast.has_value(), c.fast);
        if (fast) {
            // Must hold before the next line reads *tree. A fast result where the tree read
            // refuses is the worst outcome, as the file would then be accepted or not depending on
            // the path taken.
            ASSERT_TRUE(tree.has_value()) << "the one-pass reader took a file the tree read refuses";
            EXPECT_TRUE(samePreset(*fast, *tree)) << fast->toJson().dump() << "\n" << tree->toJson().dump();
        }
        // Whichever way it is read, the file gives the tree read's result.
        std::optional<ModulePreset> read;
        try {
            // The entry point has to hide which reader did the work, so a file that the one-pass
            // reader hands over still gives the tree read's preset or its refusal.
            read = ModulePreset::fromFileBytes(bytes);
        } catch (const std::exception &) {
        }
        ASSERT_EQ(read.has_value(), tree.has_value());
        if (read)
            EXPECT_TRUE(samePreset(*read, *tree));
    }
}

TEST(ModulePresetReader, ADocumentNestedTooDeepIsNamedAsSuch)
{
    QByteArray bytes = JsonUtil::dumpUtf8(presetFileJson());
    // 100000 levels is far past the bound of 128. The read has to stop by counting, since a parser
    // that recursed through them all could run out of stack before it reported anything.
    bytes.replace(R"("guid":{)", "\"x\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + R"(,"guid":{)");
    try {
        ModulePreset::fromFileBytes(bytes);
        ADD_FAILURE() << "read";
    } catch (const JsonFormatError &e) {
        // The exact text is checked so that the depth is named as the cause and not some general
        // syntax error.
        EXPECT_STREQ(e.what(), "the document nests deeper than 128 levels");
    }
}

TEST(ModulePresetReader, BadUtf8IsNamedAsSuch)
{
    QByteArray bytes = JsonUtil::dumpUtf8(presetFileJson());
    // The bytes ff and fe occur nowhere in valid UTF-8. The k after them is no hex digit, so the
    // escape ends where intended; a letter from a to f there would be taken into it.
    bytes.replace("Maker", "Ma\xff\xfeker");
    try {
        ModulePreset::fromFileBytes(bytes);
        ADD_FAILURE() << "read";
    } catch (const JsonFormatError &e) {
        // A file that is refused by both readers must still tell the user why, here the encoding
        // and not the JSON syntax.
        EXPECT_STREQ(e.what(), "the text is not UTF-8");
    }
}
