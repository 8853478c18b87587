// The simulator's own small OCP.1 codec. It is kept apart from the app's codec
// on purpose, so that the two cannot share a mistake; known byte vectors pin
// both.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace morvi::sim {

inline constexpr quint8 kSync = 0x3B;
inline constexpr int kHeaderSize = 9;  // after the sync byte

enum class PduType : quint8 { Cmd = 0, CmdRrq = 1, Ntf = 2, Rsp = 3, KeepAlive = 4 };

enum class Status : quint8 {
    Ok = 0,
    ProtocolVersionError = 1,
    DeviceError = 2,
    Locked = 3,
    BadFormat = 4,
    BadONo = 5,
    ParameterError = 6,
    ParameterOutOfRange = 7,
    NotImplemented = 8,
    InvalidRequest = 9,
    ProcessingFailed = 10,
    BadMethod = 11,
    PartiallySucceeded = 12,
    TimeOut = 13,
    BufferOverflow = 14,
};

// Value codes of a one-byte subscriber context.
enum class ValueCode : quint8 {
    Boolean = 1,
    Uint8 = 2,
    Uint16 = 3,
    String = 4,
    Float64 = 5,
    Float32 = 6,
    Uint32 = 7,
    Uint32LE = 8,
};

struct MethodId {
    quint16 level = 0;
    quint16 index = 0;
    friend bool operator==(const MethodId &, const MethodId &) = default;
};

// Big-endian writer.
class Writer {
public:
    Writer &u8(quint32 v);
    Writer &u16(quint32 v);
    Writer &u32(quint32 v);
    Writer &u32le(quint32 v);
    Writer &i32(qint32 v) { return u32(static_cast<quint32>(v)); }
    Writer &f32(double v);
    Writer &f64(double v);
    Writer &string(const QString &s);  // uint16 UTF-8 byte count, bytes
    Writer &blob(const QByteArray &b);  // uint16 count, bytes
    Writer &bytes(const QByteArray &b);
    Writer &method(MethodId m) { return u16(m.level).u16(m.index); }
    const QByteArray &data() const { return m_data; }
    int size() const { return int(m_data.size()); }

private:
    QByteArray m_data;
};

// Big-endian reader that never reads past the end: a short read sets the
// failed flag and returns zero.
class Reader {
public:
    explicit Reader(const QByteArray &data, int pos = 0) : m_data(data), m_pos(pos) {}
    quint8 u8();
    quint16 u16();
    quint32 u32();
    quint32 u32le();
    qint32 i32() { return static_cast<qint32>(u32()); }
    double f32();
    double f64();
    std::optional<QString> string();  // nullopt on short data or bad UTF-8
    QByteArray blob();
    QByteArray bytes(int n);
    MethodId method()
    {
        MethodId m;
        m.level = u16();
        m.index = u16();
        return m;
    }
    int pos() const { return m_pos; }
    int remaining() const { return int(m_data.size()) - m_pos; }
    bool ok() const { return m_ok; }
    bool atEnd() const { return m_pos >= m_data.size(); }

private:
    bool take(int n);
    QByteArray m_data;  // shared copy, so a reader over a temporary stays valid
    int m_pos;
    bool m_ok = true;
};

struct Command {
    quint32 handle = 0;
    quint32 target = 0;
    MethodId method;
    quint8 paramCount = 0;
    QByteArray params;  // the encoded parameters after the count byte
};

struct Response {
    quint32 handle = 0;
    quint8 status = 0;  // raw byte, so malformed statuses can be written too
    quint8 paramCount = 0;
    QByteArray params;
};

struct Notification {
    quint32 target = 0;  // subscriber object
    MethodId method;  // subscriber method
    QByteArray context;  // subscriber context blob
    quint32 emitter = 0;
    MethodId eventId{1, 1};
    MethodId propertyId;
    QByteArray value;  // encoded value, as the context names it
    quint8 changeType = 1;  // currentChanged
};

struct Pdu {
    quint16 protocolVersion = 0;
    quint32 pduSize = 0;
    quint8 type = 0;
    quint16 messageCount = 0;
    QList<Command> commands;
    QList<Response> responses;
    QList<Notification> notifications;
    quint16 heartBeat = 0;
};

struct DecodeResult {
    bool ok = false;
    QString error;
    Pdu pdu;
};

// A number or a text, the value of a device property.
struct Value {
    double number = 0;
    QString text;
    bool isText = false;
    static Value ofNumber(double d) { return Value{d, {}, false}; }
    static Value ofText(const QString &s) { return Value{0, s, true}; }
};

// Byte length of a value of the given code starting at pos, or -1.
int valueLength(quint8 code, const QByteArray &data, int pos);
// Encodes a value as the code names it; unknown codes fall back to float32
// for numbers and the string form for texts.
QByteArray encodeValue(quint8 code, const Value &v);
// Decodes a value of the code; nullopt on short data or an unknown code.
std::optional<Value> decodeValue(quint8 code, const QByteArray &bytes);

QByteArray encodeHeader(PduType type, quint16 messageCount, quint32 dataLength);
QByteArray encodeCommand(const Command &c);
QByteArray encodeCommandPdu(const QList<Command> &commands, PduType type = PduType::CmdRrq);
QByteArray encodeResponse(const Response &r);
QByteArray encodeResponsePdu(const QList<Response> &responses);
QByteArray encodeNotification(const Notification &n);
QByteArray encodeNotificationPdu(const QList<Notification> &notifications);
QByteArray encodeKeepAlive(quint16 heartBeatSeconds);

// Decodes a whole PDU of any type. Sizes are checked against the bytes left;
// a size field that disagrees with the walk fails the decode.
DecodeResult decodePdu(const QByteArray &bytes);

QString toHex(const QByteArray &bytes);  // "3B 00 ..."
QByteArray fromHex(const QString &spacedHex);  // accepts spaces
QString describe(const Pdu &pdu);  // one-line text form for records

}  // namespace morvi::sim
