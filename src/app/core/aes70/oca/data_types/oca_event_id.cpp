/*
 * Writes, reads and prints an event id as two unsigned 16-bit numbers, level before index.
 */
#include "core/aes70/oca/data_types/oca_event_id.h"

#include "core/aes70/ocp1/binary_stream.h"

void OcaEventId::serialize(BinaryStream &stream) const
{
    stream.writeUint16(defLevel);
    stream.writeUint16(eventIndex);
}

OcaEventId OcaEventId::deserialize(BinaryStream &stream)
{
    // Two separate statements keep the level ahead of the index, as serialize writes them.
    const int level = stream.readUint16();
    const int index = stream.readUint16();
    return {level, index};
}

QString OcaEventId::toString() const
{
    return QStringLiteral("OcaEventId {defLevel: %1, eventIndex: %2}").arg(defLevel).arg(eventIndex);
}
