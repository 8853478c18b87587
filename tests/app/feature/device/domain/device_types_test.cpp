/*
 * Checks the small value types of the device domain by building them from literals and comparing
 * their text, JSON, equality and hash results with fixed expectations. Tables of cases drive the
 * URL text, the refusal of bad model JSON and the host matching, each through one parameterised
 * body; the other tests assert directly. The cases share no mutable state, so they can run in any
 * order. The expected strings are exact, so a change in key order, spacing or number form in the
 * output fails here.
 */
#include "feature/device/domain/device_notification.h"
#include "feature/device/domain/device_port.h"
#include "feature/device/domain/device_url.h"
#include "feature/device/domain/host_identity.h"
#include "feature/device/domain/model_description.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// One row of the URL table. The text in what becomes the test name suffix, so it must be unique
// within the table and hold characters GoogleTest accepts in names, without spaces or dashes.
struct UrlCase {
    const char *what;
    DeviceUrl url;
    const char *text;
};

class DeviceUrlText : public testing::TestWithParam<UrlCase> {};

TEST_P(DeviceUrlText, IsTheWebSocketUrl)
{
    EXPECT_EQ(GetParam().url.url(), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Cases, DeviceUrlText,
                         testing::Values(UrlCase{"host", DeviceUrl("192.168.1.20", 65000), "ws://192.168.1.20:65000/v0"},
                                         UrlCase{"moduleSlot3", DeviceUrl("10.0.0.5", 65003), "ws://10.0.0.5:65003/v0"},
                                         UrlCase{"hostName", DeviceUrl("morvi.local", 80), "ws://morvi.local:80/v0"},
                                         UrlCase{"emptyAddress", DeviceUrl("", 0), "ws://:0/v0"}),
                         [](const auto &info) { return std::string(info.param.what); });

TEST(DeviceUrlEquality, BothFieldsCount)
{
    const DeviceUrl a("10.0.0.1", 65000);
    EXPECT_EQ(a, DeviceUrl("10.0.0.1", 65000));
    EXPECT_NE(a, DeviceUrl("10.0.0.1", 65010));
    EXPECT_NE(a, DeviceUrl("10.0.0.2", 65000));
    // Three values go in and two remain, because the second equals the first. This needs qHash to
    // agree with operator==; the differing port keeps 65010 as a separate entry.
    QSet<DeviceUrl> set{a, DeviceUrl("10.0.0.1", 65000), DeviceUrl("10.0.0.1", 65010)};
    EXPECT_EQ(set.size(), 2);
}

TEST(ModelDescriptionTypes, JsonTextAndEquality)
{
    const ModelDescription d("MORVI", "EQ-1", "1.2.0");
    EXPECT_EQ(JsonUtil::dump(d.toJson()), QStringLiteral(R"({"manufacturer":"MORVI","name":"EQ-1","version":"1.2.0"})"));
    EXPECT_EQ(ModelDescription::fromJson(d.toJson()), d);
    EXPECT_EQ(d.toString(), QStringLiteral("ModelDescription {manufacturer: MORVI, name: EQ-1, version: 1.2.0}"));
    // Each of these three comparisons changes a single field, so dropping any one field from the
    // equality operator makes exactly one of them fail.
    EXPECT_NE(d, ModelDescription("MORVI", "EQ-1", "1.2.1"));
    EXPECT_NE(d, ModelDescription("MORVI", "EQ-2", "1.2.0"));
    EXPECT_NE(d, ModelDescription("Other", "EQ-1", "1.2.0"));
    // Equal values must hash equally. Nothing is asserted about unequal values, since hash
    // collisions are allowed.
    EXPECT_EQ(qHash(d), qHash(ModelDescription("MORVI", "EQ-1", "1.2.0")));
}

// The pair holds the JSON input first, then the member name that the error message must contain.
class ModelDescriptionBadJson : public testing::TestWithParam<std::pair<const char *, const char *>> {};

TEST_P(ModelDescriptionBadJson, IsRefusedNamingTheMember)
{
    // A try block is used because the message has to be inspected, not just the exception type.
    // FAIL() covers the path where parsing succeeds, and an exception of another type escapes the
    // handler and is reported by GoogleTest as a failure.
    try {
        ModelDescription::fromJson(JsonUtil::parse(QByteArray(GetParam().first)));
        FAIL();
    } catch (const JsonFormatError &e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().second), std::string::npos) << e.what();
    }
}

// The rows cover three ways to be invalid: a missing member, a number where a string is needed,
// and an explicit null.
INSTANTIATE_TEST_SUITE_P(Cases, ModelDescriptionBadJson,
                         testing::Values(std::pair{R"({"name":"a","version":"b"})", "manufacturer"},
                                         std::pair{R"({"manufacturer":"m","name":1,"version":"b"})", "name"},
                                         std::pair{R"({"manufacturer":"m","name":"a","version":null})", "version"}));

TEST(PortModeTypes, NumbersTextAndJson)
{
    EXPECT_EQ(PortMode(PortMode::input).mode(), 1);
    EXPECT_EQ(PortMode(PortMode::output).mode(), 2);
    EXPECT_EQ(PortMode::fromMode(1), PortMode::input);
    EXPECT_EQ(PortMode::fromMode(2), PortMode::output);
    // 0 and 3 sit just outside the valid range of 1 to 2, and -1 covers negative input.
    for (int bad : {0, 3, -1})
        EXPECT_THROW(PortMode::fromMode(bad), std::invalid_argument) << bad;
    EXPECT_EQ(PortMode(PortMode::output).toString(), QStringLiteral("PortMode {value: 2}"));
    // A mode serialises as a bare number, not an object, which is why it appears as "mode":2
    // inside a port id.
    EXPECT_EQ(PortMode(PortMode::input).toJson(), Json(1));
}

TEST(PortIdTypes, JsonAndText)
{
    const PortId id(3, PortMode::output);
    EXPECT_EQ(JsonUtil::dump(id.toJson()), QStringLiteral(R"({"index":3,"mode":2})"));
    EXPECT_EQ(id.toString(), QStringLiteral("PortId {index: 3, mode: PortMode {value: 2}}"));
    EXPECT_NE(id, PortId(3, PortMode::input));
}

TEST(DevicePortTypes, DefaultSlotsAndJsonCarriesTheModeAsNumber)
{
    const DevicePort port(PortId(0, PortMode::input), QStringLiteral("Mic 1"), 4097);
    // Leaving out the slot list yields slots 1 to 6, both here and for a default-constructed port.
    EXPECT_EQ(port.compatibleSlots, QList<int>({1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(DevicePort().compatibleSlots, QList<int>({1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(JsonUtil::dump(port.toJson()),
              QStringLiteral(R"({"id":{"index":0,"mode":1},"name":"Mic 1","owner":4097,"compatibleSlots":[1,2,3,4,5,6]})"));

    const DevicePort limited(PortId(1, PortMode::output), QStringLiteral("Out"), 4098, {2, 5});
    EXPECT_EQ(limited.toJson()["compatibleSlots"], Json::parse("[2,5]"));
    // An explicit empty list stays empty and is not replaced by the six default slots, so "no
    // slots" and "not specified" remain distinct.
    EXPECT_EQ(DevicePort(PortId(1, PortMode::output), QStringLiteral("Out"), 4098, {}).compatibleSlots, QList<int>());
}

// The address and serial here are the query passed to matches(), while identity is the stored
// side.
struct MatchCase {
    const char *what;
    HostIdentity identity;
    const char *address;
    const char *serial;
    bool matches;
};

class HostIdentityMatch : public testing::TestWithParam<MatchCase> {};

TEST_P(HostIdentityMatch, MatchesByNonEmptyAddressOrSerial)
{
    const auto &c = GetParam();
    EXPECT_EQ(c.identity.matches(QString::fromUtf8(c.address), QString::fromUtf8(c.serial)), c.matches);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostIdentityMatch,
                         testing::Values(MatchCase{"byAddress", HostIdentity("10.0.0.1", "SN1"), "10.0.0.1", "", true},
                                         MatchCase{"bySerial", HostIdentity("10.0.0.1", "SN1"), "", "SN1", true},
                                         MatchCase{"both", HostIdentity("10.0.0.1", "SN1"), "10.0.0.1", "SN1", true},
                                         MatchCase{"addressWrongSerialRight", HostIdentity("10.0.0.1", "SN1"), "10.0.0.2", "SN1", true},
                                         MatchCase{"neither", HostIdentity("10.0.0.1", "SN1"), "10.0.0.2", "SN2", false},
                                         MatchCase{"emptyQueryFull", HostIdentity("10.0.0.1", "SN1"), "", "", false},
                                         MatchCase{"emptyQueryEmpty", HostIdentity("", ""), "", "", false},
                                         MatchCase{"emptyQueryAddressOnly", HostIdentity("10.0.0.1", ""), "", "", false},
                                         MatchCase{"noAddressStillBySerial", HostIdentity("", "SN1"), "10.0.0.1", "SN1", true},
                                         MatchCase{"noSerialStillByAddress", HostIdentity("10.0.0.1", ""), "10.0.0.1", "SN9", true}),
                         [](const auto &info) { return std::string(info.param.what); });

TEST(HostIdentityEquality, BothFieldsCount)
{
    EXPECT_EQ(HostIdentity("a", "b"), HostIdentity("a", "b"));
    EXPECT_NE(HostIdentity("a", "b"), HostIdentity("a", ""));
}

TEST(DeviceNotificationEquality, TargetAndValue)
{
    EXPECT_EQ(DeviceNotification(4097, 2.0), DeviceNotification(4097, 2.0));
    EXPECT_NE(DeviceNotification(4097, 2.0), DeviceNotification(4098, 2.0));
    EXPECT_NE(DeviceNotification(4097, 2.0), DeviceNotification(4097, 1.0));
    // The value can be text as well as a number, and a target number above the signed 32-bit
    // maximum, here 4008636142, has to come back unchanged.
    EXPECT_EQ(DeviceNotification(0xEEEEEEEEu, QStringLiteral("x")).targetNumber, 0xEEEEEEEEu);
}

}  // namespace
