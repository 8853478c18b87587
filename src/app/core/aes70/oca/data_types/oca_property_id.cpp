/*
 * Encodes a property id as two big-endian uint16 fields, level then index, and reads them back in
 * the same order.
 */
#include "core/aes70/oca/data_types/oca_property_id.h"

#include "core/aes70/ocp1/binary_stream.h"

void OcaPropertyId::serialize(BinaryStream &stream) const
{
    // Only the low 16 bits are written, so 65537 goes out as 1.
    stream.writeUint16(defLevel);
    stream.writeUint16(propertyIndex);
}

OcaPropertyId OcaPropertyId::deserialize(BinaryStream &stream)
{
    const int level = stream.readUint16();
    const int index = stream.readUint16();
    return {level, index};
}

QString OcaPropertyId::toString() const
{
    return QStringLiteral("OcaPropertyId {defLevel: %1, propertyIndex: %2}").arg(defLevel).arg(propertyIndex);
}
