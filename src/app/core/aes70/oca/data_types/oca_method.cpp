/*
 * Writes and prints a method reference as an object number followed by a method id.
 */
#include "core/aes70/oca/data_types/oca_method.h"

void OcaMethod::serialize(BinaryStream &stream) const
{
    oNo.serialize(stream);
    methodId.serialize(stream);
}

QString OcaMethod::toString() const
{
    return QStringLiteral("OcaMethod {oNo: %1, methodId: %2}").arg(oNo.toString(), methodId.toString());
}
