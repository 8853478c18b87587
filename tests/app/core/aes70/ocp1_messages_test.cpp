/*
 * Pins the byte layout of command, keep-alive, response and notification PDUs. Encoding tests
 * serialize into a BinaryStream and compare hex text; decoding tests feed hand-made bytes to the
 * decoders and check fields, errors and log records. A PDU has a 10-byte head: 0x3B, version (2
 * bytes), size (4), type (1) and count (2), and its size leaves out the 0x3B. A wrong declared
 * size mostly gives a warning and decoding goes on, while bytes that cannot be read throw
 * OcaError. A LogCapture has to exist before the decode whose warnings it checks.
 */
#include "aes70_test_support.h"
#include "byte_decoder.h"

#include "core/aes70/helper/oca_error.h"
#include "core/aes70/oca/data_types/oca_mute_state.h"
#include "core/aes70/oca/data_types/oca_port_id.h"
#include "core/aes70/ocp1/ocp1_command.h"
#include "core/aes70/ocp1/ocp1_notification.h"
#include "core/aes70/ocp1/ocp1_response.h"
#include "core/log/log_capture.h"

#include <gtest/gtest.h>

namespace {

// Returns hex text, not bytes, so a test that needs to measure the PDU has to parse the text back
// first, as SumsCommandSizes does.
QString commandPdu(QList<Ocp1Command> commands)
{
    BinaryStream s;
    Ocp1CommandPdu(std::move(commands)).serialize(s);
    return hexText(s.buffer());
}

TEST(Ocp1CommandPdu, MuteCommandIsExact)
{
    // The constructor order is not the wire order: level 4, handle 5, method 2, count 1,
    // parameters, target 10101. On the wire come size 0x12 (17 fixed bytes plus 1), handle, target
    // 0x2775, level, method, count and the state byte 02. The PDU size is 0x1B = 9 + 18.
    const auto bytes = commandPdu({Ocp1Command(4, 5, 2, 1, QList<Ocp1Parameter>{OcaMuteState(OcaMuteState::unmuted)}, 10101)});
    EXPECT_EQ(bytes, hexText(hex("3B 00 00 00 00 00 1B 01 00 01 00 00 00 12 00 00 00 05 00 00 27 75 00 04 00 02 01 02")));
}

TEST(Ocp1KeepAlivePdu, IsExact)
{
    BinaryStream s;
    Ocp1KeepAlivePdu(5).serialize(s);
    EXPECT_EQ(hexText(s.buffer()), hexText(hex("3B 00 00 00 00 00 0B 04 00 01 00 05")));
}

struct ParamCase {
    // Ends up in the test's name, so googletest accepts only letters, digits and underscores, and
    // no duplicates within one suite.
    const char *name;
    // No list and an empty list are separate cases that must give the same bytes: a zero count and
    // nothing after it.
    std::optional<QList<Ocp1Parameter>> params;
    const char *block;  // parameter block after the count byte
};

class Ocp1ParameterEncoding : public ::testing::TestWithParam<ParamCase> {};

TEST_P(Ocp1ParameterEncoding, EncodesByType)
{
    const int count = GetParam().params ? GetParam().params->size() : 0;
    Ocp1Command c(2, 1, 7, count, GetParam().params, 100);
    BinaryStream s;
    c.serialize(s);
    const QByteArray expected = hex(GetParam().block);
    EXPECT_EQ(c.commandSize(), 17 + expected.size());
    // Byte 16 is the parameter count, after size, handle, target, level and method (4 + 4 + 4 + 2
    // + 2), so the comparison covers the count and the whole parameter block.
    EXPECT_EQ(hexText(s.buffer().mid(16)), hexText(QByteArray(1, char(count)) + expected));
    // The expected size is put together from three zero bytes and one more, which holds as long as
    // a case's command stays below 256 bytes.
    EXPECT_EQ(hexText(s.buffer().left(4)), hexText(hex("00 00 00") + QByteArray(1, char(17 + expected.size()))));
}

// An int goes out as its low byte, so 258 (0x0102) becomes 02 and -1 becomes FF. A string's
// two-byte length counts UTF-8 bytes, not characters: "é" is one character with length 2. A double
// is narrowed to four bytes, so -6.0 becomes C0 C0 00 00. Parameters follow one another with no
// separators or type marks.
INSTANTIATE_TEST_SUITE_P(
    Params, Ocp1ParameterEncoding,
    ::testing::Values(
        ParamCase{"none", std::nullopt, ""}, ParamCase{"empty_list", QList<Ocp1Parameter>{}, ""},
        ParamCase{"bool_true", QList<Ocp1Parameter>{true}, "01"}, ParamCase{"bool_false", QList<Ocp1Parameter>{false}, "00"},
        ParamCase{"int_is_one_byte", QList<Ocp1Parameter>{258}, "02"}, ParamCase{"int_negative", QList<Ocp1Parameter>{-1}, "FF"},
        ParamCase{"string_counted_utf8", QList<Ocp1Parameter>{QStringLiteral("é")}, "00 02 C3 A9"},
        ParamCase{"double_float32", QList<Ocp1Parameter>{-6.0}, "C0 C0 00 00"},
        ParamCase{"serializable", QList<Ocp1Parameter>{OcaPortId(OcaPortMode::input, 2), QStringLiteral("A")}, "01 00 02 00 01 41"},
        ParamCase{"mute_state_float_bool", QList<Ocp1Parameter>{OcaMuteState(OcaMuteState::muted), 1.5, true}, "01 3F C0 00 00 01"},
        ParamCase{"mute_state_then_text", QList<Ocp1Parameter>{OcaMuteState(OcaMuteState::unmuted), QStringLiteral("A")}, "02 00 01 41"}),
    [](const auto &info) { return std::string(info.param.name); });

// Shares its name with the fixture above but does not use it. The parameterised tests are
// registered under Params/Ocp1ParameterEncoding, so googletest sees two separate suites.
TEST(Ocp1ParameterEncoding, UnknownTypeFails)
{
    try {
        // The null pointer is refused by the constructor itself; nothing is serialized here. FAIL
        // returns from the test without throwing, so the catch below cannot swallow it.
        Ocp1Command(2, 1, 7, 1, QList<Ocp1Parameter>{Ocp1Parameter(std::shared_ptr<const OcaSerializable>())}, 100);
        FAIL();
    } catch (const OcaError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Unknown parameter type ")));
    }
}

// The one-parameter form and writing into a reused buffer give the same
// bytes as the list form; a second message replaces the first.
TEST(Ocp1CommandPdu, OneParameterFormAndReusedBufferAreExact)
{
    const QList<Ocp1Command> listed{Ocp1Command(4, 5, 2, 1, QList<Ocp1Parameter>{OcaMuteState(OcaMuteState::unmuted)}, 10101),
                                    Ocp1Command(4, 6, 2, 1, QList<Ocp1Parameter>{OcaPortId(OcaPortMode::output, 3)}, 10102)};
    const Ocp1Command single[] = {Ocp1Command(4, 5, 2, Ocp1Parameter(OcaMuteState(OcaMuteState::unmuted)), 10101),
                                  Ocp1Command(4, 6, 2, Ocp1Parameter(OcaPortId(OcaPortMode::output, 3)), 10102)};
    EXPECT_EQ(single[1].commandSize(), 16 + 1 + 3);
    BinaryStream reused;
    // The first message has one command (28 bytes), the second has both (10 + 18 + 20 = 48).
    // Without clearWritten the first message could still stand in front of the second.
    Ocp1CommandPdu::write(reused, std::span(single, 1));
    reused.clearWritten();
    Ocp1CommandPdu::write(reused, single);
    EXPECT_EQ(hexText(reused.written()), commandPdu(listed));
}

// Commands written by pointer and through the stream mix in one PDU.
TEST(Ocp1CommandPdu, MixedCommandsAreExact)
{
    // The command sizes are 17, 20 and 21 bytes, so the PDU size is 9 + 58 = 67 = 0x43.
    const auto bytes = commandPdu({Ocp1Command(4, 1, 1, 0, std::nullopt, 1),
                                   Ocp1Command(4, 2, 2, 1, QList<Ocp1Parameter>{QStringLiteral("A")}, 2),
                                   Ocp1Command(4, 3, 2, Ocp1Parameter(-6.0), 3)});
    EXPECT_EQ(bytes,
              hexText(hex("3B 00 00 00 00 00 43 01 00 03"
                          " 00 00 00 11 00 00 00 01 00 00 00 01 00 04 00 01 00"
                          " 00 00 00 14 00 00 00 02 00 00 00 02 00 04 00 02 01 00 01 41"
                          " 00 00 00 15 00 00 00 03 00 00 00 03 00 04 00 02 01 C0 C0 00 00")));
}

TEST(Ocp1CommandPdu, SumsCommandSizes)
{
    const auto bytes = hex(commandPdu({Ocp1Command(4, 1, 1, 0, std::nullopt, 1), Ocp1Command(4, 2, 1, 0, std::nullopt, 2)}).toLatin1());
    // Two commands without parameters take 17 bytes each; the size 0x2B is 9 + 34.
    ASSERT_EQ(bytes.size(), 10 + 34);
    EXPECT_EQ(hexText(bytes.left(10)), hexText(hex("3B 00 00 00 00 00 2B 01 00 02")));
}

Ocp1ResponsePDU<int> decodeResponse(const QByteArray &bytes, bool withDecoder = true)
{
    BinaryStream s(bytes);
    return Ocp1ResponsePDU<int>(withDecoder ? &byteDecoder : nullptr, s);
}

TEST(Ocp1ResponsePDU, DecodesResponses)
{
    LogCapture log;
    const auto pdu = decodeResponse(responsePdu({{7, 0, 1, hex("02")}, {8, 5, 0, {}}}));
    EXPECT_EQ(pdu.header.pduType, PduType::ocaRsp);
    EXPECT_EQ(pdu.header.messageCount, 2);
    ASSERT_EQ(pdu.responses.size(), 2);
    EXPECT_EQ(pdu.responses[0].handle, 7u);
    EXPECT_EQ(pdu.responses[0].parameters, 2);
    EXPECT_EQ(pdu.responses[1].status, OcaStatus::badONo);
    EXPECT_EQ(pdu.responses[1].parameters, std::nullopt);
    EXPECT_TRUE(log.records.empty());
}

TEST(Ocp1ResponsePDU, ParameterCountZeroMeansNoParameters)
{
    // The count decides, not the bytes that follow: the 02 after a zero count must not turn up as
    // a value.
    const auto pdu = decodeResponse(responsePdu({{7, 0, 0, hex("02"), 10}}));
    EXPECT_EQ(pdu.responses[0].parameters, std::nullopt);
}

TEST(Ocp1ResponsePDU, ShortDecoderReadStaysAndWarnsOnce)
{
    LogCapture log;
    // The decoder reads one byte of three; the second response must still be found.
    const auto pdu = decodeResponse(responsePdu({{7, 0, 1, hex("02 AA BB")}, {8, 0, 1, hex("04")}}));
    ASSERT_EQ(pdu.responses.size(), 2);
    EXPECT_EQ(pdu.responses[0].parameters, 2);
    EXPECT_EQ(pdu.responses[1].handle, 8u);
    EXPECT_EQ(pdu.responses[1].parameters, 4);
    ASSERT_EQ(log.messages(LogLevel::warning).size(), 1);
    EXPECT_EQ(log.messages(LogLevel::warning).first(),
              QStringLiteral("Error in readResponse Ocp1ResponsePDU: Exception: Malformed response message: "
                             "expected size 13 bytes, read 11 bytes"));
}

TEST(Ocp1ResponsePDU, PduSizeDifferenceIsLoggedAndReturned)
{
    LogCapture log;
    QByteArray bytes = responsePdu({{7, 0, 1, hex("02")}});
    // Byte 6 is the lowest byte of the size field. The PDU is 21 bytes long, so the right size is
    // 20 and this makes it 19.
    bytes[6] = char(bytes[6] - 1);  // PduSize one less than what is there
    const auto pdu = decodeResponse(bytes);
    EXPECT_EQ(pdu.responses.size(), 1);
    ASSERT_EQ(log.messages(LogLevel::warning).size(), 1);
    EXPECT_TRUE(log.messages().first().startsWith(
        QStringLiteral("Error in deserialize Ocp1ResponsePDU: Exception: Malformed response pdu: expected size 19 bytes, read 20 bytes")));
}

TEST(Ocp1ResponsePDU, NoWarningsWithoutLogger)
{
    // Guards the precondition: with a sink still installed, this would only repeat the logged case
    // above.
    ASSERT_FALSE(Log::hasSink());
    QByteArray bytes = responsePdu({{7, 0, 1, hex("02")}});
    bytes[6] = char(bytes[6] - 1);
    EXPECT_EQ(decodeResponse(bytes).responses.size(), 1);
}

struct BadPduCase {
    const char *name;
    QByteArray bytes;
};

class Ocp1ResponseFailure : public ::testing::TestWithParam<BadPduCase> {};

TEST_P(Ocp1ResponseFailure, FailsWholeDecode)
{
    EXPECT_THROW(decodeResponse(GetParam().bytes), OcaError);
}

// Each case breaks one thing. In count_beyond_bytes the size field is right and one whole response
// is present, but the count claims 65535, and the response already read is not returned. In
// declared_end_past_bytes the first response claims 100 bytes in a 30-byte PDU, so there is no
// second start to go to. In decoder_past_end the count promises a value but no byte follows.
INSTANTIATE_TEST_SUITE_P(
    Bad, Ocp1ResponseFailure,
    ::testing::Values(BadPduCase{"status_15", responsePdu({{1, 15, 0, {}}})},
                      BadPduCase{"pdu_type_5", hex("3B 00 00 00 00 00 09 05 00 00")}, BadPduCase{"truncated_header", hex("3B 00 00 00 00")},
                      BadPduCase{"count_beyond_bytes", hex("3B 00 00 00 00 00 13 03 FF FF 00 00 00 0A 00 00 00 01 00 00")},
                      BadPduCase{"declared_end_past_bytes", responsePdu({{1, 0, 0, {}, 100}, {2, 0, 0, {}}})},
                      BadPduCase{"decoder_past_end", responsePdu({{1, 0, 1, {}}})}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Ocp1ResponseHeader, ReadsAlone)
{
    BinaryStream s(hex("3B 00 00 00 00 00 0B 04 00 01 00 05"));
    // deserialize starts after the 0x3B byte, so the caller has to consume it; otherwise each
    // field would be read one byte early.
    s.readUint8();
    const auto h = Ocp1ResponseHeader::deserialize(s);
    EXPECT_EQ(h.protocolVersion, 0);
    EXPECT_EQ(h.pduSize, 11u);
    EXPECT_EQ(h.pduType, PduType::ocaKeepAlive);
    EXPECT_EQ(h.messageCount, 1);
}

struct NtfCase {
    const char *name;
    const char *context;
    const char *value;
    QVariant expected;
};

class Ocp1NotificationValue : public ::testing::TestWithParam<NtfCase> {};

TEST_P(Ocp1NotificationValue, DecodesByContext)
{
    BinaryStream s(notificationPdu({{10101, hex(GetParam().context), 10101, hex(GetParam().value), 1}}));
    LogCapture log;
    const auto pdu = Ocp1NotificationPdu::deserialize(s);
    ASSERT_EQ(pdu.notifications.size(), 1);
    const auto &n = pdu.notifications.first();
    EXPECT_EQ(n.targetONo, 10101u);
    EXPECT_EQ(n.parameters.eventData.event.emitterONo, OcaONo(10101));
    EXPECT_EQ(n.parameters.eventData.data.changeType, OcaPropertyChangeType::currentChanged);
    const QVariant v = n.parameters.eventData.data.propertyValue;
    // The type is compared separately because QVariant's == converts between numeric types: an int
    // 2 equals a uint 2.
    EXPECT_EQ(v.typeId(), GetParam().expected.typeId());
    EXPECT_EQ(v, GetParam().expected);
    EXPECT_TRUE(log.records.empty());
}

// The one-byte context selects how the value bytes are read. Codes 02 and 03 both give an int, and
// the float32 of code 06 gives a double. FF FF FF FE would be -2 if it were read as signed. For a
// boolean, 02 gives false, so being nonzero is not enough.
INSTANTIATE_TEST_SUITE_P(Codes, Ocp1NotificationValue,
                         ::testing::Values(NtfCase{"boolean", "01", "01", QVariant(true)},
                                           NtfCase{"boolean_2_is_false", "01", "02", QVariant(false)},
                                           NtfCase{"uint8", "02", "02", QVariant(2)}, NtfCase{"uint16", "03", "01 02", QVariant(258)},
                                           NtfCase{"string", "04", "00 02 C3 A9", QVariant(QStringLiteral("é"))},
                                           NtfCase{"float64", "05", "3F F8 00 00 00 00 00 00", QVariant(1.5)},
                                           NtfCase{"float32", "06", "BF C0 00 00", QVariant(-1.5)},
                                           NtfCase{"uint32", "07", "FF FF FF FE", QVariant(uint(0xFFFFFFFE))},
                                           NtfCase{"uint32le", "08", "01 02 03 04", QVariant(uint(0x04030201))}),
                         [](const auto &info) { return std::string(info.param.name); });

struct NtfFailCase {
    const char *name;
    QByteArray bytes;
    // Empty means that any OcaError will do; otherwise the whole message has to match.
    const char *message;
};

class Ocp1NotificationFailure : public ::testing::TestWithParam<NtfFailCase> {};

TEST_P(Ocp1NotificationFailure, Fails)
{
    BinaryStream s(GetParam().bytes);
    try {
        Ocp1NotificationPdu::deserialize(s);
        FAIL() << "no error";
    } catch (const OcaError &e) {
        if (*GetParam().message) {
            EXPECT_EQ(e.message(), QString::fromLatin1(GetParam().message));
        }
    }
}

// A context that is not exactly one byte long is reported as code -1, whether it is empty or two
// bytes, even when both bytes would be a known code. value_cut has two of the four bytes a float32
// needs.
INSTANTIATE_TEST_SUITE_P(
    Bad, Ocp1NotificationFailure,
    ::testing::Values(NtfFailCase{"two_byte_context", notificationPdu({{1, hex("06 06"), 1, hex("01"), 1}}),
                                  "Unknown OcaDeserializer code: -1"},
                      NtfFailCase{"empty_context", notificationPdu({{1, hex(""), 1, hex("01"), 1}}), "Unknown OcaDeserializer code: -1"},
                      NtfFailCase{"code_9", notificationPdu({{1, hex("09"), 1, hex("01"), 1}}), "Unknown OcaDeserializer code: 9"},
                      NtfFailCase{"change_type_0", notificationPdu({{1, hex("02"), 1, hex("01"), 0}}), ""},
                      NtfFailCase{"bad_utf8", notificationPdu({{1, hex("04"), 1, hex("00 01 FF"), 1}}), ""},
                      NtfFailCase{"value_cut", notificationPdu({{1, hex("06"), 1, hex("01 02"), 1}}), ""}),
    [](const auto &info) { return std::string(info.param.name); });

// A declared size below the smallest notification (30 bytes) is not a place
// to jump to: the walk goes on from what was read.
TEST(Ocp1NotificationPdu, ADeclaredSizeBelowTheSmallestNotificationIsNotFollowed)
{
    for (const int declared : {28, 29}) {
        LogCapture log;
        QByteArray bytes = notificationPdu({{2, hex("02"), 2, hex("01"), 1}, {3, hex("02"), 3, hex("02"), 1}});
        // Overwrites the lowest byte of the first notification's size. Following 28 or 29 would
        // start the second notification one or two bytes early, inside the first.
        bytes[10 + 3] = char(declared);
        BinaryStream s(bytes);
        const auto pdu = Ocp1NotificationPdu::deserialize(s);
        ASSERT_EQ(pdu.notifications.size(), 2) << declared;
        EXPECT_EQ(pdu.notifications[1].targetONo, 3u) << declared;
        EXPECT_EQ(pdu.notifications[1].parameters.eventData.data.propertyValue, QVariant(2)) << declared;
    }
}

TEST(Ocp1NotificationPdu, WalksToEachDeclaredEnd)
{
    LogCapture log;
    QByteArray bytes = notificationPdu({{2, hex("02"), 2, hex("01"), 1}, {3, hex("02"), 3, hex("02"), 1}});
    // The first notification (30 bytes after the 10-byte PDU head) declares
    // one padding byte more than its fields take.
    const int firstSize = 30;
    bytes.insert(10 + firstSize, char(0x55));
    bytes[10 + 3] = char(firstSize + 1);
    // The PDU size grows along with the inserted byte, so the PDU check stays quiet and the one
    // warning expected below comes from the notification.
    bytes[6] = char(bytes[6] + 1);
    BinaryStream s(bytes);
    const auto pdu = Ocp1NotificationPdu::deserialize(s);
    ASSERT_EQ(pdu.notifications.size(), 2);
    EXPECT_EQ(pdu.notifications[1].targetONo, 3u);
    EXPECT_EQ(pdu.notifications[1].parameters.eventData.data.propertyValue, QVariant(2));
    ASSERT_EQ(log.messages(LogLevel::warning).size(), 1);
    EXPECT_EQ(log.messages().first(),
              QStringLiteral("Error in readNotification Ocp1NotificationPdu: Exception: Malformed notification message: "
                             "expected size 31 bytes, read 30 bytes"));
}

}  // namespace
