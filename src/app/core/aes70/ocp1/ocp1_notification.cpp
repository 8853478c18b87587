/*
 * Decodes notification PDUs from a byte stream. The PDU decoder reads the sync byte and header,
 * then calls the notification decoder once per counted message, all on the one stream whose
 * readIndex carries the position. A wrong size is logged and decoding goes on, while a failed read
 * leaves through both decoders, so no partial PDU is returned.
 */
#include "core/aes70/ocp1/ocp1_notification.h"

#include "core/aes70/helper/oca_text.h"
#include "core/aes70/ocp1/binary_stream.h"
#include "core/aes70/ocp1/oca_deserializer_utils.h"
#include "core/aes70/ocp1/ocp1_response.h"

Ocp1Notification Ocp1Notification::deserialize(BinaryStream &stream)
{
    const qsizetype start = stream.readIndex;
    Ocp1Notification n;
    // The start was taken before this field, so the declared size counts its own four bytes.
    n.notificationSize = stream.readUint32();
    n.targetONo = stream.readUint32();
    n.methodId = OcaMethodId::deserialize(stream);
    auto &p = n.parameters;
    p.parameterCount = stream.readUint8();
    p.context = OcaBlob::deserialize(stream);
    // The context comes before the value on the wire and tells how to decode it, so the decoder
    // must be picked here, before the value is reached.
    const OcaValueDecoder decode = OcaDeserializerUtils::forCode(p.context.getDeserializerCode().value_or(-1));
    p.eventData.event = OcaEvent::deserialize(stream);
    p.eventData.data.propertyId = OcaPropertyId::deserialize(stream);
    p.eventData.data.propertyValue = decode(stream);
    p.eventData.data.changeType = ocaPropertyChangeTypeFromValue(stream.readUint8());
    const qint64 read = stream.readIndex - start;
    if (read != n.notificationSize)
        Ocp1Walk::warnSize(QStringLiteral("Error in readNotification Ocp1NotificationPdu: "),
                           QStringLiteral("Malformed notification message"), n.notificationSize, read);
    // Done after the size check, which needs the index where reading really stopped. A
    // notification starting at 100 with size 40 moves the stream to 140 even if 38 bytes were
    // read.
    stream.readIndex = Ocp1Walk::nextItemStart(start, n.notificationSize, Ocp1Notification::fixedSize, stream.readIndex);
    return n;
}

QString Ocp1Notification::toString() const
{
    // The texts go in through a single arg() call, so a "%5" inside one of them is not taken for a
    // placeholder.
    return QStringLiteral("Ocp1Notification {notificationSize: %1, targetONo: %2, methodId: %3, context: %4, event: %5, data: %6}")
        .arg(notificationSize)
        .arg(targetONo)
        .arg(methodId.toString(), parameters.context.toString(), parameters.eventData.event.toString(),
             parameters.eventData.data.toString());
}

Ocp1NotificationPdu Ocp1NotificationPdu::deserialize(BinaryStream &stream)
{
    Ocp1NotificationPdu pdu;
    pdu.syncVal = stream.readUint8();
    // Taken after the sync byte, which pduSize leaves out.
    const qsizetype pduStart = stream.readIndex;
    pdu.header = Ocp1ResponseHeader::deserialize(stream);
    // No more room than the bytes left can fill, whatever the count claims.
    pdu.notifications.reserve(qMin<qsizetype>(pdu.header.messageCount, stream.remaining() / Ocp1Notification::fixedSize));
    for (int i = 0; i < pdu.header.messageCount; ++i)
        pdu.notifications.append(Ocp1Notification::deserialize(stream));
    // Measures the walk, not the bytes decoded: each notification has already moved the index to
    // its declared end.
    const qint64 read = stream.readIndex - pduStart;
    if (read != pdu.header.pduSize)
        Ocp1Walk::warnSize(QStringLiteral("Error in deserialize Ocp1NotificationPdu: "), QStringLiteral("Malformed response pdu"),
                           pdu.header.pduSize, read);
    return pdu;
}
