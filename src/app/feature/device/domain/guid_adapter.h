#pragma once

#include "feature/device/domain/guid.h"

#include "box/type_registry.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>

// Store adapter of GUID (type id 0). The payload is a record of three
// fields: 0 reserved, 1 mfrCode, 2 modelCode, each a list of ints.
class GUIDAdapter final : public morvi::box::TypeAdapterOf<GUID> {
public:
    static constexpr int kTypeId = 0;

    int typeId() const override { return kTypeId; }
    void write(morvi::box::BinaryWriter &writer, const GUID &guid) const override;
    GUID read(morvi::box::BinaryReader &reader) const override;

    // The payload alone (without the type byte in front of it).
    static QByteArray encodePayload(const GUID &guid);
    // Throws BoxError: "Not enough bytes available." for a short record, a
    // type error for a missing field or one that is not a list of ints.
    static GUID decodePayload(QByteArrayView payload);

    // Adapters are equal by type id; the hash is that of the id.
    size_t hashCode() const { return size_t(typeId()); }
    friend bool operator==(const GUIDAdapter &a, const GUIDAdapter &b) { return a.typeId() == b.typeId(); }
};

namespace GuidRecord {
// Writes the three lists under the field numbers 0, 1 and 2, in that order.
void write(morvi::box::BinaryWriter &writer, const QList<int> &field0, const QList<int> &field1, const QList<int> &field2);
// Reads a record and returns the lists of fields 0, 1 and 2. `typeName`
// names the record in error texts.
std::array<QList<int>, 3> read(morvi::box::BinaryReader &reader, const char *typeName);

// The payload of a value written by Adapter alone, and back.
template<typename Adapter, typename T>
QByteArray encodeWith(const T &value)
{
    const morvi::box::TypeRegistry registry;
    QByteArray out;
    morvi::box::BinaryWriter writer(registry, &out);
    Adapter().write(writer, value);
    return out;
}

template<typename Adapter, typename T>
T decodeWith(QByteArrayView payload)
{
    const morvi::box::TypeRegistry registry;
    morvi::box::BinaryReader reader(registry, payload.data(), std::size_t(payload.size()));
    return Adapter().read(reader);
}
}  // namespace GuidRecord
