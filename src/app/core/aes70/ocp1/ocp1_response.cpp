/*
 * Helpers shared by the response and notification decoders, for stepping over items by their
 * declared size and logging sizes that do not match.
 */
#include "core/aes70/ocp1/ocp1_response.h"

#include "core/log/log.h"

namespace Ocp1Walk {
qsizetype nextItemStart(qsizetype itemStart, qint64 declaredSize, qint64 fixedSize, qsizetype readIndex)
{
    if (declaredSize < fixedSize)
        return readIndex;
    // An item at 20 declaring 12 bytes leads to 32, wherever reading stopped.
    return itemStart + declaredSize;
}

void warnSize(const QString &where, const QString &what, qint64 expected, qint64 read)
{
    if (!Log::hasSink())
        return;
    Log::w(where + QStringLiteral("Exception: %1: expected size %2 bytes, read %3 bytes").arg(what).arg(expected).arg(read));
}
}  // namespace Ocp1Walk
