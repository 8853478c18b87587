/*
 * Turns Value trees into bytes and back. Writing puts one type byte before each value, then its
 * payload with numbers low byte first; lists and maps call back into the general write for their
 * elements, and objects go to the adapter the registry finds. Reading mirrors this: the type byte
 * picks the payload reader, and a byte without a built-in case is looked up in the registry. The
 * reader moves one shared position forward, so every payload must be consumed exactly as it was
 * written. Bad input and unknown types end in a BoxError.
 */
#include "box/binary_io.h"

#include "box/box_error.h"
#include "box/type_registry.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <limits>

namespace morvi::box {

namespace {

// The demangler returns a malloc'ed buffer, hence the free, which also accepts the null of a
// failed call. On failure the raw name is used, so the error message still names something.
QString demangled(const char *name)
{
    int status = 0;
    char *out = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    QString result = status == 0 && out ? QString::fromLatin1(out) : QString::fromLatin1(name);
    std::free(out);
    return result;
}

[[noreturn]] void notEnoughBytes()
{
    throw BoxError(QStringLiteral("Not enough bytes available."));
}

}  // namespace

// ---- BinaryWriter ----------------------------------------------------------

void BinaryWriter::writeByte(std::uint8_t b)
{
    m_out->append(char(b));
}

// Shifts instead of a memory copy keep the layout the same on any host: 258 is stored as 02 01 00
// 00.
void BinaryWriter::writeUint32(std::uint32_t v)
{
    const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
    m_out->append(b, 4);
}

// Stores the exact bit pattern, so NaN payloads and negative zero survive. 1.0 is
// 0x3FF0000000000000 and becomes six zero bytes, then F0, then 3F.
void BinaryWriter::writeDouble(double v)
{
    std::uint64_t bits;
    static_assert(sizeof bits == sizeof v);
    std::memcpy(&bits, &v, sizeof bits);
    char b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = char((bits >> (8 * i)) & 0xFF);
    m_out->append(b, 8);
}

// The length counts UTF-8 bytes, not characters: a lone "é" is stored with length 2. readString
// relies on this to know how far to advance.
void BinaryWriter::writeString(const QString &s)
{
    const QByteArray utf8 = s.toUtf8();
    writeUint32(std::uint32_t(utf8.size()));
    m_out->append(utf8);
}

void BinaryWriter::writeRaw(const QByteArray &bytes)
{
    m_out->append(bytes);
}

void BinaryWriter::write(const Value &value)
{
    using K = Value::Kind;
    switch (value.kind()) {
    case K::Null: writeByte(TypeByte::Null); return;
    case K::Int:
        writeByte(TypeByte::Int);
        writeInt(value.toInt());
        return;
    case K::Double:
        writeByte(TypeByte::Double);
        writeDouble(value.toDouble());
        return;
    case K::Bool:
        writeByte(TypeByte::Bool);
        writeBool(value.toBool());
        return;
    case K::Text:
        writeByte(TypeByte::Text);
        writeString(value.toText());
        return;
    case K::Bytes: {
        const QByteArray b = value.toBytes();
        writeByte(TypeByte::Bytes);
        writeUint32(std::uint32_t(b.size()));
        writeRaw(b);
        return;
    }
    case K::IntList:
    case K::DoubleList:
    case K::BoolList:
    case K::TextList: writeTypedList(value); return;
    case K::List:
    case K::Map: writeContainer(value); return;
    case K::DateTime: {
        const DateTime dt = value.toDateTime();
        // Only the form with the UTC flag is written; the reader also accepts the one without it.
        writeByte(TypeByte::DateTimeWithZone);
        writeInt(dt.msSinceEpoch);
        writeBool(dt.isUtc);
        return;
    }
    case K::BigInt: writeBigInt(value); return;
    case K::Object: writeObject(value); return;
    }
}

// Elements carry no type byte of their own, since the list's byte covers them all: three doubles
// take 1 + 4 + 24 = 29 bytes.
void BinaryWriter::writeTypedList(const Value &value)
{
    using K = Value::Kind;
    switch (value.kind()) {
    case K::IntList:
        writeByte(TypeByte::IntList);
        writeUint32(std::uint32_t(value.toIntList().size()));
        for (std::int64_t v : value.toIntList())
            writeInt(v);
        return;
    case K::DoubleList:
        writeByte(TypeByte::DoubleList);
        writeUint32(std::uint32_t(value.toDoubleList().size()));
        for (double v : value.toDoubleList())
            writeDouble(v);
        return;
    case K::BoolList:
        writeByte(TypeByte::BoolList);
        writeUint32(std::uint32_t(value.toBoolList().size()));
        for (bool v : value.toBoolList())
            writeBool(v);
        return;
    case K::TextList:
        writeByte(TypeByte::TextList);
        writeUint32(std::uint32_t(value.toTextList().size()));
        for (const QString &s : value.toTextList())
            writeString(s);
        return;
    default: return;
    }
}

// Elements go through write(), so each has its own type byte and may be of a different kind or a
// nested container. Whatever is not a List is taken as a Map, so callers must pass one of the two.
void BinaryWriter::writeContainer(const Value &value)
{
    if (value.kind() == Value::Kind::List) {
        writeByte(TypeByte::List);
        writeUint32(std::uint32_t(value.toList().size()));
        for (const Value &v : value.toList())
            write(v);
        return;
    }
    writeByte(TypeByte::Map);
    writeUint32(std::uint32_t(value.toMap().size()));
    for (const MapEntry &e : value.toMap()) {
        write(e.key);
        write(e.value);
    }
}

void BinaryWriter::writeBigInt(const Value &value)
{
    const QByteArray digits = value.toBigInt().decimal;
    // The length has to fit the single byte written below. Checking first means a refused number
    // leaves no stray type byte in the output.
    if (digits.size() > 255)
        throw BoxError(QStringLiteral("Big integer too long to store."));
    writeByte(TypeByte::BigInt);
    writeByte(std::uint8_t(digits.size()));
    writeRaw(digits);
}

void BinaryWriter::writeObject(const Value &value)
{
    const TypeAdapter *adapter = m_registry.adapterForValue(value);
    if (!adapter) {
        throw BoxError(QStringLiteral("Cannot write, unknown type: %1. Did you forget to "
                                      "register an adapter?")
                           .arg(demangled(value.toObject().typeName)));
    }
    // readRegistered looks the adapter up by this same byte, offset included. The sum must stay
    // within 255, because the cast keeps only the low eight bits.
    writeByte(std::uint8_t(adapter->typeId() + TypeByte::RegisteredOffset));
    adapter->writeValue(*this, value);
}

// The layout is a count byte, then a number byte and a full value per field; one null field makes
// three bytes. The numbers identify the fields on reading, not their order.
void BinaryWriter::writeRecord(const std::vector<std::pair<std::uint8_t, Value>> &fields)
{
    if (fields.size() > 255)
        throw BoxError(QStringLiteral("A record holds at most 255 fields."));
    writeByte(std::uint8_t(fields.size()));
    for (const auto &[number, value] : fields) {
        writeByte(number);
        write(value);
    }
}

// ---- RecordFields ----------------------------------------------------------

const Value &RecordFields::operator[](int number) const
{
    // Static, so the returned reference outlives the call. An absent field reads as null, which
    // lets a caller handle records written without it.
    static const Value null;
    const auto it = m_fields.find(number);
    return it == m_fields.end() ? null : it->second;
}

// ---- BinaryReader ----------------------------------------------------------

void BinaryReader::need(std::size_t n) const
{
    if (n > remaining())
        notEnoughBytes();
}

std::uint8_t BinaryReader::readByte()
{
    need(1);
    return m_data[m_pos++];
}

std::uint32_t BinaryReader::readUint32()
{
    need(4);
    const std::uint8_t *p = m_data + m_pos;
    m_pos += 4;
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

double BinaryReader::readDouble()
{
    need(8);
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= std::uint64_t(m_data[m_pos + i]) << (8 * i);
    m_pos += 8;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Integers are stored as doubles, so they are exact only up to 2^53 in magnitude. Converting an
// out-of-range double to an integer is undefined in C++, so such values are clamped before the
// cast, and a fraction is cut towards zero.
std::int64_t BinaryReader::readInt()
{
    const double d = readDouble();
    if (!std::isfinite(d))
        throw BoxError(QStringLiteral("Stored integer is not a finite number."));
    // 2^63 itself does not fit: it is what the largest 64-bit integer becomes.
    if (d >= 9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::max();
    if (d <= -9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::min();
    return std::int64_t(d);
}

QString BinaryReader::readString()
{
    // The count check already proves that n bytes are left, so the pointer can be used without
    // another need().
    const std::uint32_t n = readCount(1);
    const char *p = reinterpret_cast<const char *>(m_data + m_pos);
    m_pos += n;
    return QString::fromUtf8(p, qsizetype(n));
}

QByteArray BinaryReader::readRaw(std::size_t n)
{
    need(n);
    QByteArray out(reinterpret_cast<const char *>(m_data + m_pos), qsizetype(n));
    m_pos += n;
    return out;
}

// Refuses a count the remaining bytes cannot hold, before callers reserve memory for it. With 20
// bytes left and elements of at least 8, 20 / 8 = 2, so a count of 3 throws. Dividing avoids the
// overflow a multiplication could have; a minimum of 0 skips the check.
std::uint32_t BinaryReader::readCount(std::size_t minElementSize)
{
    const std::uint32_t n = readUint32();
    if (minElementSize > 0 && n > remaining() / minElementSize)
        notEnoughBytes();
    return n;
}

Value BinaryReader::read()
{
    const std::uint8_t type = readByte();
    switch (type) {
    case TypeByte::Null: return Value();
    case TypeByte::Int: return Value(readInt());
    case TypeByte::Double: return Value(readDouble());
    case TypeByte::Bool: return Value(readBool());
    case TypeByte::Text: return Value(readString());
    case TypeByte::Bytes: {
        const std::uint32_t n = readCount(1);
        return Value(readRaw(n));
    }
    case TypeByte::IntList:
    case TypeByte::DoubleList:
    case TypeByte::BoolList:
    case TypeByte::TextList: return readTypedList(type);
    case TypeByte::List: return readList();
    case TypeByte::Map: return readMap();
    // No flag is stored in this form, so the time is taken as not UTC.
    case TypeByte::DateTimeNoZone: return Value(DateTime{readInt(), false});
    case TypeByte::DateTimeWithZone: {
        const std::int64_t ms = readInt();
        return Value(DateTime{ms, readBool()});
    }
    case TypeByte::BigInt: {
        const std::uint8_t n = readByte();
        return Value(BigInt{readRaw(n)});
    }
    default: break;
    }
    return readRegistered(type);
}

Value BinaryReader::readTypedList(std::uint8_t type)
{
    switch (type) {
    case TypeByte::IntList: {
        const std::uint32_t n = readCount(8);
        std::vector<std::int64_t> out;
        out.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i)
            out.push_back(readInt());
        return Value(std::move(out));
    }
    case TypeByte::DoubleList: {
        const std::uint32_t n = readCount(8);
        std::vector<double> out;
        out.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i)
            out.push_back(readDouble());
        return Value(std::move(out));
    }
    case TypeByte::BoolList: {
        const std::uint32_t n = readCount(1);
        std::vector<bool> out;
        out.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i)
            out.push_back(readBool());
        return Value(std::move(out));
    }
    // Stands for TextList, the only other type read() sends here. Even an empty string takes its
    // four length bytes, hence the minimum of 4.
    default: {
        const std::uint32_t n = readCount(4);
        QStringList out;
        out.reserve(qsizetype(n));
        for (std::uint32_t i = 0; i < n; ++i)
            out.append(readString());
        return Value(out);
    }
    }
}

Value BinaryReader::readList()
{
    // The smallest element is a bare type byte, such as a null.
    const std::uint32_t n = readCount(1);
    ValueList out;
    out.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i)
        out.push_back(read());
    return Value(std::move(out));
}

Value BinaryReader::readMap()
{
    // An entry is at least two type bytes, one for the key and one for the value.
    const std::uint32_t n = readCount(2);
    ValueMap out;
    out.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        Value k = read();
        Value v = read();
        out.push_back(MapEntry{std::move(k), std::move(v)});
    }
    return Value(std::move(out));
}

Value BinaryReader::readRegistered(std::uint8_t type)
{
    const TypeAdapter *adapter = m_registry.adapterForByte(type);
    if (!adapter) {
        throw BoxError(QStringLiteral("Cannot read, unknown typeId: %1. Did you forget to "
                                      "register an adapter?")
                           .arg(type));
    }
    // No payload length is stored, so the adapter must consume exactly what its writeValue wrote;
    // otherwise the next value starts at the wrong byte.
    return adapter->readValue(*this);
}

RecordFields BinaryReader::readRecord()
{
    const std::uint8_t n = readByte();
    RecordFields fields;
    for (int i = 0; i < n; ++i) {
        // Read in its own statement because the evaluation order of function arguments is
        // unspecified, and the number comes before the value in the data.
        const std::uint8_t number = readByte();
        fields.set(number, read());
    }
    return fields;
}

}  // namespace morvi::box
