#pragma once

#include "core/aes70/oca/data_types/oca_serializable.h"
#include "core/aes70/ocp1/pdu_type.h"

#include <QString>

class BinaryStream;

// The 9 bytes after the sync byte. Sent with protocol version 0 (not the 1
// of AES70): the devices expect 0.
class Ocp1Header : public OcaSerializable {
public:
    static constexpr int size = 9;

    Ocp1Header(int messageCount, qint64 dataLength, PduType pduType);

    void serialize(BinaryStream &stream) const override;

private:
    int _protocolVersion = 0;
    qint64 _pduSize;
    PduType _pduType;
    int _messageCount;
};

class Ocp1ResponseHeader {
public:
    int protocolVersion = 0;
    quint32 pduSize = 0;
    PduType pduType = PduType::ocaRsp;
    int messageCount = 0;

    static Ocp1ResponseHeader deserialize(BinaryStream &stream);
    QString toString() const;
};
