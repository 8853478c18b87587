#include "core/aes70/ocp1/ocp1_parameters.h"

#include "core/aes70/helper/oca_error.h"
#include "core/aes70/ocp1/binary_stream.h"

void Ocp1Parameter::serialize(BinaryStream &stream) const
{
    std::visit(
        [&stream](const auto &v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, bool>) {
                stream.writeUint8(v ? 1 : 0);
            } else if constexpr (std::is_same_v<V, int>) {
                stream.writeUint8(v);
            } else if constexpr (std::is_same_v<V, QString>) {
                stream.writeString(v);
            } else if constexpr (std::is_same_v<V, double>) {
                stream.writeFloat32(v);
            } else {
                if (!v)
                    throw OcaError(OcaErrorKind::general, QStringLiteral("Unknown parameter type Null"));
                v->serialize(stream);
            }
        },
        m_value);
}

void Ocp1Parameters::serialize(BinaryStream &stream) const
{
    stream.writeUint8(_parameterCount);
    if (_parameters)
        for (const auto &p : *_parameters)
            p.serialize(stream);
}
