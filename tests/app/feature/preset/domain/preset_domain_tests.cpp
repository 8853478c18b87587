#include "feature/preset/domain/preset_module.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace {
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
    m.splitParts << SplitPart(ModuleSplitPart::right, 1, 1, 2);
    m.secondChainedBusNumber = 3;
    EXPECT_EQ(PresetModule::fromJson(m.toJson()), m);
    EXPECT_EQ(PresetModule::fromJson(record(1, "").toJson()), record(1, ""));

    Json minimal = m.toJson();
    for (const char *key : {"id", "stereoPart", "splitParts", "chainedBusNumber", "chainedBusColorValue",
                            "secondChainedBusNumber", "secondChainedBusColorValue"})
        minimal.erase(key);
    const auto read = PresetModule::fromJson(minimal);
    EXPECT_EQ(read.id, -1);
    EXPECT_EQ(read.stereoPart, QString());
    EXPECT_TRUE(read.splitParts.isEmpty());
    EXPECT_EQ(read.secondChainedBusNumber, 0);
}

TEST(PresetRive, ValueForms)
{
    for (const char *text : {R"({"name":"a","value":1,"riveDatumIndex":0})", R"({"name":"a","value":1.5,"riveDatumIndex":0})",
                             R"({"name":"a","value":"1.5","riveDatumIndex":0})"})
        EXPECT_NO_THROW(PresetRive::fromJson(Json::parse(text))) << text;
    EXPECT_THROW(PresetRive::fromJson(Json::parse(R"({"name":"a","value":"x","riveDatumIndex":0})")), JsonFormatError);
}

TEST(PresetModulesWithNull, ResolveReferences)
{
    const QList<std::optional<PresetModule>> known{std::nullopt, record(12, "left"), record(12, "right"), record(7, "")};
    struct Case { const char *json; int id; const char *part; };  // id -1: none
    const Case cases[] = {
        {R"("12-right")", 12, "right"}, {R"("12-")", 12, "left"}, {R"("12")", 12, "left"},
        {R"(" 12 - LEFT ")", 12, "left"}, {R"("7-left")", -1, ""}, {"7", 7, ""}, {"-1", -1, ""},
        {"null", -1, ""}, {R"("x-1")", -1, ""}, {R"("-1")", -1, ""}, {R"("")", -1, ""}, {"99", -1, ""}, {"true", -1, ""},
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
    const auto inline_ = PresetModulesWithNull::resolvePresetModule({}, record(40, "").toJson());
    ASSERT_TRUE(inline_.has_value());
    EXPECT_EQ(inline_->id, 40);
    EXPECT_FALSE(PresetModulesWithNull::resolvePresetModule({}, Json::parse(R"({"name": 3})")).has_value());
}

TEST(PresetRive, ValueMustBeAFiniteNumber)
{
    struct Case {
        const char *value;
        std::optional<double> read;  // none: refused
        const char *error;
    };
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
    const Case cases[] = {
        {"id", Json(4294967308LL)},  // 2^32 + 12 would wrap onto 12
        {"id", Json(-2147483649LL)},
        {"slotNumber", Json(4294967299LL)},
        {"chainedBusNumber", Json(std::numeric_limits<uint64_t>::max())},
        {"secondChainedBusNumber", Json(2147483648LL)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        Json j = base;
        j[c.key] = c.value;
        try {
            PresetModule::fromJson(j);
            ADD_FAILURE() << "read";
        } catch (const JsonFormatError &e) {
            EXPECT_EQ(std::string(e.what()), std::string("member \"") + c.key + "\" is out of range");
        }
    }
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
    EXPECT_EQ(PresetModulesExt::removeDuplicationsFromStereo({a, a, bLeft, bRight, bLeft}),
              (QList<PresetModule>{a, bLeft, bRight}));

    // Another model under the same id is another module.
    auto other = a;
    other.guid = GUID({0}, {9}, {9});
    EXPECT_EQ(PresetModulesExt::removeDuplicationsFromStereo({a, other}), (QList<PresetModule>{a, other}));
    // A kept linked record (empty part) also takes a later half of its id.
    EXPECT_EQ(PresetModulesExt::removeDuplicationsFromStereo({a, record(1, "left")}), QList<PresetModule>{a});
    // The first of the repeats is the one kept, with its own values.
    auto later = bLeft;
    later.slotNumber = 5;
    EXPECT_EQ(PresetModulesExt::removeDuplicationsFromStereo({bLeft, later}).value(0).slotNumber, bLeft.slotNumber);
}
