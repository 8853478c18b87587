/*
 * Converts gang types, gangs, members and gang lists to and from the binary store. A record writer
 * emits numbered fields; the matching reader loads the record into a field map and takes each
 * value by number through the helpers at the top, which check presence, kind and range. Lists and
 * nested values are wrapped as typed objects, so a gang list holds gangs and a gang holds members.
 * The field numbers of a writer and its reader must agree.
 */
#include "feature/gang/domain/gang_adapters.h"

#include "box/box_error.h"

#include <limits>

using morvi::box::BinaryReader;
using morvi::box::BinaryWriter;
using morvi::box::BoxError;
using morvi::box::RecordFields;
using morvi::box::Value;
using morvi::box::ValueList;

namespace {

// Gives every field failure the same wording, such as "GangData record field 2 is missing." It
// never returns, so callers can go on as if their check had passed.
[[noreturn]] void badField(const char *record, int field, const char *what)
{
    throw BoxError(QStringLiteral("%1 record field %2 is %3.").arg(QLatin1String(record)).arg(field).arg(QLatin1String(what)));
}

// A null value counts as missing. That is tested before the kind, so the message names the right
// cause.
const Value &field(const RecordFields &fields, const char *record, int number, Value::Kind kind)
{
    if (!fields.contains(number) || fields[number].isNull())
        badField(record, number, "missing");
    if (fields[number].kind() != kind)
        badField(record, number, "of the wrong kind");
    return fields[number];
}

int intField(const RecordFields &fields, const char *record, int number)
{
    // Compared in 64 bits before narrowing: 2147483648 is refused here instead of turning into a
    // negative int.
    const std::int64_t v = field(fields, record, number, Value::Kind::Int).toInt();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        badField(record, number, "out of the int range");
    return int(v);
}

// The kind check only shows that the value holds some object; the null test after as<T>() catches
// an object of another type.
template<class T>
const T &objectField(const RecordFields &fields, const char *record, int number)
{
    const T *object = field(fields, record, number, Value::Kind::Object).as<T>();
    if (!object)
        badField(record, number, "of the wrong kind");
    return *object;
}

// One element of another type fails the whole list, while an empty list is accepted and gives an
// empty result.
template<class T>
QList<T> objectListField(const RecordFields &fields, const char *record, int number)
{
    QList<T> out;
    for (const Value &element : field(fields, record, number, Value::Kind::List).toList()) {
        const T *object = element.as<T>();
        if (!object)
            badField(record, number, "a list with an element of the wrong kind");
        out << *object;
    }
    return out;
}

// Wraps each element as a typed object, the form objectListField expects when it reads the list
// back.
template<class T>
Value objectList(const QList<T> &list)
{
    ValueList out;
    out.reserve(std::size_t(list.size()));
    for (const auto &element : list)
        out.push_back(Value::of<T>(element));
    return Value(std::move(out));
}

}  // namespace

void GangTypeAdapter::write(BinaryWriter &writer, const GangType &type) const
{
    writer.writeByte(std::uint8_t(gangTypeIndex(type)));
}

GangType GangTypeAdapter::read(BinaryReader &reader) const
{
    // Byte 0 has no case of its own: it reaches absolute through the default, together with 3 and
    // above.
    switch (reader.readByte()) {
    case 1: return GangType::relative;
    case 2: return GangType::none;
    default: return GangType::absolute;
    }
}

void GangDataAdapter::write(BinaryWriter &writer, const GangData &data) const
{
    writer.writeRecord({{0, objectList(data.moduleSerialNumbers)},
                        {1, Value::of<GUID>(data.guid)},
                        {2, Value(data.gangColorId)},
                        {3, Value::of<GangType>(data.type)}});
}

// All four fields are required, and the first bad one throws, so no half-filled gang is returned.
GangData GangDataAdapter::read(BinaryReader &reader) const
{
    const auto fields = reader.readRecord();
    GangData d;
    d.moduleSerialNumbers = objectListField<GangedModule>(fields, "GangData", 0);
    d.guid = objectField<GUID>(fields, "GangData", 1);
    d.gangColorId = intField(fields, "GangData", 2);
    d.type = objectField<GangType>(fields, "GangData", 3);
    return d;
}

void GangedModuleAdapter::write(BinaryWriter &writer, const GangedModule &module) const
{
    writer.writeRecord({{0, Value(module.hostDeviceUrl)}, {1, Value(module.slotNumber)}});
}

GangedModule GangedModuleAdapter::read(BinaryReader &reader) const
{
    const auto fields = reader.readRecord();
    // A braced list is evaluated left to right, so a bad URL is reported before a bad slot number.
    return GangedModule{field(fields, "GangedModule", 0, Value::Kind::Text).toText(), intField(fields, "GangedModule", 1)};
}

void GangDataListAdapter::write(BinaryWriter &writer, const GangDataList &list) const
{
    writer.writeRecord({{0, objectList(list.gangDatas)}, {1, Value(list.timestamp)}});
}

GangDataList GangDataListAdapter::read(BinaryReader &reader) const
{
    const auto fields = reader.readRecord();
    GangDataList l;
    l.gangDatas = objectListField<GangData>(fields, "GangDataList", 0);
    // The stored date-time has a type of its own, hence the second conversion to QDateTime.
    l.timestamp = field(fields, "GangDataList", 1, Value::Kind::DateTime).toDateTime().toQDateTime();
    return l;
}
