/*
 * Encodes command parameters in two ways: through a BinaryStream, or straight into a buffer the
 * caller provides. For the direct way a caller asks writesDirectly(), makes room for encodedSize()
 * bytes and then calls writeTo(). Both ways must yield the same bytes for a type, so a change to
 * one encoding has to be made in serialize(), encodedSize() and writeTo() together.
 */
#include "core/aes70/ocp1/ocp1_parameters.h"

#include "core/aes70/helper/oca_error.h"
#include "core/aes70/ocp1/binary_stream.h"

#include <QtEndian>

#include <bit>

namespace {
// Turns an empty shared value into an error before it is dereferenced; a value stored inline is
// never null.
const OcaSerializable &present(const HeldSerializable &held)
{
    const OcaSerializable *v = held.get();
    if (!v)
        throw OcaError(OcaErrorKind::general, QStringLiteral("Unknown parameter type Null"));
    return *v;
}
}  // namespace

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
                present(v).serialize(stream);
            }
        },
        m_value);
}

qsizetype Ocp1Parameter::encodedSize() const
{
    return std::visit(
        [](const auto &v) -> qsizetype {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, bool> || std::is_same_v<V, int>) {
                return 1;
            } else if constexpr (std::is_same_v<V, double>) {
                return 4;
            } else if constexpr (std::is_same_v<V, QString>) {
                // The UTF-8 length differs from the character count, so the text is written to a
                // scratch stream and measured.
                BinaryStream s;  // also fails for a text too long to count
                s.writeString(v);
                return s.writtenSize();
            } else {
                return present(v).encodedSize();
            }
        },
        m_value);
}

bool Ocp1Parameter::writesDirectly() const
{
    if (const auto *held = std::get_if<HeldSerializable>(&m_value))
        return held->writesDirectly();
    // Besides held values, text is the one alternative without a direct form, since its length
    // varies.
    return !std::holds_alternative<QString>(m_value);
}

char *Ocp1Parameter::writeTo(char *out) const
{
    // The case numbers are positions in the m_value variant, so reordering its types means
    // renumbering here. Text, index 2, is excluded by the writesDirectly() precondition.
    switch (m_value.index()) {
    case 0: *out = char(std::get<bool>(m_value) ? 1 : 0); return out + 1;
    // Keeps the low 8 bits: 300 is written as 44 and -1 as 255.
    case 1: *out = char(quint8(std::get<int>(m_value) & 0xFF)); return out + 1;
    // The double is narrowed to float first, then its bit pattern goes out with the high byte
    // first.
    case 3: qToBigEndian(std::bit_cast<quint32>(float(std::get<double>(m_value))), out); return out + 4;
    case 4: return std::get<HeldSerializable>(m_value).writeTo(out);
    default: Q_UNREACHABLE();
    }
    return out;
}

void Ocp1Parameters::serialize(BinaryStream &stream) const
{
    // The count is the number given to the constructor, not the list's length. Without a list the
    // block is this one byte.
    stream.writeUint8(_parameterCount);
    if (_parameters)
        for (const auto &p : *_parameters)
            p.serialize(stream);
}
