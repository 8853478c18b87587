/*
 * Writes and reads an object number as an unsigned 32-bit value and prints it in decimal.
 */
#include "core/aes70/oca/data_types/oca_o_no.h"

#include "core/aes70/ocp1/binary_stream.h"

void OcaONo::serialize(BinaryStream &stream) const
{
    stream.writeUint32(value);
}

OcaONo OcaONo::deserialize(BinaryStream &stream)
{
    return OcaONo(stream.readUint32());
}

QString OcaONo::toString() const
{
    return QStringLiteral("OcaONo(%1)").arg(value);
}
