/*
 * Turns one OCP.1 message, given as hex or as bytes, into a single line of text. The hex entry
 * point strips separators and checks the digits, then passes the bytes on. The message function
 * reads the header, picks a describer by PDU type and joins the parts it returns. Decoding errors
 * become text instead of leaving as exceptions, and warnings logged on the way are collected and
 * appended.
 */
#include "ocp1_decoder.h"

#include "core/aes70/helper/oca_error.h"
#include "core/aes70/helper/oca_text.h"
#include "core/aes70/ocp1/binary_stream.h"
#include "core/aes70/ocp1/ocp1_notification.h"
#include "core/aes70/ocp1/ocp1_response.h"
#include "core/log/log.h"

#include <QRegularExpression>
#include <QStringList>

namespace {
// Gives "[02 1B]" for two bytes and "[]" for none, so empty parameters stay visible.
QString hexOf(const QByteArray &b)
{
    return QLatin1Char('[') + QString::fromLatin1(b.toHex(' ').toUpper()) + QLatin1Char(']');
}

QString valueText(const QVariant &v)
{
    return QStringLiteral("%1 (%2)").arg(ocaVariantText(v), QString::fromLatin1(v.typeName()));
}

// Commands are not decoded by the client (it only writes them); read them here.
QStringList describeCommands(BinaryStream &s, int count)
{
    QStringList parts;
    for (int i = 0; i < count; ++i) {
        const qsizetype start = s.readIndex;
        const quint32 size = s.readUint32();
        const quint32 handle = s.readUint32();
        const quint32 target = s.readUint32();
        const int level = s.readUint16();
        const int index = s.readUint16();
        const int params = s.readUint8();
        // 17 is the length of the fixed fields read above, so size 18 leaves 1 parameter byte. The
        // subtraction is signed because a size below 17 would wrap round as unsigned; it gives 0
        // bytes instead.
        const QByteArray bytes = s.read(qMax<qint64>(0, qint64(size) - 17));
        parts << QStringLiteral("cmd handle=%1 target=%2 method=%3.%4 params=%5 %6")
                     .arg(handle)
                     .arg(target)
                     .arg(level)
                     .arg(index)
                     .arg(params)
                     .arg(hexOf(bytes));
        // Continues at the declared end of the command. With a size below 17 the index stays
        // behind the fixed fields, so the loop cannot move backwards.
        if (size >= 17)
            s.readIndex = start + size;
    }
    return parts;
}

// Parameter lengths of the responses that carry parameters, from their
// declared sizes, so that the decoder takes exactly the declared bytes.
QList<qsizetype> parameterLengths(const QByteArray &message)
{
    QList<qsizetype> lengths;
    BinaryStream s(message);
    try {
        s.readUint8();
        const auto header = Ocp1ResponseHeader::deserialize(s);
        for (int i = 0; i < header.messageCount; ++i) {
            const qsizetype start = s.readIndex;
            const quint32 size = s.readUint32();
            // Skips the handle (4 bytes) and the status (1) to reach the parameter count.
            s.addOffset(5);
            if (s.readUint8() > 0)
                lengths << qMax<qsizetype>(0, qsizetype(size) - 10);
            // A size below 10 cannot cover the fixed fields, so the index stays after them instead
            // of jumping back into this response.
            s.readIndex = size >= 10 ? start + size : s.readIndex;
        }
    } catch (const OcaError &) {
        // The real decode below reports what is wrong.
    }
    // After an error this holds the lengths found so far; the decoder uses 0 for those beyond the
    // end.
    return lengths;
}

QStringList describeResponses(const QByteArray &message)
{
    // Two passes over the same message: the first collects the lengths, the second decodes with
    // them. Only responses with parameters have an entry, so the decoder must run once for each of
    // those, in order, for next to stay in step.
    const QList<qsizetype> lengths = parameterLengths(message);
    qsizetype next = 0;
    const OcaResponseDecoder<QByteArray> raw = [&](BinaryStream &s, int) {
        const qsizetype n = next < lengths.size() ? lengths[next] : 0;
        ++next;
        // Limited to what is left, so a declared size beyond the message does not ask for more
        // bytes than there are.
        return s.read(qMin<qsizetype>(n, s.remaining()));
    };
    BinaryStream s(message);
    const Ocp1ResponsePDU<QByteArray> pdu(&raw, s);
    QStringList parts;
    for (const auto &r : pdu.responses)
        parts << QStringLiteral("rsp handle=%1 status=%2 params=%3 %4")
                     .arg(r.handle)
                     .arg(toString(r.status))
                     .arg(r.parameterCount)
                     .arg(hexOf(r.parameters.value_or(QByteArray())));
    return parts;
}

QStringList describeNotifications(const QByteArray &message)
{
    BinaryStream s(message);
    const auto pdu = Ocp1NotificationPdu::deserialize(s);
    QStringList parts;
    for (const auto &n : pdu.notifications) {
        const auto &e = n.parameters.eventData;
        // The value and the change type go in through one arg call, so a "%11" inside the value's
        // text is not taken for a placeholder.
        parts << QStringLiteral("ntf target=%1 method=%2.%3 context=%4 emitter=%5 event=%6.%7 property=%8.%9 value=%10 change=%11")
                     .arg(n.targetONo)
                     .arg(n.methodId.defLevel)
                     .arg(n.methodId.methodIndex)
                     .arg(ocaText(n.parameters.context.data))
                     .arg(e.event.emitterONo.value)
                     .arg(e.event.eventId.defLevel)
                     .arg(e.event.eventId.eventIndex)
                     .arg(e.data.propertyId.defLevel)
                     .arg(e.data.propertyId.propertyIndex)
                     .arg(valueText(e.data.propertyValue), toString(e.data.changeType).section(QLatin1Char('.'), 1));
    }
    return parts;
}
}  // namespace

QString describeOcp1Message(const QByteArray &message)
{
    QStringList warnings;
    // Logging goes to a local list while decoding. The lambda refers to that local, so the
    // previous sink must be back in place before this function returns.
    const Log::Sink previous = Log::setSink([&warnings](const LogRecord &r) { warnings << r.message; });
    QString text;
    try {
        BinaryStream s(message);
        const quint8 sync = s.readUint8();
        const auto header = Ocp1ResponseHeader::deserialize(s);
        QStringList parts;
        // Commands and keep-alives are read on from s, which stands just after the header.
        // Responses and notifications start again from the whole message, because their decoders
        // read the header themselves.
        switch (header.pduType) {
        case PduType::ocaCmd:
        case PduType::ocaCmdRrq: parts = describeCommands(s, header.messageCount); break;
        case PduType::ocaRsp: parts = describeResponses(message); break;
        case PduType::ocaNtf: parts = describeNotifications(message); break;
        case PduType::ocaKeepAlive: parts << QStringLiteral("keepalive heartbeat=%1").arg(s.readUint16()); break;
        }
        text = QStringLiteral("%1 size=%2 count=%3")
                   .arg(toString(header.pduType).section(QLatin1Char('.'), 1))
                   .arg(header.pduSize)
                   .arg(header.messageCount);
        // A wrong sync byte is only noted in the text; the rest of the message is still decoded.
        if (sync != 0x3B)
            text += QStringLiteral(" sync=0x%1").arg(sync, 2, 16, QLatin1Char('0'));
        if (!parts.isEmpty())
            text += QStringLiteral(": ") + parts.join(QStringLiteral(" | "));
    } catch (const std::exception &e) {
        // Replaces the whole result: parts decoded before the error are not printed, but warnings
        // are still added below.
        text = QStringLiteral("error: ") + exceptionText(e);
    }
    Log::setSink(previous);
    for (const auto &w : warnings)
        text += QStringLiteral(" (warning: %1)").arg(w);
    return text;
}

QString describeHexLine(const QString &line)
{
    QString compact = line;
    // Removes "0x" prefixes, white space, colons and commas, so "0x3B, 00" becomes "3B00".
    compact.remove(QRegularExpression(QStringLiteral("0x|[\\s:,]"), QRegularExpression::CaseInsensitiveOption));
    // The whole text must consist of digit pairs. QByteArray::fromHex skips invalid characters
    // silently, so without this check a typing error would decode as a different message. Empty
    // text matches too and reaches the decoder as an empty message.
    static const QRegularExpression hexOnly(QRegularExpression::anchoredPattern(QStringLiteral("([0-9A-Fa-f]{2})*")));
    if (!hexOnly.match(compact).hasMatch())
        return QStringLiteral("error: not an even run of hex digits");
    return describeOcp1Message(QByteArray::fromHex(compact.toLatin1()));
}
