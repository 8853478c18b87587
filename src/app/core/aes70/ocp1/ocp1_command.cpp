#include "core/aes70/ocp1/ocp1_command.h"

#include "core/aes70/ocp1/binary_stream.h"
#include "core/aes70/ocp1/ocp1_header.h"

Ocp1Command::Ocp1Command(int defLevel, quint32 handle, int methodIndex, int parameterCount,
                         std::optional<QList<Ocp1Parameter>> parameters, quint32 targetONo)
    : _handle(handle), _targetONo(targetONo), _defLevel(defLevel), _methodIndex(methodIndex)
{
    BinaryStream scratch;
    Ocp1Parameters(parameterCount, std::move(parameters)).serialize(scratch);
    _paramters = scratch.written();
    _commandSize = fixedSize + _paramters.size();
}

void Ocp1Command::serialize(BinaryStream &stream) const
{
    stream.writeUint32(_commandSize);
    stream.writeUint32(_handle);
    stream.writeUint32(_targetONo);
    stream.writeUint16(_defLevel);
    stream.writeUint16(_methodIndex);
    stream.write(_paramters);
}

Ocp1CommandPdu::Ocp1CommandPdu(QList<Ocp1Command> commands) : _commands(std::move(commands))
{
    for (const auto &c : _commands)
        _dataLength += c.commandSize();
}

void Ocp1CommandPdu::serialize(BinaryStream &stream) const
{
    stream.writeInt8(_syncVal);
    Ocp1Header(_commands.size(), _dataLength, PduType::ocaCmdRrq).serialize(stream);
    for (const auto &c : _commands)
        c.serialize(stream);
}

void Ocp1KeepAlivePdu::serialize(BinaryStream &stream) const
{
    stream.writeInt8(_syncVal);
    Ocp1Header(1, 2, PduType::ocaKeepAlive).serialize(stream);
    stream.writeUint16(heartBeatTime);
}
