/*
 * Maps a numeric code to a function that reads one value from a stream and wraps it in a QVariant.
 * An unknown code fails at once, before a byte is read, while short or malformed data fails later,
 * when the decoder runs.
 */
#include "core/aes70/ocp1/oca_deserializer_utils.h"

#include "core/aes70/helper/oca_error.h"
#include "core/aes70/ocp1/binary_stream.h"

namespace OcaDeserializerUtils {
OcaValueDecoder forCode(int code)
{
    switch (code) {
    // Only the byte 1 reads as true; 0, 2 and 255 are all false.
    case 1: return [](BinaryStream &s) { return QVariant(s.readBoolean()); };
    case 2: return [](BinaryStream &s) { return QVariant(int(s.readUint8())); };
    case 3: return [](BinaryStream &s) { return QVariant(int(s.readUint16())); };
    case 4: return [](BinaryStream &s) { return QVariant(s.readString()); };
    case 5: return [](BinaryStream &s) { return QVariant(s.readFloat64()); };
    case 6: return [](BinaryStream &s) { return QVariant(s.readFloat32()); };
    // uint keeps values above 2147483647 positive, which int could not hold.
    case 7: return [](BinaryStream &s) { return QVariant(uint(s.readUint32())); };
    case 8: return [](BinaryStream &s) { return QVariant(uint(s.readUint32LE())); };
    default: break;
    }
    throw OcaError(OcaErrorKind::general, QStringLiteral("Unknown OcaDeserializer code: %1").arg(code));
}
}  // namespace OcaDeserializerUtils
