#pragma once

#include "core/aes70/ocp1/ocp1_parameters.h"
#include "core/aes70/ocp1/pdu_type.h"

#include <QByteArray>

#include <array>
#include <optional>
#include <span>

// One command: size, handle, target, method id, parameter block. The
// parameters are kept as values and written straight into the message.
class Ocp1Command : public OcaSerializable {
public:
    static constexpr int fixedSize = 16;

    // Sizes the parameter block once; an unsupported parameter fails here.
    Ocp1Command(int defLevel, quint32 handle, int methodIndex, int parameterCount, std::optional<QList<Ocp1Parameter>> parameters,
                quint32 targetONo);
    // A command of one parameter, held without a list.
    Ocp1Command(int defLevel, quint32 handle, int methodIndex, Ocp1Parameter parameter, quint32 targetONo);

    qint64 commandSize() const { return _commandSize; }
    quint32 handle() const { return _handle; }

    void serialize(BinaryStream &stream) const override;
    qsizetype encodedSize() const override { return _commandSize; }

    // Whether writeTo() serves: no parameter needs a stream.
    bool writesDirectly() const { return _direct; }
    // Writes the commandSize() bytes at `out`, returns the end; only when
    // writesDirectly().
    char *writeTo(char *out) const;

private:
    void encodeHead(int defLevel, int methodIndex, int parameterCount, quint32 targetONo);
    bool parametersWriteDirectly() const;

    qint64 _commandSize = fixedSize + 1;
    quint32 _handle;
    // The fixed fields and the parameter count, encoded once.
    std::array<char, fixedSize + 1> _head;
    bool _direct = true;
    std::optional<QList<Ocp1Parameter>> _parameters;
    std::optional<Ocp1Parameter> _single;
};

// Sync byte, header (always ocaCmdRrq: every command wants its response),
// then the commands in order.
class Ocp1CommandPdu : public OcaSerializable {
public:
    explicit Ocp1CommandPdu(QList<Ocp1Command> commands);

    void serialize(BinaryStream &stream) const override;
    // Writes the PDU of these commands into the stream, after reserving its
    // room once: nothing is allocated per command.
    static void write(BinaryStream &stream, std::span<const Ocp1Command> commands);

private:
    static char *writeHead(char *out, qint64 dataLength, qsizetype count);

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
