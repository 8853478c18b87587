#pragma once

#include "libmorvi/domain/guid.h"

#include "box/type_registry.h"

#include <QByteArray>
#include <QByteArrayView>

namespace libmorvi {

// Store adapter of the older GUID (type id 6): a record of three fields,
// 0 mfrCode, 1 modelCode, 2 reserved, each a list of ints.
class GUIDAdapter final : public morvi::box::TypeAdapterOf<GUID> {
public:
    static constexpr int kTypeId = 6;

    int typeId() const override { return kTypeId; }
    void write(morvi::box::BinaryWriter &writer, const GUID &guid) const override;
    GUID read(morvi::box::BinaryReader &reader) const override;

    // The payload alone (without the type byte in front of it).
    static QByteArray encodePayload(const GUID &guid);
    // Throws BoxError, as the newer GUID's adapter does.
    static GUID decodePayload(QByteArrayView payload);

    // Adapters are equal by type id; the hash is that of the id.
    size_t hashCode() const { return size_t(typeId()); }
    friend bool operator==(const GUIDAdapter &a, const GUIDAdapter &b) { return a.typeId() == b.typeId(); }
};

}  // namespace libmorvi
