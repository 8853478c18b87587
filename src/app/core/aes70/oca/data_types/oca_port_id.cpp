/*
 * Converts port ids to and from three bytes, a mode byte and a 16-bit index, and checks the mode
 * on the way in.
 */
#include "core/aes70/oca/data_types/oca_port_id.h"

#include "core/aes70/helper/oca_error.h"
#include "core/aes70/ocp1/binary_stream.h"

OcaPortMode OcaPortMode::fromValue(int value)
{
    if (value == input)
        return input;
    if (value == output)
        return output;
    throw OcaError(OcaErrorKind::noElement, QStringLiteral("No element: OcaPortMode value %1").arg(value));
}

QString OcaPortMode::toString() const
{
    return QStringLiteral("OcaPortMode {value: %1}").arg(value());
}

void OcaPortId::serialize(BinaryStream &stream) const
{
    stream.writeUint8(mode.value());
    stream.writeUint16(index);
}

OcaPortId OcaPortId::deserialize(BinaryStream &stream)
{
    // Decoded first, in its own statement: mode 1 or 2 passes, while 0 or 3 throws before the
    // index is read.
    const OcaPortMode mode = OcaPortMode::fromValue(stream.readUint8());
    return {mode, stream.readUint16()};
}

QString OcaPortId::toString() const
{
    return QStringLiteral("OcaPortId {mode: %1, index: %2}").arg(mode.toString()).arg(index);
}
