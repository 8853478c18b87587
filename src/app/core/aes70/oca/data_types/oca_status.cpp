/*
 * Turns a status number into its enum value and an enum value into text, with one table of names
 * as the bound for both.
 */
#include "core/aes70/oca/data_types/oca_status.h"

#include "core/aes70/helper/oca_error.h"

#include <array>

namespace {
// The order must match the enum, since toString() uses the value as index: badONo is 5 and finds
// the sixth entry.
constexpr std::array<const char *, 15> kNames = {
    "ok",
    "protocolVersionError",
    "deviceError",
    "locked",
    "badFormat",
    "badONo",
    "parameterError",
    "parameterOutOfRange",
    "notImplemented",
    "invalidRequest",
    "processingFailed",
    "badMethod",
    "partiallySucceeded",
    "timeOut",
    "bufferOverflow",
};
}  // namespace

OcaStatus ocaStatusFromIndex(int index)
{
    // The index is signed, so both ends are checked: -1 and 15 fail, 14 gives bufferOverflow.
    if (index < 0 || index >= int(kNames.size()))
        throw OcaError(OcaErrorKind::range, QStringLiteral("Invalid OcaStatus index: %1").arg(index));
    return OcaStatus(index);
}

QString toString(OcaStatus status)
{
    return QStringLiteral("OcaStatus.") + QLatin1String(kNames.at(size_t(status)));
}
