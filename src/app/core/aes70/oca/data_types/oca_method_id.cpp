/*
 * Writes, reads and prints a method id as two 16-bit numbers, level before index.
 */
#include "core/aes70/oca/data_types/oca_method_id.h"

#include "core/aes70/ocp1/binary_stream.h"

void OcaMethodId::serialize(BinaryStream &stream) const
{
    stream.writeUint16(defLevel);
    stream.writeUint16(methodIndex);
}

OcaMethodId OcaMethodId::deserialize(BinaryStream &stream)
{
    // With signed reads, halves up to 32767 come back as written, while 65535 comes back as -1.
    const int level = stream.readInt16();
    const int index = stream.readInt16();
    return {level, index};
}

QString OcaMethodId::toString() const
{
    return QStringLiteral("OcaMethodId {defLevel: %1, methodIndex: %2}").arg(defLevel).arg(methodIndex);
}
