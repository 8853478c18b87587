/*
 * Checks which panel descriptions the schema validator accepts and how it reports the ones it
 * refuses. The helpers build a small valid document, a test alters or erases one member of it, and
 * the verdict is compared with the expected one. Since the rest of the document stays valid, a
 * changed verdict can be put down to that one member. Each helper returns a fresh document by
 * value, so no case sees the changes of another.
 */
#include "core/services/schema/schema_service.h"

#include <gtest/gtest.h>

namespace {
Json control()
{
    return Json{{"name", "gain"}, {"type", "knob"}, {"objectNumber", 1001}, {"methodId", "4m2"}, {"minValue", 0.0}, {"maxValue", 1.0}};
}

// The width is a real and the height an integer, so the accepted document covers both number
// forms. The control is wrapped in a one-element array, which is why the tests reach it as
// assets[0] of data[0].
Json document(const Json &c = control())
{
    return Json{
        {"version", "1.0.0"},
        {"data", Json::array({Json{{"riveArtboard", "main"}, {"riveWidth", 400.0}, {"riveHeight", 300}, {"assets", Json::array({c})}}})}};
}

// Indexing by member name replaces a member that exists and adds one that does not. The "extra"
// case relies on the second: the base control has no such member.
Json withControl(const char *member, Json value)
{
    Json c = control();
    c[member] = std::move(value);
    return document(c);
}

Json withVersion(Json value)
{
    Json d = document();
    d["version"] = std::move(value);
    return d;
}
}  // namespace

TEST(SchemaService, SchemaTextNamesDraft4AndTitle)
{
    const Json schema = JsonUtil::parse(QByteArray(SchemaService::schemaText()));
    EXPECT_EQ(schema["$schema"], "http://json-schema.org/draft-04/schema#");
    EXPECT_EQ(schema["title"], "Morvi Control Panel");
}

TEST(SchemaService, Cases)
{
    struct Case {
        const char *what;
        Json doc;
        bool valid;
    };
    // The version pattern may match anywhere in the text: "11.0.0" passes because "1.0.0" starts
    // at its second character. An objectNumber is one integer or a list of one or two. The u
    // suffix keeps 2^32 - 1 an unsigned value, as it does not fit a 32-bit int.
    const std::vector<Case> cases{
        {"a good description", document(), true},
        {"version 1.0.0", withVersion("1.0.0"), true},
        {"version 2.0.0", withVersion("2.0.0"), false},
        {"version 11.0.0 (contains 1.0.0)", withVersion("11.0.0"), true},
        {"version 1x0y0 (dots match any character)", withVersion("1x0y0"), true},
        {"version as a number", withVersion(1.0), false},
        {"type switchControl (contains switch)", withControl("type", "switchControl"), true},
        {"type switch", withControl("type", "switch"), true},
        {"type slider", withControl("type", "slider"), false},
        {"type vuMeter", withControl("type", "vuMeter"), false},
        {"type Knob (case-sensitive)", withControl("type", "Knob"), false},
        {"objectNumber [1001, 1002]", withControl("objectNumber", Json::array({1001, 1002})), true},
        {"objectNumber [1001]", withControl("objectNumber", Json::array({1001})), true},
        {"objectNumber [1001, 1002, 1003]", withControl("objectNumber", Json::array({1001, 1002, 1003})), false},
        {"objectNumber []", withControl("objectNumber", Json::array()), false},
        {"objectNumber 1001.5", withControl("objectNumber", 1001.5), false},
        {"objectNumber \"1001\"", withControl("objectNumber", "1001"), false},
        {"objectNumber 2^32 - 1", withControl("objectNumber", 4294967295u), true},
        {"objectNumber [2^32 - 1, 2^32 - 2]", withControl("objectNumber", Json::array({4294967295u, 4294967294u})), true},
        {"methodId 4m2", withControl("methodId", "4m2"), true},
        {"methodId 4.2", withControl("methodId", "4.2"), false},
        {"minValue as text", withControl("minValue", "0"), false},
        {"unknown members are allowed", withControl("extra", Json::array({1, "x"})), true},
    };
    SchemaService service;
    for (const auto &c : cases) {
        const auto results = service.validate(c.doc);
        EXPECT_EQ(results.isValid, c.valid) << c.what;
        // The error list must be empty exactly when the document is valid, so a refusal that gives
        // no reason fails here as well.
        EXPECT_EQ(results.errors.empty(), c.valid) << c.what;
        EXPECT_TRUE(results.warnings.empty());
    }
}

TEST(SchemaService, RequiredMembers)
{
    struct Case {
        const char *what;
        Json doc;
    };
    // Each variant starts from a new document, so just one member is missing at a time.
    Json noVersion = document();
    noVersion.erase("version");
    Json noData = document();
    noData.erase("data");
    Json noAssets = document();
    noAssets["data"][0].erase("assets");
    Json noWidth = document();
    noWidth["data"][0].erase("riveWidth");
    Json noName = document();
    noName["data"][0]["assets"][0].erase("name");
    Json noObjectNumber = document();
    noObjectNumber["data"][0]["assets"][0].erase("objectNumber");
    Json noMethod = document();
    noMethod["data"][0]["assets"][0].erase("methodId");
    // The last row is no missing member but a bare array where the top-level object belongs.
    for (const auto &c : std::vector<Case>{{"version", noVersion},
                                           {"data", noData},
                                           {"assets", noAssets},
                                           {"riveWidth", noWidth},
                                           {"name", noName},
                                           {"objectNumber", noObjectNumber},
                                           {"a list", Json::array()}}) {
        const auto results = SchemaService().validate(c.doc);
        EXPECT_FALSE(results.isValid) << "missing " << c.what;
        EXPECT_FALSE(results.errors.empty());
    }
    // Optional does not mean unchecked: the table above expects "4.2" to be refused when the
    // member is present.
    EXPECT_TRUE(SchemaService().validate(noMethod).isValid) << "methodId is optional";
}

TEST(SchemaService, ErrorsNameTheirPlace)
{
    const auto results = SchemaService().validate(withControl("methodId", "4.2"));
    // This has to stop the test, because front() below must not be called on an empty list.
    ASSERT_FALSE(results.errors.empty());
    // One error that names the member is enough; the number and order of the errors are left open.
    bool named = false;
    for (const auto &e : results.errors)
        named = named || e.message.contains(QStringLiteral("methodId"));
    EXPECT_TRUE(named) << results.errors.front().message.toStdString();
}
