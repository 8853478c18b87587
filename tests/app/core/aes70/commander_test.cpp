/*
 * Runs commands against a fake device and checks the bytes sent, the decoded result, the
 * exceptions and the log. A single command goes out under the commander's own handle and reports a
 * bad status by throwing. A command for several objects takes one further handle per object, sends
 * a single message, and replaces a failed object's value while listing its status. Handles come
 * from a counter shared by the whole process, so tests set it or compare relative to it.
 */
#include "aes70_test_support.h"
#include "byte_decoder.h"
#include "fake_device.h"

#include "core/aes70/custom/oca_float32_responses.h"
#include "core/aes70/oca/data_types/oca_mute_state.h"
#include "core/aes70/ocp1/commander.h"
#include "core/log/log_capture.h"

#include <gtest/gtest.h>

namespace {

// Constructing a commander already takes a handle, before anything is sent.
TEST(HandleCounter, ConsecutiveEnginesDifferByOneAndWrap)
{
    FakeDevice device;
    Commander<int> a(4, 1, OcaONo(1), device.sendFunction());
    Commander<int> b(4, 1, OcaONo(1), device.sendFunction());
    EXPECT_EQ(b.handle, a.handle + 1);
    // One below the 32-bit maximum: the next handles are 4294967295, then 0 and 1, so zero is not
    // skipped.
    HandleCounter::setCurrent(4294967294u);
    EXPECT_EQ(HandleCounter::next(), 4294967295u);
    EXPECT_EQ(HandleCounter::next(), 0u);
    EXPECT_EQ(HandleCounter::next(), 1u);
}

TEST(Commander, SingleCommandSendsExactPduUnderItsHandle)
{
    FakeDevice device;
    // The counter hands out its current value plus one, so the commander constructed next gets
    // handle 5. The order of these two lines matters.
    HandleCounter::setCurrent(4);
    Commander<int> c(4, 2, OcaONo(10101), device.sendFunction(), {.parameter = QList<Ocp1Parameter>{OcaMuteState(OcaMuteState::unmuted)}});
    ASSERT_EQ(c.handle, 5u);
    const auto r = runTask(c.command());
    ASSERT_EQ(device.sent.size(), 1);
    EXPECT_EQ(device.sent[0].handleId, 5u);
    // The message size 1B is 27: 9 for the header after the sync byte and 18 for the command. The
    // command's 12 is that 18: size 4, handle 4, object 4, method 4, parameter count 1 and
    // parameter 1. Object 10101 appears as 27 75, and unmuted as the last byte, 02.
    EXPECT_EQ(hexText(device.sent[0].data),
              hexText(hex("3B 00 00 00 00 00 1B 01 00 01 00 00 00 12 00 00 00 05 00 00 27 75 00 04 00 02 01 02")));
    EXPECT_EQ(r.data, std::nullopt);
}

// An answer from the device and the value expected from it. The answer's fields are status,
// parameter count and parameter bytes.
struct SingleCase {
    const char *name;
    bool suspend;
    bool decoder;
    FakeDevice::Answer answer;
    std::optional<int> data;
};

class CommanderSingle : public ::testing::TestWithParam<SingleCase> {};

TEST_P(CommanderSingle, ReturnsFirstResponseParameters)
{
    FakeDevice device;
    device.suspend = GetParam().suspend;
    device.answers[7] = GetParam().answer;
    // An empty decoder stands for a command whose answer carries no value of interest; its
    // parameters are then ignored.
    Commander<int> c(2, 8, OcaONo(7), device.sendFunction(), {.deserialize = GetParam().decoder ? byteDecoder : OcaResponseDecoder<int>{}});
    const auto r = runTask(c.command());
    EXPECT_EQ(r.data, GetParam().data);
    // A single command fills data and leaves the list unset.
    EXPECT_EQ(r.dataList, std::nullopt);
}

// The value 9 must arrive whether or not the device suspends. Without parameters the decoder
// yields nothing, not a zero.
INSTANTIATE_TEST_SUITE_P(Single, CommanderSingle,
                         ::testing::Values(SingleCase{"value_at_once", false, true, {0, 1, hex("09")}, 9},
                                           SingleCase{"value_suspended", true, true, {0, 1, hex("09")}, 9},
                                           SingleCase{"no_parameters", false, true, {0, 0, {}}, std::nullopt},
                                           SingleCase{"no_decoder_ignores_parameters", false, false, {0, 1, hex("09")}, std::nullopt}),
                         [](const auto &info) { return std::string(info.param.name); });

// A well-formed answer with status 3 becomes an exception that names the object, the method and
// the status.
TEST(Commander, LockedStatusThrowsErrorStatusAndLogs)
{
    // Must exist before the command runs in order to record what it logs.
    LogCapture log;
    FakeDevice device;
    device.answers[10101] = {3, 0, {}};
    Commander<int> c(4, 2, OcaONo(10101), device.sendFunction(), {.deserialize = byteDecoder});
    try {
        runTask(c.command());
        FAIL() << "no exception";
    } catch (const OcpException &e) {
        EXPECT_EQ(e.category, OcpExceptionCategory::errorStatus);
        EXPECT_EQ(e.status, OcaStatus::locked);
        EXPECT_EQ(e.toString(), QStringLiteral("[AES70 object=10101, method=(4, 2)]: Error in errorStatus: OcaStatus.locked"));
        EXPECT_TRUE(e.toString().endsWith(QStringLiteral("]: Error in errorStatus: OcaStatus.locked")));
    }
    ASSERT_EQ(log.messages(LogLevel::error).size(), 1);
    // The prefix differs from that of the send failures below, so the log shows which step
    // rejected the command.
    EXPECT_EQ(log.messages().first(),
              QStringLiteral("Commander._command Error: [AES70 object=10101, method=(4, 2)]: Error in errorStatus: OcaStatus.locked"));
}

// Prepares the device to fail in one phase and names the category that must be reported.
struct FailureCase {
    const char *name;
    std::function<void(FakeDevice &)> setup;
    bool badParameter;
    OcpExceptionCategory category;
};

class CommanderFailure : public ::testing::TestWithParam<FailureCase> {};

// Whichever phase fails, the exception keeps the underlying error and exactly one line is logged,
// built from the exception's own text.
TEST_P(CommanderFailure, ReportsThePhase)
{
    LogCapture log;
    FakeDevice device;
    GetParam().setup(device);
    // A plain integer that serializes without trouble; the serialize case replaces it with a null
    // object, which can't be written.
    QList<Ocp1Parameter> params{1};
    if (GetParam().badParameter)
        params = {Ocp1Parameter(std::shared_ptr<const OcaSerializable>())};
    Commander<int> c(4, 2, OcaONo(3), device.sendFunction(), {.parameter = params, .deserialize = byteDecoder});
    try {
        runTask(c.command());
        FAIL() << "no exception";
    } catch (const OcpException &e) {
        EXPECT_EQ(e.category, GetParam().category);
        EXPECT_TRUE(e.error);
        ASSERT_EQ(log.messages(LogLevel::error).size(), 1);
        EXPECT_EQ(log.messages().first(), QStringLiteral("Commander._sendCommand Error: ") + e.toString());
        EXPECT_TRUE(e.toString().startsWith(QStringLiteral("[AES70 object=3, method=(4, 2)]: Error in ") + toString(GetParam().category) +
                                            QStringLiteral(": ")));
    }
    // A command that fails while being serialized must not reach the device; in the other cases it
    // has been sent once.
    EXPECT_EQ(device.sent.size(), GetParam().badParameter ? 0 : 1);
}

// The transport failure runs both at once and after a suspension. The deserialize case answers
// with three bytes, which end inside the message header.
INSTANTIATE_TEST_SUITE_P(Phases, CommanderFailure,
                         ::testing::Values(FailureCase{"serialize", [](FakeDevice &) {}, true, OcpExceptionCategory::serializeCommand},
                                           FailureCase{"transport", [](FakeDevice &d) { d.failWith = QStringLiteral("closed"); }, false,
                                                       OcpExceptionCategory::transport},
                                           FailureCase{"transport_suspended",
                                                       [](FakeDevice &d) {
                                                           d.failWith = QStringLiteral("closed");
                                                           d.suspend = true;
                                                       },
                                                       false, OcpExceptionCategory::transport},
                                           FailureCase{"deserialize", [](FakeDevice &d) { d.rawReply = hex("3B 00 00"); }, false,
                                                       OcpExceptionCategory::deserializeResponse}),
                         [](const auto &info) { return std::string(info.param.name); });

// A connection's own transport failure already names its object and phase:
// it comes through as it is, its prefix once in the text and in the log.
TEST(Commander, TransportFailureOfTheConnectionIsNotWrappedTwice)
{
    LogCapture log;
    const OcpSend send = [](QByteArray, quint32) -> QCoro::Task<QByteArray> {
        throw OcpException(OcpExceptionCategory::transport, OcaONo(3), OcaMethodId(4, 2),
                           std::make_exception_ptr(OcaError(OcaErrorKind::general, QStringLiteral("Host: the connection closed"))));
        // Not reached; it makes the lambda a coroutine, so the exception arrives when the send is
        // awaited, as from a real connection.
        co_return QByteArray();
    };
    Commander<int> c(4, 2, OcaONo(3), send, {.parameter = QList<Ocp1Parameter>{1}, .deserialize = byteDecoder});
    // The bracketed prefix appears once. Wrapping the exception again would repeat it inside the
    // text.
    const QString expected = QStringLiteral("[AES70 object=3, method=(4, 2)]: Error in transport: Exception: Host: the connection closed");
    try {
        runTask(c.command());
        FAIL() << "no exception";
    } catch (const OcpException &e) {
        EXPECT_EQ(e.category, OcpExceptionCategory::transport);
        EXPECT_EQ(e.toString(), expected) << e.toString().toStdString();
    }
    ASSERT_EQ(log.messages(LogLevel::error).size(), 1);
    EXPECT_EQ(log.messages().first(), QStringLiteral("Commander._sendCommand Error: ") + expected);
}

// The message is well formed but counts zero responses. This surfaces as a plain OcaError, not an
// OcpException, and leaves no error in the log.
TEST(Commander, ResponseMessageWithoutResponseFailsNoElementUnlogged)
{
    LogCapture log;
    FakeDevice device;
    device.rawReply = responsePdu({});
    Commander<int> c(4, 2, OcaONo(3), device.sendFunction(), {.deserialize = byteDecoder});
    try {
        runTask(c.command());
        FAIL();
    } catch (const OcaError &e) {
        EXPECT_EQ(e.kind(), OcaErrorKind::noElement);
    }
    EXPECT_TRUE(log.messages(LogLevel::error).isEmpty());
}

TEST(Commander, MultiObjectTakesAHandlePerObjectAndSendsOnePdu)
{
    FakeDevice device;
    Commander<int> c(4, 1, OcaONo(1), device.sendFunction(),
                     {.deserialize = byteDecoder, .objectNumbers = QList<OcaONo>{OcaONo(1), OcaONo(2), OcaONo(3)}});
    // Read before the command runs, since the handles for the objects are taken from the counter
    // only then.
    const quint32 own = c.handle;
    const auto r = runTask(c.command());
    EXPECT_EQ(HandleCounter::current(), own + 3);
    ASSERT_EQ(device.sent.size(), 1);
    const auto commands = decodeCommandPdu(device.sent[0].data);
    ASSERT_EQ(commands.size(), 3);
    // The message is sent under the handle of its first command; the commander's own handle does
    // not appear in it. With own handle 5 the commands carry 6, 7 and 8.
    EXPECT_EQ(device.sent[0].handleId, own + 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(commands[i].handle, own + 1 + i);
        EXPECT_EQ(commands[i].target, quint32(i + 1));
        EXPECT_EQ(commands[i].parameterCount, 0);
    }
    ASSERT_TRUE(r.dataList);
    EXPECT_EQ(r.dataList->count, 3);
}

// One bad object must not spoil the others. The bytes 0A and 0C decode to 10 and 12, and status 5
// on object 2 puts the fall-back 99 in its place, so positions still match the object numbers.
TEST(Commander, MultiObjectFailureBecomesFallBackAndIsReported)
{
    LogCapture log;
    FakeDevice device;
    device.answers[1] = {0, 1, hex("0A")};
    device.answers[2] = {5, 0, {}};
    device.answers[3] = {0, 1, hex("0C")};
    Commander<int> c(4, 1, OcaONo(1), device.sendFunction(),
                     {.deserialize = byteDecoder, .fallBackValue = 99, .objectNumbers = QList<OcaONo>{OcaONo(1), OcaONo(2), OcaONo(3)}});
    const auto r = runTask(c.command());
    ASSERT_TRUE(r.dataList);
    EXPECT_EQ(r.dataList->items, (QList<int>{10, 99, 12}));
    EXPECT_EQ(r.failedObjects, (QList<OcaObjectStatus>{{OcaONo(2), OcaStatus::badONo}}));
    EXPECT_FALSE(r.allSucceeded());
    // Unlike a single command, a failed object is reported in the result and not logged as an
    // error.
    EXPECT_TRUE(log.messages(LogLevel::error).isEmpty());
}

TEST(Commander, MultiObjectWithoutDecoderStillReportsFailures)
{
    FakeDevice device;
    device.answers[2] = {3, 0, {}};
    // The outer list holds one entry per parameter and the inner list one value per object. The
    // single parameter here is unmuted for object 1 and muted for object 2, so each command
    // carries one parameter.
    Commander<int> c(4, 2, OcaONo(1), device.sendFunction(),
                     {.objectNumbers = QList<OcaONo>{OcaONo(1), OcaONo(2)},
                      .parameters = QList<QList<Ocp1Parameter>>{{OcaMuteState(OcaMuteState::unmuted), OcaMuteState(OcaMuteState::muted)}}});
    const auto r = runTask(c.command());
    // Without a decoder there are no values to list, but the failed statuses are still collected.
    EXPECT_EQ(r.dataList, std::nullopt);
    EXPECT_EQ(r.data, std::nullopt);
    EXPECT_EQ(r.failedObjects, (QList<OcaObjectStatus>{{OcaONo(2), OcaStatus::locked}}));
    const auto commands = device.lastCommands();
    ASSERT_EQ(commands.size(), 2);
    EXPECT_EQ(commands[0].parameters, hex("02"));
    EXPECT_EQ(commands[1].parameters, hex("01"));
    EXPECT_EQ(commands[1].parameterCount, 1);
}

TEST(Commander, MultiObjectMissingResponseFailsNoElement)
{
    FakeDevice device;
    Commander<int> c(4, 1, OcaONo(1), device.sendFunction(),
                     {.deserialize = byteDecoder, .objectNumbers = QList<OcaONo>{OcaONo(1), OcaONo(2)}});
    // Built after the commander, so current() + 1 is the handle its first object will take. The
    // second object's response is missing, which fails the whole call instead of using a
    // fall-back.
    device.rawReply = responsePdu({{HandleCounter::current() + 1, 0, 1, hex("01")}});
    EXPECT_THROW(runTask(c.command()), OcaError);
}

TEST(Commander, DefaultFallBacksByType)
{
    EXPECT_EQ(defaultFallBack<bool>(), false);
    EXPECT_EQ(defaultFallBack<int>(), 0);
    EXPECT_EQ(defaultFallBack<double>(), 0.0);
    EXPECT_EQ(defaultFallBack<QString>(), QString());
    // A type without a built-in default gives no value, so a caller has to supply its own
    // fall-back.
    EXPECT_EQ(defaultFallBack<OcaMuteState>(), std::nullopt);
}

// The parameter count decides how much is read. With three, the value is the first float, 1.0, and
// the other two are consumed as well, leaving the trailing EE unread. With one, reading stops
// after four bytes although more follow.
TEST(Float32Responses, ReadingOfThreeParametersReadsTwelveBytes)
{
    BinaryStream s(hex("3F 80 00 00 00 00 00 00 42 C8 00 00 EE"));
    EXPECT_EQ(OcaFloat32SensorGetReadingResponse::deserialize(s, 3).value, 1.0);
    EXPECT_EQ(s.readIndex, 12);
    BinaryStream one(hex("3F 80 00 00 00 00 00 00"));
    EXPECT_EQ(OcaFloat32ActuatorGetSettingResponse::deserialize(one, 1).value, 1.0);
    EXPECT_EQ(one.readIndex, 4);
    EXPECT_EQ(OcaFloat32ActuatorGetSettingResponse::fallback().value, 0.0);
}

// The type in the text follows the data held and not the template argument: an empty response for
// int prints Null.
TEST(CustomResponse, TextForm)
{
    CustomResponse<bool> r;
    r.data = true;
    EXPECT_EQ(r.toString(), QStringLiteral("CustomResponse<bool> {data: true, dataList: null}"));
    CustomResponse<int> none;
    EXPECT_EQ(none.toString(), QStringLiteral("CustomResponse<Null> {data: null, dataList: null}"));
}

}  // namespace
