/*
 * Writes the header of outgoing messages and reads that of received ones, with the same nine bytes
 * in both: version, PDU size, type and message count. The sync byte before them is left to the
 * caller.
 */
#include "core/aes70/ocp1/ocp1_header.h"

#include "core/aes70/ocp1/binary_stream.h"

// Callers pass the length of the data alone; the header's own nine bytes are added here.
Ocp1Header::Ocp1Header(int messageCount, qint64 dataLength, PduType pduType)
    : _pduSize(dataLength + size), _pduType(pduType), _messageCount(messageCount)
{
}

void Ocp1Header::serialize(BinaryStream &stream) const
{
    stream.writeUint16(_protocolVersion);
    stream.writeUint32(_pduSize);
    stream.writeUint8(int(_pduType));
    stream.writeUint16(_messageCount);
}

Ocp1ResponseHeader Ocp1ResponseHeader::deserialize(BinaryStream &stream)
{
    Ocp1ResponseHeader h;
    // Each read moves the stream on, so these lines must stay in wire order; a buffer that ends
    // early throws a range error.
    h.protocolVersion = stream.readUint16();
    h.pduSize = stream.readUint32();
    h.pduType = pduTypeFromIndex(stream.readUint8());
    h.messageCount = stream.readUint16();
    return h;
}

QString Ocp1ResponseHeader::toString() const
{
    return QStringLiteral("Ocp1ResponseHeader {protocolVersion: %1, pduSize: %2, pduType: %3, messageCount: %4}")
        .arg(protocolVersion)
        .arg(pduSize)
        .arg(::toString(pduType))
        .arg(messageCount);
}
