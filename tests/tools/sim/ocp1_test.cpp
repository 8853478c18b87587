/*
 * Checks the simulator's OCP.1 codec against fixed hex vectors, by round trips, and with malformed
 * input. Commands, responses and notifications are encoded to bytes and decoded back, and the
 * decoder reports failure through its ok flag and an error text. Values travel as plain bytes
 * whose format depends on a code, so encodeValue and decodeValue must be given the same one.
 */
#include "sim/ocp1.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace morvi::sim;

namespace {

// A whole PDU of 28 bytes. Its size field says 27 (1B), since the sync byte is not counted. The
// command's own size is 18 (12): 17 fixed bytes and one parameter byte.
const char *kMuteUnmute = "3B 00 00 00 00 00 1B 01 00 01 00 00 00 12 00 00 00 05 00 00 27 75 00 04 00 02 01 02";
const char *kKeepAlive5 = "3B 00 00 00 00 00 0B 04 00 01 00 05";

TEST(Ocp1, EncodesTheMuteCommandVector)
{
    const Command c{5, 10101, {4, 2}, 1, QByteArray(1, char(2))};
    EXPECT_EQ(toHex(encodeCommandPdu({c})), QString::fromLatin1(kMuteUnmute));
}

TEST(Ocp1, DecodesTheMuteCommandVector)
{
    const auto d = decodePdu(fromHex(QString::fromLatin1(kMuteUnmute)));
    ASSERT_TRUE(d.ok) << d.error.toStdString();
    EXPECT_EQ(d.pdu.type, quint8(PduType::CmdRrq));
    EXPECT_EQ(d.pdu.pduSize, 27u);
    ASSERT_EQ(d.pdu.commands.size(), 1);
    const Command &c = d.pdu.commands[0];
    EXPECT_EQ(c.handle, 5u);
    EXPECT_EQ(c.target, 10101u);
    EXPECT_EQ(c.method, (MethodId{4, 2}));
    EXPECT_EQ(c.paramCount, 1);
    EXPECT_EQ(c.params, QByteArray(1, char(2)));
}

TEST(Ocp1, KeepAliveBothWays)
{
    EXPECT_EQ(toHex(encodeKeepAlive(5)), QString::fromLatin1(kKeepAlive5));
    const auto d = decodePdu(fromHex(QString::fromLatin1(kKeepAlive5)));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.pdu.type, quint8(PduType::KeepAlive));
    EXPECT_EQ(d.pdu.heartBeat, 5);
}

TEST(Ocp1, SmallEncodings)
{
    // The length prefix counts UTF-8 bytes and not characters: "é" is one character but gives 2.
    EXPECT_EQ(toHex(Writer().string(QStringLiteral("é")).data()), QStringLiteral("00 02 C3 A9"));
    EXPECT_EQ(toHex(Writer().blob(QByteArray(1, '\0')).data()), QStringLiteral("00 01 00"));
    // The smallest command: 4 bytes each for size, handle and target, 2 + 2 for the method, and 1
    // for the parameter count.
    EXPECT_EQ(encodeCommand(Command{1, 1, {3, 3}, 0, {}}).size(), 17);
    EXPECT_EQ(toHex(Writer().f32(1.0).data()), QStringLiteral("3F 80 00 00"));
    EXPECT_EQ(toHex(Writer().u32le(0x01020304).data()), QStringLiteral("04 03 02 01"));
}

TEST(Ocp1, ResponsesRoundTripInOrder)
{
    // Only the first response carries a parameter, so the decoder must step over entries of
    // different lengths, 11 and then 10 bytes, to stay aligned.
    const QList<Response> rs{{7, 0, 1, QByteArray(1, char(2))}, {8, quint8(Status::BadONo), 0, {}}, {9, quint8(Status::BadMethod), 0, {}}};
    const QByteArray bytes = encodeResponsePdu(rs);
    const auto d = decodePdu(bytes);
    ASSERT_TRUE(d.ok) << d.error.toStdString();
    ASSERT_EQ(d.pdu.responses.size(), 3);
    EXPECT_EQ(d.pdu.responses[0].handle, 7u);
    EXPECT_EQ(d.pdu.responses[1].status, quint8(Status::BadONo));
    EXPECT_EQ(d.pdu.responses[2].status, quint8(Status::BadMethod));
    EXPECT_EQ(d.pdu.pduSize, quint32(bytes.size() - 1));
}

TEST(Ocp1, NotificationRoundTripFollowsTheContext)
{
    struct Case {
        quint8 code;
        Value v;
        // The encoded length: text "SN-1" takes 6 bytes, a 2-byte prefix and 4 characters, while
        // code 5 takes 8 and code 6 takes 4.
        int valueBytes;
    };
    const QList<Case> cases{{1, Value::ofNumber(1), 1},    {2, Value::ofNumber(2), 1},   {4, Value::ofText(QStringLiteral("SN-1")), 6},
                            {5, Value::ofNumber(0.52), 8}, {6, Value::ofNumber(0.5), 4}, {8, Value::ofNumber(0x01020304), 4}};
    for (const auto &c : cases) {
        Notification n;
        n.target = 10101;
        n.method = {4, 1};
        // The subscriber's context byte comes back in the notification and doubles as the code for
        // the value's format.
        n.context = QByteArray(1, char(c.code));
        n.emitter = 10101;
        n.propertyId = {4, 1};
        n.value = encodeValue(c.code, c.v);
        ASSERT_EQ(n.value.size(), c.valueBytes) << int(c.code);
        const auto d = decodePdu(encodeNotificationPdu({n}));
        ASSERT_TRUE(d.ok) << int(c.code) << d.error.toStdString();
        ASSERT_EQ(d.pdu.notifications.size(), 1);
        const auto back = decodeValue(c.code, d.pdu.notifications[0].value);
        ASSERT_TRUE(back.has_value());
        if (c.v.isText)
            EXPECT_EQ(back->text, c.v.text);
        else
            EXPECT_EQ(back->number, c.v.number) << int(c.code);
    }
    // Little-endian packed meter value.
    EXPECT_EQ(toHex(encodeValue(8, Value::ofNumber(0x01020304))), QStringLiteral("04 03 02 01"));
}

// Each case starts from a valid PDU and breaks one thing, apart from the empty input, so a failure
// points to one check. Every rejection must also give an error text.
TEST(Ocp1, RejectsMalformedPdus)
{
    const QByteArray good = fromHex(QString::fromLatin1(kMuteUnmute));
    struct Case {
        const char *what;
        QByteArray bytes;
    };
    QByteArray wrongSize = good;
    wrongSize[6] = char(0x1C);  // PduSize one too large
    QByteArray smallCommand = good;
    // One less than the 17 fixed bytes, so no command could have this size.
    smallCommand[13] = char(0x10);  // CommandSize 16
    QByteArray unknownType = good;
    unknownType[7] = char(7);
    QByteArray twoCommandsClaimed = good;
    // The count promises two commands, but the bytes end after the first.
    twoCommandsClaimed[9] = char(2);
    QByteArray badStatus = encodeResponsePdu({{1, 0, 0, {}}});
    // Offset 18 is the status: 10 header bytes, then 4 for the size and 4 for the handle.
    badStatus[18] = char(15);
    const QList<Case> cases{{"empty", {}},
                            {"header cut", good.left(6)},
                            {"last byte cut", good.left(good.size() - 1)},
                            {"no sync", QByteArray(1, '\0') + good.mid(1)},
                            {"pdu size", wrongSize},
                            {"command size", smallCommand},
                            {"unknown type", unknownType},
                            {"message count", twoCommandsClaimed},
                            {"status byte", badStatus},
                            {"trailing byte", good + QByteArray(1, '\0')}};
    for (const auto &c : cases) {
        const auto d = decodePdu(c.bytes);
        EXPECT_FALSE(d.ok) << c.what;
        EXPECT_FALSE(d.error.isEmpty()) << c.what;
    }
}

TEST(Ocp1, ReaderNeverReadsPastTheEnd)
{
    const QByteArray three = fromHex(QStringLiteral("01 02 03"));
    Reader r(three);
    // Three bytes cannot fill a u32: the result is 0, and only ok() tells this apart from a real
    // zero.
    EXPECT_EQ(r.u32(), 0u);
    EXPECT_FALSE(r.ok());
    // The prefix announces 5 bytes, but only one follows.
    Reader s(fromHex(QStringLiteral("00 05 41")));
    EXPECT_FALSE(s.string().has_value());
    Reader bad(fromHex(QStringLiteral("00 01 FF")));
    EXPECT_FALSE(bad.string().has_value());  // not UTF-8
}

TEST(Ocp1, FloatEncodingKeepsNonFiniteValues)
{
    const auto nan = decodeValue(6, encodeValue(6, Value::ofNumber(std::nan(""))));
    ASSERT_TRUE(nan);
    // NaN never equals itself, so an equality check would fail even on a correct round trip.
    EXPECT_TRUE(std::isnan(nan->number));
    const auto inf = decodeValue(5, encodeValue(5, Value::ofNumber(INFINITY)));
    ASSERT_TRUE(inf);
    EXPECT_TRUE(std::isinf(inf->number));
}

}  // namespace
