#pragma once

#include "box/value.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace morvi::box {

class TypeRegistry;

// Type bytes of the typed-value encoding.
namespace TypeByte {
inline constexpr std::uint8_t Null = 0;
inline constexpr std::uint8_t Int = 1;
inline constexpr std::uint8_t Double = 2;
inline constexpr std::uint8_t Bool = 3;
inline constexpr std::uint8_t Text = 4;
inline constexpr std::uint8_t Bytes = 5;
inline constexpr std::uint8_t IntList = 6;
inline constexpr std::uint8_t DoubleList = 7;
inline constexpr std::uint8_t BoolList = 8;
inline constexpr std::uint8_t TextList = 9;
inline constexpr std::uint8_t List = 10;
inline constexpr std::uint8_t Map = 11;
inline constexpr std::uint8_t DateTimeNoZone = 16;
inline constexpr std::uint8_t BigInt = 17;
inline constexpr std::uint8_t DateTimeWithZone = 18;
// Registered ids are written with this offset.
inline constexpr std::uint8_t RegisteredOffset = 32;
}  // namespace TypeByte

// Little-endian writer of frame contents and record payloads.
class BinaryWriter {
public:
    explicit BinaryWriter(const TypeRegistry &registry, QByteArray *out) : m_registry(registry), m_out(out) {}

    void writeByte(std::uint8_t b);
    void writeUint32(std::uint32_t v);
    void writeDouble(double v);
    // Integers are stored as doubles: precision beyond 2^53 is lost.
    void writeInt(std::int64_t v) { writeDouble(double(v)); }
    void writeBool(bool v) { writeByte(v ? 1 : 0); }
    // Byte count (4 bytes) then the UTF-8 bytes.
    void writeString(const QString &s);
    void writeRaw(const QByteArray &bytes);

    // One type byte then the payload; registered types go through their adapter.
    void write(const Value &value);

    // A record: field count, then per field its number and typed value, in
    // the order given.
    void writeRecord(const std::vector<std::pair<std::uint8_t, Value>> &fields);

    const TypeRegistry &registry() const { return m_registry; }

private:
    // The payload kinds of write(), each with its type byte.
    void writeTypedList(const Value &value);
    void writeContainer(const Value &value);
    void writeBigInt(const Value &value);
    void writeObject(const Value &value);

    const TypeRegistry &m_registry;
    QByteArray *m_out;
};

// The fields of a record read back, by field number; a missing field is null.
class RecordFields {
public:
    const Value &operator[](int number) const;
    bool contains(int number) const { return m_fields.count(number) != 0; }
    void set(int number, Value v) { m_fields[number] = std::move(v); }
    std::size_t size() const { return m_fields.size(); }

private:
    std::map<int, Value> m_fields;
};

// Reader over a bounded byte range. Every read past the end, and every count
// that claims more than the bytes left, throws "Not enough bytes available.".
class BinaryReader {
public:
    BinaryReader(const TypeRegistry &registry, const char *data, std::size_t size)
        : m_registry(registry), m_data(reinterpret_cast<const std::uint8_t *>(data)), m_size(size)
    {
    }

    std::size_t remaining() const { return m_size - m_pos; }
    std::size_t position() const { return m_pos; }

    std::uint8_t readByte();
    std::uint32_t readUint32();
    double readDouble();
    // A double converted to an integer; saturates at the 64-bit range and
    // refuses NaN and infinities.
    std::int64_t readInt();
    bool readBool() { return readByte() != 0; }
    QString readString();
    QByteArray readRaw(std::size_t n);

    Value read();
    RecordFields readRecord();

    const TypeRegistry &registry() const { return m_registry; }

private:
    // A count read from the data, checked against what is left for elements of
    // at least minElementSize bytes.
    std::uint32_t readCount(std::size_t minElementSize);
    void need(std::size_t n) const;
    // The payload kinds of read(), after their type byte.
    Value readTypedList(std::uint8_t type);
    Value readList();
    Value readMap();
    Value readRegistered(std::uint8_t type);

    const TypeRegistry &m_registry;
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

}  // namespace morvi::box
