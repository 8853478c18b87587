/*
 * Builds the functions that turn the bytes of an answer into a typed value. Each factory returns a
 * callable taking the stream and the parameter count, which the control classes hand to
 * runCommander.
 */
#include "core/aes70/helper/oca_decoders.h"

#include "core/aes70/helper/oca_error.h"

namespace OcaDecoders {
OcaResponseDecoder<QString> string()
{
    // The parameter count is ignored here, as in the other lambdas: one value is read whatever the
    // count says.
    return [](BinaryStream &s, int) { return s.readString(); };
}

OcaResponseDecoder<bool> boolean()
{
    return [](BinaryStream &s, int) { return s.readBoolean(); };
}

OcaResponseDecoder<OcaMuteState> muteState()
{
    return [](BinaryStream &s, int) { return OcaMuteState::deserialize(s); };
}

OcaResponseDecoder<OcaList<OcaPort>> ports()
{
    // Smallest port: owner, mode, index and an empty name.
    return [](BinaryStream &s, int) { return OcaList<OcaPort>::deserialize(s, &OcaPort::deserialize, 9); };
}

OcaResponseDecoder<OcaList<OcaObjectIdentification>> objectIdentifications()
{
    // Smallest member: object number, zero class-id fields, version.
    return [](BinaryStream &s, int) { return OcaList<OcaObjectIdentification>::deserialize(s, &OcaObjectIdentification::deserialize, 8); };
}

OcaResponseDecoder<OcaList2D<OcaONo>> objectNumbers2D()
{
    return [](BinaryStream &s, int) { return OcaList2D<OcaONo>::deserialize(s); };
}

OcaResponseDecoder<OcaModelGuid> modelGuid()
{
    return [](BinaryStream &s, int) { return OcaModelGuid::deserialize(s); };
}

OcaResponseDecoder<OcaModelDescription> modelDescription()
{
    return [](BinaryStream &s, int) { return OcaModelDescription::deserialize(s); };
}

OcaResponseDecoder<OcaFloat32SensorGetReadingResponse> float32Reading()
{
    // The static function already has the decoder's signature, so its address is enough. Unlike
    // the lambdas above it uses the parameter count, to know whether limits follow the value.
    return &OcaFloat32SensorGetReadingResponse::deserialize;
}

OcaResponseDecoder<OcaFloat32ActuatorGetSettingResponse> float32Setting()
{
    // Same shape as float32Reading(), but a separate type, so a setting cannot be mixed up with a
    // sensor reading.
    return &OcaFloat32ActuatorGetSettingResponse::deserialize;
}
}  // namespace OcaDecoders
