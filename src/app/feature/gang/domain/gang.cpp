/*
 * Formats a gang as one line of text, giving the faceplate only as its byte count.
 */
#include "feature/gang/domain/gang.h"

QString Gang::toString() const
{
    return QStringLiteral("Gang(createdAt: %1, id: %2, faceplate: %3 bytes, data: %4)")
        .arg(createdAt.toString(Qt::ISODateWithMs), id)
        .arg(faceplate.size())
        .arg(data.toString());
}
