#pragma once

#include "core/aes70/ocp1/ocp1_parameters.h"
#include "core/aes70/ocp1/pdu_type.h"

#include <QByteArray>

// One command: size, handle, target, method id, parameter block.
class Ocp1Command : public OcaSerializable {
public:
    static constexpr int fixedSize = 16;

    // Encodes the parameter block once to know the command size; an
    // unsupported parameter fails here.
    Ocp1Command(int defLevel, quint32 handle, int methodIndex, int parameterCount,
                std::optional<QList<Ocp1Parameter>> parameters, quint32 targetONo);

    qint64 commandSize() const { return _commandSize; }
    quint32 handle() const { return _handle; }

    void serialize(BinaryStream &stream) const override;

private:
    qint64 _commandSize;
    quint32 _handle;
    quint32 _targetONo;
    int _defLevel;
    int _methodIndex;
    QByteArray _paramters;  // the encoded parameter block
};

// Sync byte, header (always ocaCmdRrq: every command wants its response),
// then the commands in order.
class Ocp1CommandPdu : public OcaSerializable {
public:
    explicit Ocp1CommandPdu(QList<Ocp1Command> commands);

    void serialize(BinaryStream &stream) const override;

private:
    quint8 _syncVal = SyncVal;
    qint64 _dataLength = 0;
    QList<Ocp1Command> _commands;
};

class Ocp1KeepAlivePdu : public OcaSerializable {
public:
    explicit Ocp1KeepAlivePdu(int heartBeatTime) : heartBeatTime(heartBeatTime) {}

    int heartBeatTime;  // seconds

    void serialize(BinaryStream &stream) const override;

private:
    quint8 _syncVal = SyncVal;
};
