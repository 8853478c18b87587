/*
 * Converts the PDU type byte to its enum value and the value to text.
 */
#include "core/aes70/ocp1/pdu_type.h"

#include "core/aes70/helper/oca_error.h"

PduType pduTypeFromIndex(int index)
{
    // Checked before the cast, with ocaKeepAlive as the upper bound, so a type added after it must
    // replace it here.
    if (index < 0 || index > int(PduType::ocaKeepAlive))
        throw OcaError(OcaErrorKind::range, QStringLiteral("Invalid PduType index: %1").arg(index));
    return PduType(index);
}

QString toString(PduType type)
{
    switch (type) {
    case PduType::ocaCmd: return QStringLiteral("PduType.ocaCmd");
    case PduType::ocaCmdRrq: return QStringLiteral("PduType.ocaCmdRrq");
    case PduType::ocaNtf: return QStringLiteral("PduType.ocaNtf");
    case PduType::ocaRsp: return QStringLiteral("PduType.ocaRsp");
    case PduType::ocaKeepAlive: return QStringLiteral("PduType.ocaKeepAlive");
    }
    // Reached just for a value outside the enum, which gives an empty text.
    return {};
}
