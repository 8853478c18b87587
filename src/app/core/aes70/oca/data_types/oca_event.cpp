/*
 * Writes, reads and prints an event reference as its emitter's object number followed by the event
 * id, eight bytes in all.
 */
#include "core/aes70/oca/data_types/oca_event.h"

#include "core/aes70/ocp1/binary_stream.h"

void OcaEvent::serialize(BinaryStream &stream) const
{
    emitterONo.serialize(stream);
    eventId.serialize(stream);
}

OcaEvent OcaEvent::deserialize(BinaryStream &stream)
{
    const OcaONo emitter = OcaONo::deserialize(stream);
    return {emitter, OcaEventId::deserialize(stream)};
}

QString OcaEvent::toString() const
{
    return QStringLiteral("OcaEvent {emitterONo: %1, eventId: %2}").arg(emitterONo.toString(), eventId.toString());
}
