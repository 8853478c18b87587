/*
 * Decodes class and object identifications from the stream; an object's number comes first, then
 * its class id fields and version.
 */
#include "core/aes70/oca/data_types/oca_class_identification.h"

#include "core/aes70/ocp1/binary_stream.h"

#include <QStringList>

OcaClassIdentification OcaClassIdentification::deserialize(BinaryStream &stream)
{
    const quint16 count = stream.readUint16();
    // Each field takes two bytes, so the count is checked against the data left before reserve
    // allocates for it.
    stream.requireItems(count, 2);
    QStringList fields;
    fields.reserve(count);
    for (int i = 0; i < count; ++i)
        fields << QString::number(stream.readUint16());
    OcaClassIdentification id;
    id.classId = fields.join(QLatin1Char('.'));
    id.classVersion = QString::number(stream.readUint16());
    return id;
}

QString OcaClassIdentification::toString() const
{
    return QStringLiteral("OcaClassIdentification {classId: %1, classVersion: %2}").arg(classId, classVersion);
}

OcaObjectIdentification OcaObjectIdentification::deserialize(BinaryStream &stream)
{
    OcaObjectIdentification id;
    id.oNo = OcaONo::deserialize(stream);
    id.classIdentification = OcaClassIdentification::deserialize(stream);
    return id;
}

QString OcaObjectIdentification::toString() const
{
    return QStringLiteral("OcaObjectIdentification {oNo: %1, classIdentification: %2}").arg(oNo.toString(), classIdentification.toString());
}
