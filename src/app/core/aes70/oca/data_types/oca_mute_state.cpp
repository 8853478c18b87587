/*
 * Converts a mute state to and from its single byte and prints it.
 */
#include "core/aes70/oca/data_types/oca_mute_state.h"

#include "core/aes70/helper/oca_error.h"
#include "core/aes70/ocp1/binary_stream.h"

void OcaMuteState::serialize(BinaryStream &stream) const
{
    stream.writeUint8(m_value);
}

OcaMuteState OcaMuteState::deserialize(BinaryStream &stream)
{
    return fromValue(stream.readUint8());
}

OcaMuteState OcaMuteState::fromValue(int value)
{
    // The byte is matched against each state instead of being cast, so 0 or 3 throws noElement and
    // toString has just two cases to tell apart.
    if (value == muted)
        return muted;
    if (value == unmuted)
        return unmuted;
    throw OcaError(OcaErrorKind::noElement, QStringLiteral("No element: OcaMuteState value %1").arg(value));
}

QString OcaMuteState::toString() const
{
    return m_value == muted ? QStringLiteral("OcaMuteState.muted") : QStringLiteral("OcaMuteState.unmuted");
}
