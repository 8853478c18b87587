#include "core/json/json.h"

#include <gtest/gtest.h>

#include <functional>

using namespace JsonUtil;

TEST(JsonWriter, KeepsKeyOrderAndWritesRealsWithFraction)
{
    Json j;
    j["zeta"] = 1;
    j["alpha"] = 400.0;
    j["mid"] = 0.5;
    j["list"] = Json::array({1, 2.0});
    EXPECT_EQ(dump(j), QStringLiteral(R"({"zeta":1,"alpha":400.0,"mid":0.5,"list":[1,2.0]})"));
}

TEST(JsonReader, RoundTripKeepsIntegersAndRealsApart)
{
    const auto j = parse(QByteArray(R"({"a":400,"b":400.0,"big":4294967295})"));
    EXPECT_TRUE(j["a"].is_number_integer());
    EXPECT_TRUE(j["b"].is_number_float());
    EXPECT_EQ(reqInt(j, "big"), 4294967295LL);
    EXPECT_EQ(dump(j), QStringLiteral(R"({"a":400,"b":400.0,"big":4294967295})"));
}

struct StrictCase {
    const char *doc;
    std::function<void(const Json &)> read;
    bool ok;
};

TEST(JsonReader, StrictMemberReaders)
{
    const StrictCase cases[] = {
        {R"({"n":2})", [](const Json &j) { reqInt(j, "n"); }, true},
        {R"({"n":2.0})", [](const Json &j) { reqInt(j, "n"); }, false},
        {R"({"n":"2"})", [](const Json &j) { reqInt(j, "n"); }, false},
        {R"({"n":2})", [](const Json &j) { reqNumber(j, "n"); }, true},
        {R"({"n":2})", [](const Json &j) { reqReal(j, "n"); }, false},
        {R"({"n":2.5})", [](const Json &j) { reqReal(j, "n"); }, true},
        {R"({"s":1})", [](const Json &j) { reqString(j, "s"); }, false},
        {R"({})", [](const Json &j) { reqString(j, "s"); }, false},
        {R"({"s":null})", [](const Json &j) { EXPECT_FALSE(optString(j, "s")); }, true},
        {R"({"b":1})", [](const Json &j) { reqBool(j, "b"); }, false},
        {R"([1])", [](const Json &j) { optInt(j, "n"); }, false},
    };
    for (const auto &c : cases) {
        const auto j = parse(QByteArray(c.doc));
        if (c.ok)
            EXPECT_NO_THROW(c.read(j)) << c.doc;
        else
            EXPECT_THROW(c.read(j), JsonFormatError) << c.doc;
    }
}

TEST(JsonReader, ErrorNamesTheMemberAndBadTextFails)
{
    try {
        reqInt(parse(QByteArray(R"({"objectNumber":"x"})")), "objectNumber");
        FAIL();
    } catch (const JsonFormatError &e) {
        EXPECT_NE(std::string(e.what()).find("objectNumber"), std::string::npos);
    }
    EXPECT_THROW(parse(QByteArray("{\"a\":")), JsonFormatError);
}
