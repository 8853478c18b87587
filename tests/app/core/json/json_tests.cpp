/*
 * Checks that JSON text survives reading and writing with its key order and number kinds intact,
 * and that the member readers refuse values of the wrong kind. Failures in parsing, in reading a
 * member and in nesting depth all arrive as JsonFormatError. The depth tests build their documents
 * in code, on both sides of kMaxDepth.
 */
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
    // Keys stay in the order of insertion, not sorted, and a whole real keeps its ".0" so that it
    // is read back as a real.
    EXPECT_EQ(dump(j), QStringLiteral(R"({"zeta":1,"alpha":400.0,"mid":0.5,"list":[1,2.0]})"));
}

TEST(JsonReader, RoundTripKeepsIntegersAndRealsApart)
{
    const auto j = parse(QByteArray(R"({"a":400,"b":400.0,"big":4294967295})"));
    EXPECT_TRUE(j["a"].is_number_integer());
    EXPECT_TRUE(j["b"].is_number_float());
    // This is 2^32 - 1, too large for a signed 32-bit integer, so reqInt() must return a wider
    // type.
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
    // No reader converts: 2.0 is not an integer, 2 is not a real, and only reqNumber() is shown
    // taking an integer as a plain number. For an optional member null counts as absent, but a
    // document that is not an object is an error even there.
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
        // Parsed outside the expectations, so that a broken document cannot pass for the refusal a
        // row expects from its reader.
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

// Nesting is counted over arrays and objects outside texts, whatever the
// document holds otherwise.
TEST(JsonReader, RefusesDocumentsNestedDeeperThanTheBound)
{
    // Even levels open an array and odd ones an object, closed in reverse order: three levels give
    // [{"k":[1]}].
    const auto nested = [](int levels, const QByteArray &inner = {}) {
        QByteArray out;
        for (int i = 0; i < levels; ++i)
            out += i % 2 ? "{\"k\":" : "[";
        out += inner.isEmpty() ? QByteArray("1") : inner;
        for (int i = levels - 1; i >= 0; --i)
            out += i % 2 ? "}" : "]";
        return out;
    };
    // Three times the bound, so counting brackets inside a text would refuse a document that is
    // allowed.
    const QByteArray brackets(3 * kMaxDepth, '[');
    // In the last row the escaped backslash leaves the next quote free to end the text, so the two
    // brackets after it count and take the depth to two over the bound.
    const struct {
        const char *what;
        QByteArray doc;
        bool ok;
    } cases[] = {
        {"at the bound", nested(kMaxDepth), true},
        {"one over", nested(kMaxDepth + 1), false},
        {"far over, as a device may send", QByteArray(100000, '[') + QByteArray(100000, ']'), false},
        {"far over and never closed", QByteArray(100000, '['), false},
        {"brackets in a text", nested(kMaxDepth, '"' + brackets + '"'), true},
        {"an escaped quote does not end the text", nested(kMaxDepth, "\"\\\"" + brackets + "\""), true},
        {"an escaped backslash does", nested(kMaxDepth, "\"\\\\\"," + brackets.left(2) + "1]]"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(withinDepth(c.doc), c.ok);
        if (c.ok) {
            EXPECT_NO_THROW(parse(c.doc));
            continue;
        }
        try {
            parse(c.doc);
            ADD_FAILURE() << "taken";
        } catch (const JsonFormatError &e) {
            // The unclosed row expects this message too, so the depth has to be reported ahead of
            // the syntax error.
            EXPECT_EQ(std::string(e.what()), "the document nests deeper than 128 levels");
        }
    }
}
