/*
 * Decodes, prints and hashes model identifiers. The stream supplies eight bytes, split 1, 3 and 4,
 * and each group is kept as a list of ints.
 */
#include "core/aes70/oca/data_types/oca_model_guid.h"

#include "core/aes70/helper/oca_text.h"
#include "core/aes70/ocp1/binary_stream.h"

#include <QHashFunctions>

namespace {
QList<int> bytesOf(const QByteArray &b)
{
    QList<int> out;
    out.reserve(b.size());
    // The quint8 cast keeps the values in 0 to 255: byte 0xFF becomes 255, not -1.
    for (char c : b)
        out.append(quint8(c));
    return out;
}
}  // namespace

OcaModelGuid OcaModelGuid::deserialize(BinaryStream &stream)
{
    OcaModelGuid guid;
    guid.reserved = bytesOf(stream.read(1));
    guid.mfrCode = bytesOf(stream.read(3));
    guid.modelCode = bytesOf(stream.read(4));
    return guid;
}

QString OcaModelGuid::toString() const
{
    return QStringLiteral("OcaModelGuid {reserved: %1, mfrCode: %2, modelCode: %3}")
        .arg(ocaText(reserved), ocaText(mfrCode), ocaText(modelCode));
}

size_t qHash(const OcaModelGuid &guid, size_t seed)
{
    // The three groups are hashed with the same seed and the results XORed, so equal guids get
    // equal hashes, as QHash requires.
    return qHashRange(guid.reserved.begin(), guid.reserved.end(), seed) ^ qHashRange(guid.mfrCode.begin(), guid.mfrCode.end(), seed) ^
        qHashRange(guid.modelCode.begin(), guid.modelCode.end(), seed);
}
