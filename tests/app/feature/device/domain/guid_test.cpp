/*
 * Pins down the behaviour of GUID that other code can depend on: its text key, equality with the
 * matching hash, and its JSON form. Tables of cases feed one parameterized test each for the key,
 * for equality and for refused JSON, while single tests cover the JSON round trip and empty lists.
 * The key and equality are tested apart because two different GUIDs can share a key.
 */
#include "feature/device/domain/guid.h"

#include <gtest/gtest.h>

namespace {

struct KeyCase {
    const char *what;
    GUID guid;
    const char *key;
};

class GuidKey : public testing::TestWithParam<KeyCase> {};

TEST_P(GuidKey, TextKeyHasTheExactForm)
{
    EXPECT_EQ(GetParam().guid.string(), QString::fromUtf8(GetParam().key));
}

// The reserved numbers come first with no brackets or separators, then the two other lists in
// brackets with a comma and a space between elements. An empty reserved list therefore adds
// nothing, while the other two still leave their brackets.
INSTANTIATE_TEST_SUITE_P(
    Cases, GuidKey,
    testing::Values(KeyCase{"typical", GUID({0}, {0, 0, 1}, {0, 0, 0, 1}), "0[0, 0, 1][0, 0, 0, 1]"},
                    KeyCase{"twentyTwoChars", GUID({0}, {0, 1, 2}, {0, 0, 0, 3}), "0[0, 1, 2][0, 0, 0, 3]"},
                    KeyCase{"emptyReserved", GUID({}, {1, 2, 3}, {4}), "[1, 2, 3][4]"},
                    KeyCase{"twoReservedRunTogether", GUID({1, 2}, {3}, {4}), "12[3][4]"}, KeyCase{"allEmpty", GUID({}, {}, {}), "[][]"},
                    KeyCase{"multiDigit", GUID({255}, {10, 200, 3}, {0, 0, 17, 254}), "255[10, 200, 3][0, 0, 17, 254]"},
                    KeyCase{"negativeKeepsSign", GUID({-1}, {0}, {0}), "-1[0][0]"}),
    [](const auto &info) { return std::string(info.param.what); });

TEST(GuidKey, TypicalKeyIs22Characters)
{
    // One character for the reserved 0, nine for [0, 1, 2] and twelve for [0, 0, 0, 3].
    EXPECT_EQ(GUID({0}, {0, 1, 2}, {0, 0, 0, 3}).string().size(), 22);
}

struct EqualCase {
    const char *what;
    GUID a;
    GUID b;
    bool equal;
};

class GuidEquality : public testing::TestWithParam<EqualCase> {};

TEST_P(GuidEquality, ComparesListsElementByElement)
{
    const auto &c = GetParam();
    EXPECT_EQ(c.a == c.b, c.equal);
    EXPECT_EQ(c.b == c.a, c.equal);
    // Equal values must hash alike or a QHash lookup would miss them. Unequal values may share a
    // hash, so nothing is asked of them.
    if (c.equal) {
        EXPECT_EQ(qHash(c.a), qHash(c.b));
    }
}

// In lengthDiffers the extra element is a 0, which a comparison stopping at the shorter list would
// overlook. In the last case both sides print as 12[3][4].
INSTANTIATE_TEST_SUITE_P(
    Cases, GuidEquality,
    testing::Values(EqualCase{"same", GUID({0}, {0, 0, 1}, {0, 0, 0, 1}), GUID({0}, {0, 0, 1}, {0, 0, 0, 1}), true},
                    EqualCase{"reservedDiffers", GUID({0}, {0, 0, 1}, {0, 0, 0, 1}), GUID({1}, {0, 0, 1}, {0, 0, 0, 1}), false},
                    EqualCase{"mfrDiffers", GUID({0}, {0, 0, 1}, {0, 0, 0, 1}), GUID({0}, {0, 0, 2}, {0, 0, 0, 1}), false},
                    EqualCase{"modelDiffers", GUID({0}, {0, 0, 1}, {0, 0, 0, 1}), GUID({0}, {0, 0, 1}, {0, 0, 0, 2}), false},
                    EqualCase{"lengthDiffers", GUID({0}, {0, 0, 1}, {0, 0, 0}), GUID({0}, {0, 0, 1}, {0, 0, 0, 0}), false},
                    // Same text key, different lists: keys are not identities.
                    EqualCase{"sameKeyOtherSplit", GUID({1, 2}, {3}, {4}), GUID({12}, {3}, {4}), false}),
    [](const auto &info) { return std::string(info.param.what); });

TEST(GuidJson, RoundTripsWithTheThreeKeysInOrder)
{
    const GUID guid({0}, {1, 2, 3}, {0, 0, 0, 4});
    const Json json = guid.toJson();
    // Comparing the dumped text, not the parsed object, is what fixes the order of the members.
    EXPECT_EQ(JsonUtil::dump(json), QStringLiteral(R"({"reserved":[0],"mfrCode":[1,2,3],"modelCode":[0,0,0,4]})"));
    EXPECT_EQ(GUID::fromJson(json), guid);
}

struct BadJsonCase {
    const char *what;
    const char *text;
    const char *member;
};

class GuidBadJson : public testing::TestWithParam<BadJsonCase> {};

TEST_P(GuidBadJson, IsRefusedNamingTheMember)
{
    // Parsed outside the try block, so a text that is not JSON at all cannot pass for a refusal by
    // fromJson.
    const Json json = JsonUtil::parse(QByteArray(GetParam().text));
    try {
        GUID::fromJson(json);
        FAIL() << "accepted " << GetParam().text;
    } catch (const JsonFormatError &e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().member), std::string::npos) << e.what();
    }
}

// A whole number written as 1.0 is refused too, since an element has to be an integer in the text.
// 4294967296 is 2 to the 32nd: cut down to 32 bits it would turn into an ordinary 0, so the range
// has to be checked before narrowing.
INSTANTIATE_TEST_SUITE_P(Cases, GuidBadJson,
                         testing::Values(BadJsonCase{"missingReserved", R"({"mfrCode":[1],"modelCode":[2]})", "reserved"},
                                         BadJsonCase{"missingModel", R"({"reserved":[0],"mfrCode":[1]})", "modelCode"},
                                         BadJsonCase{"nullMfr", R"({"reserved":[0],"mfrCode":null,"modelCode":[2]})", "mfrCode"},
                                         BadJsonCase{"notAList", R"({"reserved":0,"mfrCode":[1],"modelCode":[2]})", "reserved"},
                                         BadJsonCase{"realElement", R"({"reserved":[0],"mfrCode":[1.0],"modelCode":[2]})", "mfrCode"},
                                         BadJsonCase{"textElement", R"({"reserved":[0],"mfrCode":[1],"modelCode":["2"]})", "modelCode"},
                                         BadJsonCase{"hugeElement", R"({"reserved":[4294967296],"mfrCode":[1],"modelCode":[2]})",
                                                     "reserved"}),
                         [](const auto &info) { return std::string(info.param.what); });

// An empty list is a value of its own, unlike a missing or null member, which is refused.
TEST(GuidJson, EmptyListsAreKept)
{
    const GUID guid = GUID::fromJson(JsonUtil::parse(QByteArray(R"({"reserved":[],"mfrCode":[],"modelCode":[]})")));
    EXPECT_EQ(guid, GUID({}, {}, {}));
}

}  // namespace
