/*
 * Stores three int lists as a binary record and reads them back with checks. GUIDAdapter only maps
 * the GUID members to field numbers; the GuidRecord functions do the record work and take a type
 * name so that errors can say which record failed. The payload helpers run the same adapter over a
 * bare buffer, so both routes share one layout.
 */
#include "feature/device/domain/guid_adapter.h"

#include "box/box_error.h"

#include <limits>

using morvi::box::BinaryReader;
using morvi::box::BinaryWriter;
using morvi::box::BoxError;
using morvi::box::TypeRegistry;
using morvi::box::Value;

namespace {

Value intListValue(const QList<int> &list)
{
    return Value(std::vector<std::int64_t>(list.begin(), list.end()));
}

[[noreturn]] void notIntList(const char *typeName, int field)
{
    throw BoxError(QStringLiteral("%1 record field %2 is not a list of ints.").arg(QLatin1String(typeName)).arg(field));
}

// Narrows a stored 64-bit number to int. One outside the int range, such as 2147483648, gets the
// same error as a wrong type instead of being cut off.
void appendChecked(QList<int> &out, std::int64_t v, const char *typeName, int field)
{
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        notIntList(typeName, field);
    out << int(v);
}

QList<int> intList(const morvi::box::RecordFields &fields, int number, const char *typeName)
{
    // Tested before the lookup so that a missing field gets its own error text, distinct from a
    // field of the wrong kind.
    if (!fields.contains(number))
        throw BoxError(QStringLiteral("%1 record has no field %2.").arg(QLatin1String(typeName)).arg(number));
    const Value &value = fields[number];
    QList<int> out;
    switch (value.kind()) {
    case Value::Kind::IntList:
        for (std::int64_t v : value.toIntList())
            appendChecked(out, v, typeName, number);
        return out;
    case Value::Kind::List:
        // Another writer may have stored the numbers as a general list.
        for (const Value &element : value.toList()) {
            if (element.kind() != Value::Kind::Int)
                notIntList(typeName, number);
            appendChecked(out, element.toInt(), typeName, number);
        }
        return out;
    // Does not return, so the function cannot run off its end without a value.
    default: notIntList(typeName, number);
    }
}

}  // namespace

namespace GuidRecord {

void write(BinaryWriter &writer, const QList<int> &field0, const QList<int> &field1, const QList<int> &field2)
{
    writer.writeRecord({{0, intListValue(field0)}, {1, intListValue(field1)}, {2, intListValue(field2)}});
}

std::array<QList<int>, 3> read(BinaryReader &reader, const char *typeName)
{
    const auto fields = reader.readRecord();
    // Braces evaluate left to right, so with several bad fields the lowest number is reported.
    return {intList(fields, 0, typeName), intList(fields, 1, typeName), intList(fields, 2, typeName)};
}

}  // namespace GuidRecord

void GUIDAdapter::write(BinaryWriter &writer, const GUID &guid) const
{
    GuidRecord::write(writer, guid.reserved, guid.mfrCode, guid.modelCode);
}

GUID GUIDAdapter::read(BinaryReader &reader) const
{
    auto [reserved, mfrCode, modelCode] = GuidRecord::read(reader, "GUID");
    return GUID(std::move(reserved), std::move(mfrCode), std::move(modelCode));
}

QByteArray GUIDAdapter::encodePayload(const GUID &guid)
{
    return GuidRecord::encodeWith<GUIDAdapter>(guid);
}

GUID GUIDAdapter::decodePayload(QByteArrayView payload)
{
    return GuidRecord::decodeWith<GUIDAdapter, GUID>(payload);
}
