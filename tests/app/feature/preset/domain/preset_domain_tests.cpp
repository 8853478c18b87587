#include "feature/preset/domain/preset_module.h"

#include <gtest/gtest.h>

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
