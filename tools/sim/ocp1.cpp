/*
 * Encodes and decodes OCP.1 messages as bytes. Writer appends big-endian fields and Reader takes
 * them back, remembering the first failure so that a decoder can read several fields and check
 * once. The encode functions build each message with its size in front, join the messages into a
 * body and put a PDU header before it. decodePdu() goes the other way: it checks the header,
 * decodes as many messages as the header announces and demands that no byte is left over.
 */
#include "sim/ocp1.h"

#include <QStringDecoder>

#include <bit>
#include <cmath>

namespace morvi::sim {

Writer &Writer::u8(quint32 v)
{
    // Keeps the low eight bits only, so the wider writers can pass a shifted value without masking
    // it.
    m_data.append(char(v & 0xFF));
    return *this;
}
Writer &Writer::u16(quint32 v)
{
    // High byte first: 0x1234 is written as 12 34. u32() and f64() build on this order.
    return u8(v >> 8).u8(v);
}
Writer &Writer::u32(quint32 v)
{
    return u16(v >> 16).u16(v);
}
Writer &Writer::u32le(quint32 v)
{
    // Low byte first, for the one value code that uses this order: 0x12345678 becomes 78 56 34 12.
    return u8(v).u8(v >> 8).u8(v >> 16).u8(v >> 24);
}
Writer &Writer::f32(double v)
{
    // Narrows to single precision first, then writes the bit pattern as an integer, so the byte
    // order does not depend on the machine.
    return u32(std::bit_cast<quint32>(static_cast<float>(v)));
}
Writer &Writer::f64(double v)
{
    const auto bits = std::bit_cast<quint64>(v);
    return u32(quint32(bits >> 32)).u32(quint32(bits));
}
Writer &Writer::string(const QString &s)
{
    const QByteArray utf8 = s.toUtf8();
    // The prefix counts UTF-8 bytes, not characters: "é" is one character with a count of 2. It
    // has 16 bits, so the text must stay within 65535 bytes.
    u16(quint32(utf8.size()));
    m_data.append(utf8);
    return *this;
}
Writer &Writer::blob(const QByteArray &b)
{
    u16(quint32(b.size()));
    m_data.append(b);
    return *this;
}
Writer &Writer::bytes(const QByteArray &b)
{
    // Writes no length, unlike blob(); the reader has to know the size from elsewhere.
    m_data.append(b);
    return *this;
}

bool Reader::take(int n)
{
    // Once a read has failed, all later ones fail too, even if enough bytes remain. Callers can
    // therefore read a row of fields and test ok() at the end. A failed read does not move the
    // position.
    if (!m_ok || n < 0 || remaining() < n) {
        m_ok = false;
        return false;
    }
    return true;
}
quint8 Reader::u8()
{
    if (!take(1))
        return 0;
    return quint8(m_data[m_pos++]);
}
quint16 Reader::u16()
{
    if (!take(2))
        return 0;
    const quint16 hi = quint8(m_data[m_pos]), lo = quint8(m_data[m_pos + 1]);
    m_pos += 2;
    return quint16((hi << 8) | lo);
}
quint32 Reader::u32()
{
    if (!take(4))
        return 0;
    quint32 v = 0;
    // Each step shifts the earlier bytes up, so the first byte ends as the highest. u32le() runs
    // the same loop backwards.
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | quint8(m_data[m_pos + i]);
    m_pos += 4;
    return v;
}
quint32 Reader::u32le()
{
    if (!take(4))
        return 0;
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | quint8(m_data[m_pos + i]);
    m_pos += 4;
    return v;
}
double Reader::f32()
{
    return std::bit_cast<float>(u32());
}
double Reader::f64()
{
    // The declarators are evaluated from left to right, so the high half is read first. Both are
    // 64 bits wide, which makes the shift by 32 valid.
    const quint64 hi = u32(), lo = u32();
    return std::bit_cast<double>((hi << 32) | lo);
}
std::optional<QString> Reader::string()
{
    // If the count itself cannot be read, n is 0, but take() still fails because the reader is
    // already marked bad.
    const int n = u16();
    if (!take(n))
        return std::nullopt;
    QStringDecoder dec(QStringDecoder::Utf8);
    QString s = dec(QByteArrayView(m_data).sliced(m_pos, n));
    // The position moves on before the text is checked. Invalid UTF-8 therefore gives no string
    // while ok() stays true, so callers must test the result and not only the reader.
    m_pos += n;
    if (dec.hasError())
        return std::nullopt;
    return s;
}
QByteArray Reader::blob()
{
    const int n = u16();
    return bytes(n);
}
QByteArray Reader::bytes(int n)
{
    // A failed read and a length of 0 both give an empty array; only ok() tells them apart.
    if (!take(n))
        return {};
    QByteArray b = m_data.mid(m_pos, n);
    m_pos += n;
    return b;
}

// Finds how many bytes a value takes at pos, which a notification does not state itself. Returns
// -1 for an unknown code or when the data ends too early.
int valueLength(quint8 code, const QByteArray &data, int pos)
{
    const int left = int(data.size()) - pos;
    int n = -1;
    switch (code) {
    case 1:
    case 2: n = 1; break;
    case 3: n = 2; break;
    case 4:
        if (left < 2)
            return -1;
        // Text carries its own 16-bit count, and the two count bytes belong to the value: 00 03
        // gives 5.
        n = 2 + ((quint8(data[pos]) << 8) | quint8(data[pos + 1]));
        break;
    case 5: n = 8; break;
    case 6:
    case 7:
    case 8: n = 4; break;
    default: return -1;
    }
    return n <= left ? n : -1;
}

QByteArray encodeValue(quint8 code, const Value &v)
{
    Writer w;
    // Text is converted for the numeric codes; text that is not a number becomes 0.
    const double d = v.isText ? v.text.toDouble() : v.number;
    // Clamps instead of wrapping: for a maximum of 255, 300 gives 255, -3 gives 0 and 2.5 rounds
    // to 3. NaN and infinities give 0, as they cannot be converted to an integer.
    auto toUnsigned = [](double x, double max) -> quint32 {
        if (!std::isfinite(x) || x <= 0)
            return 0;
        return x >= max ? quint32(max) : quint32(std::llround(x));
    };
    switch (code) {
    case 1: w.u8(d != 0 ? 1 : 0); break;
    case 2: w.u8(toUnsigned(d, 255)); break;
    case 3: w.u16(toUnsigned(d, 65535)); break;
    case 4: w.string(v.isText ? v.text : QString::number(d)); break;
    case 5: w.f64(d); break;
    case 7: w.u32(toUnsigned(d, 4294967295.0)); break;
    case 8: w.u32le(toUnsigned(d, 4294967295.0)); break;
    // Shares its branch with unknown codes. Text is written as text even here, so the bytes then
    // do not have the four-byte form that decodeValue() reads for code 6.
    case 6:
    default:
        if (v.isText)
            w.string(v.text);
        else
            w.f32(d);
        break;
    }
    return w.data();
}

std::optional<Value> decodeValue(quint8 code, const QByteArray &bytes)
{
    Reader r(bytes);
    Value v;
    switch (code) {
    // Only the byte 1 counts as true; all other values read as 0.
    case 1: v.number = r.u8() == 1 ? 1 : 0; break;
    case 2: v.number = r.u8(); break;
    case 3: v.number = r.u16(); break;
    case 4: {
        auto s = r.string();
        // Needed besides the ok() test below, as invalid UTF-8 does not mark the reader as bad.
        if (!s)
            return std::nullopt;
        v = Value::ofText(*s);
        break;
    }
    case 5: v.number = r.f64(); break;
    case 6: v.number = r.f32(); break;
    case 7: v.number = r.u32(); break;
    case 8: v.number = r.u32le(); break;
    default: return std::nullopt;
    }
    // Catches input that is too short for its code. Bytes after the value are not looked at.
    if (!r.ok())
        return std::nullopt;
    return v;
}

QByteArray encodeHeader(PduType type, quint16 messageCount, quint32 dataLength)
{
    Writer w;
    // The size counts the header and the data but not the sync byte, so a whole PDU is one byte
    // longer than its size field says. decodePdu() tests exactly that.
    w.u8(kSync).u16(0).u32(dataLength + kHeaderSize).u8(quint8(type)).u16(messageCount);
    return w.data();
}

QByteArray encodeCommand(const Command &c)
{
    Writer w;
    // 17 is the fixed part: size, handle, target and method with 4 bytes each, and 1 for the
    // parameter count. The size field counts itself, so 2 bytes of parameters give 19.
    w.u32(quint32(17 + c.params.size())).u32(c.handle).u32(c.target).method(c.method).u8(c.paramCount).bytes(c.params);
    return w.data();
}

QByteArray encodeCommandPdu(const QList<Command> &commands, PduType type)
{
    QByteArray body;
    for (const auto &c : commands)
        body += encodeCommand(c);
    return encodeHeader(type, quint16(commands.size()), quint32(body.size())) + body;
}

QByteArray encodeResponse(const Response &r)
{
    Writer w;
    // The fixed part is 10 bytes: 4 for the size, 4 for the handle, and 1 each for status and
    // parameter count.
    w.u32(quint32(10 + r.params.size())).u32(r.handle).u8(r.status).u8(r.paramCount).bytes(r.params);
    return w.data();
}

QByteArray encodeResponsePdu(const QList<Response> &responses)
{
    QByteArray body;
    for (const auto &r : responses)
        body += encodeResponse(r);
    return encodeHeader(PduType::Rsp, quint16(responses.size()), quint32(body.size())) + body;
}

QByteArray encodeNotification(const Notification &n)
{
    // The body is written first because context and value vary in length; its size is known only
    // afterwards.
    Writer rest;
    rest.u32(n.target)
        .method(n.method)
        .u8(2)
        .blob(n.context)
        .u32(n.emitter)
        .method(n.eventId)
        .method(n.propertyId)
        .bytes(n.value)
        .u8(n.changeType);
    Writer w;
    // Adds 4 because the size field counts itself, as in commands and responses.
    w.u32(quint32(4 + rest.size())).bytes(rest.data());
    return w.data();
}

QByteArray encodeNotificationPdu(const QList<Notification> &notifications)
{
    QByteArray body;
    for (const auto &n : notifications)
        body += encodeNotification(n);
    return encodeHeader(PduType::Ntf, quint16(notifications.size()), quint32(body.size())) + body;
}

QByteArray encodeKeepAlive(quint16 heartBeatSeconds)
{
    Writer w;
    w.u16(heartBeatSeconds);
    // The count is 1 and the data length 2, for the two bytes of the heartbeat time.
    return encodeHeader(PduType::KeepAlive, 1, 2) + w.data();
}

namespace {

// Always returns false, so a decoder can record the reason and give up in one return statement.
bool fail(DecodeResult &res, const QString &why)
{
    res.ok = false;
    res.error = why;
    return false;
}

// Reads one size-prefixed message and returns a reader limited to it.
bool messageBounds(const QByteArray &bytes, Reader &r, int minSize, quint32 &size, DecodeResult &res)
{
    // Taken before the size is read, because the size includes its own four bytes.
    const int start = r.pos();
    size = r.u32();
    if (!r.ok())
        return fail(res, QStringLiteral("message size missing"));
    // The minimum is the fixed part of the message, so a later subtraction such as size - 17
    // cannot go below zero.
    if (size < quint32(minSize))
        return fail(res, QStringLiteral("message size %1 below %2").arg(size).arg(minSize));
    // Compared in 64 bits, so that a huge size from the wire does not turn negative and slip
    // through.
    if (qint64(size) > qint64(bytes.size()) - start)
        return fail(res, QStringLiteral("message size %1 exceeds the %2 bytes left").arg(size).arg(bytes.size() - start));
    return true;
}

bool decodeCommand(const QByteArray &bytes, Reader &r, DecodeResult &res)
{
    const int start = r.pos();
    quint32 size = 0;
    if (!messageBounds(bytes, r, 17, size, res))
        return false;
    Command c;
    c.handle = r.u32();
    c.target = r.u32();
    c.method = r.method();
    c.paramCount = r.u8();
    // What remains after the fixed part is parameters: a size of 19 leaves 2 bytes. paramCount is
    // stored as sent and not compared with them.
    c.params = r.bytes(int(size) - 17);
    // The reader must stand exactly at the end the size announced, or the next message would be
    // read from the wrong place.
    if (!r.ok() || r.pos() != start + int(size))
        return fail(res, QStringLiteral("command truncated"));
    res.pdu.commands.append(c);
    return true;
}

bool decodeResponse(const QByteArray &bytes, Reader &r, DecodeResult &res)
{
    const int start = r.pos();
    quint32 size = 0;
    if (!messageBounds(bytes, r, 10, size, res))
        return false;
    Response p;
    p.handle = r.u32();
    p.status = r.u8();
    p.paramCount = r.u8();
    p.params = r.bytes(int(size) - 10);
    if (!r.ok() || r.pos() != start + int(size))
        return fail(res, QStringLiteral("response truncated"));
    // Values above BufferOverflow are refused here, so a decoded response never carries one.
    if (p.status > quint8(Status::BufferOverflow))
        return fail(res, QStringLiteral("unknown status %1").arg(p.status));
    res.pdu.responses.append(p);
    return true;
}

bool decodeNotification(const QByteArray &bytes, Reader &r, DecodeResult &res)
{
    const int start = r.pos();
    quint32 size = 0;
    // The minimum covers only the size field; the reads and the position test below catch a
    // message that is too short for its fields.
    if (!messageBounds(bytes, r, 4, size, res))
        return false;
    Notification n;
    n.target = r.u32();
    n.method = r.method();
    // Read only to move past it; the value is not kept or checked.
    r.u8();  // parameter count
    n.context = r.blob();
    n.emitter = r.u32();
    n.eventId = r.method();
    n.propertyId = r.method();
    if (!r.ok())
        return fail(res, QStringLiteral("notification truncated"));
    // The single context byte is the code that tells valueLength() how to measure the value, so
    // any other length leaves the value unreadable.
    if (n.context.size() != 1)
        return fail(res, QStringLiteral("context is not one byte"));
    const int len = valueLength(quint8(n.context[0]), bytes, r.pos());
    if (len < 0)
        return fail(res, QStringLiteral("bad notification value"));
    n.value = r.bytes(len);
    n.changeType = r.u8();
    // valueLength() is bounded by the whole PDU and not by this message, so this test is what
    // catches a value that runs past the announced size.
    if (!r.ok() || r.pos() != start + int(size))
        return fail(res, QStringLiteral("notification size mismatch"));
    res.pdu.notifications.append(n);
    return true;
}

}  // namespace

DecodeResult decodePdu(const QByteArray &bytes)
{
    DecodeResult res;
    Reader r(bytes);
    // The extra 1 is the sync byte, which kHeaderSize leaves out.
    if (bytes.size() < 1 + kHeaderSize) {
        fail(res, QStringLiteral("shorter than a header"));
        return res;
    }
    if (r.u8() != kSync) {
        fail(res, QStringLiteral("no sync byte"));
        return res;
    }
    Pdu &p = res.pdu;
    p.protocolVersion = r.u16();
    p.pduSize = r.u32();
    p.type = r.u8();
    p.messageCount = r.u16();
    // The bytes must hold exactly one PDU: a short one and one with trailing bytes are both
    // refused. Adding 1 in 64 bits avoids an overflow at the largest size.
    if (p.pduSize < quint32(kHeaderSize) || qint64(p.pduSize) + 1 != bytes.size()) {
        fail(res, QStringLiteral("PDU size %1 does not match %2 bytes").arg(p.pduSize).arg(bytes.size()));
        return res;
    }
    bool good = true;
    switch (PduType(p.type)) {
    case PduType::Cmd:
    case PduType::CmdRrq:
        // Stops at the first bad message. Those decoded before it stay in res.pdu, so callers have
        // to look at ok before using the lists.
        for (int i = 0; good && i < p.messageCount; ++i)
            good = decodeCommand(bytes, r, res);
        break;
    case PduType::Rsp:
        for (int i = 0; good && i < p.messageCount; ++i)
            good = decodeResponse(bytes, r, res);
        break;
    case PduType::Ntf:
        for (int i = 0; good && i < p.messageCount; ++i)
            good = decodeNotification(bytes, r, res);
        break;
    case PduType::KeepAlive:
        p.heartBeat = r.u16();
        // The heartbeat is read as two bytes; a longer one leaves bytes over and is refused by the
        // test below.
        good = r.ok() || fail(res, QStringLiteral("keep-alive truncated"));
        break;
    default: fail(res, QStringLiteral("unknown PDU type %1").arg(p.type)); return res;
    }
    if (!good)
        return res;
    if (!r.atEnd()) {
        fail(res, QStringLiteral("%1 bytes left after the messages").arg(r.remaining()));
        return res;
    }
    // Set only here, after all checks have passed.
    res.ok = true;
    return res;
}

QString toHex(const QByteArray &bytes)
{
    // Two capital digits per byte with spaces between, such as "0A FF", which fromHex() reads
    // back.
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QByteArray fromHex(const QString &spacedHex)
{
    QString s = spacedHex;
    s.remove(QLatin1Char(' '));
    return QByteArray::fromHex(s.toLatin1());
}

QString describe(const Pdu &pdu)
{
    static const char *names[] = {"cmd", "cmdRrq", "ntf", "rsp", "keepAlive"};
    // The names are indexed by the type number, so their order must follow it. The test keeps a
    // type of 5 or more from reading past the array and prints it as "type7", for example.
    QString out = pdu.type < 5 ? QString::fromLatin1(names[pdu.type]) : QStringLiteral("type%1").arg(pdu.type);
    for (const auto &c : pdu.commands)
        out += QStringLiteral(" [h=%1 o=%2 m=%3.%4 n=%5]")
                   .arg(c.handle)
                   .arg(c.target)
                   .arg(c.method.level)
                   .arg(c.method.index)
                   .arg(c.paramCount);
    for (const auto &rsp : pdu.responses)
        out += QStringLiteral(" [h=%1 s=%2 n=%3]").arg(rsp.handle).arg(rsp.status).arg(rsp.paramCount);
    for (const auto &n : pdu.notifications)
        out += QStringLiteral(" [o=%1 e=%2]").arg(n.target).arg(n.emitter);
    if (PduType(pdu.type) == PduType::KeepAlive)
        out += QStringLiteral(" %1s").arg(pdu.heartBeat);
    return out;
}

}  // namespace morvi::sim
