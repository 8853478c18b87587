/*
 * Decodes the answers that carry a float value with optional limits. Both response types share one
 * reader, so their decoding stays the same, and they differ only in type and printed name.
 */
#include "core/aes70/custom/oca_float32_responses.h"

#include "core/aes70/ocp1/binary_stream.h"

namespace {
double readValueWithLimits(BinaryStream &stream, int parameterCount)
{
    const double value = stream.readFloat32();
    // The order matters: the value comes first, and the limits are read only to move the stream
    // past them. A count of 2 skips one float, a count of 3 skips both.
    if (parameterCount > 1)
        stream.readFloat32();
    if (parameterCount > 2)
        stream.readFloat32();
    return value;
}
}  // namespace

OcaFloat32SensorGetReadingResponse OcaFloat32SensorGetReadingResponse::deserialize(BinaryStream &stream, int parameterCount)
{
    return {readValueWithLimits(stream, parameterCount)};
}

QString OcaFloat32SensorGetReadingResponse::toString() const
{
    return QStringLiteral("OcaFloat32SensorGetReadingResponse {value: %1}").arg(value);
}

OcaFloat32ActuatorGetSettingResponse OcaFloat32ActuatorGetSettingResponse::deserialize(BinaryStream &stream, int parameterCount)
{
    return {readValueWithLimits(stream, parameterCount)};
}

QString OcaFloat32ActuatorGetSettingResponse::toString() const
{
    return QStringLiteral("OcaFloat32ActuatorGetSettingResponse {value: %1}").arg(value);
}
