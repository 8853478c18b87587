#include "core/aes70/ocp1/ocp1_command.h"

#include "core/aes70/ocp1/binary_stream.h"
#include "core/aes70/ocp1/ocp1_header.h"

Ocp1Command::Ocp1Command(int defLevel, quint32 handle, int methodIndex, int parameterCount,
                         std::optional<QList<Ocp1Parameter>> parameters, quint32 targetONo)
    : _handle(handle), _targetONo(targetONo), _defLevel(defLevel), _methodIndex(methodIndex),
      _parameterCount(parameterCount), _parameters(std::move(parameters))
{
    if (_parameters)
        for (const auto &p : *_parameters)
            _commandSize += p.encodedSize();
}

Ocp1Command::Ocp1Command(int defLevel, quint32 handle, int methodIndex, Ocp1Parameter parameter, quint32 targetONo)
    : _handle(handle), _targetONo(targetONo), _defLevel(defLevel), _methodIndex(methodIndex), _parameterCount(1),
      _single(std::move(parameter))
{
    _commandSize += _single->encodedSize();
}

namespace {
void put16(char *at, quint32 v)
{
    at[0] = char((v >> 8) & 0xFF);
    at[1] = char(v & 0xFF);
}

void put32(char *at, quint32 v)
{
    put16(at, v >> 16);
    put16(at + 2, v);
}

// Appends the bytes without copying them into a container first.
void append(BinaryStream &stream, const char *bytes, qsizetype n) { stream.write(QByteArray::fromRawData(bytes, n)); }
}  // namespace

void Ocp1Command::serialize(BinaryStream &stream) const
{
    // The fixed fields and the parameter count in one append.
    char head[fixedSize + 1];
    put32(head, quint32(_commandSize));
    put32(head + 4, _handle);
    put32(head + 8, _targetONo);
    put16(head + 12, quint32(_defLevel));
    put16(head + 14, quint32(_methodIndex));
    head[16] = char(_parameterCount & 0xFF);
    append(stream, head, sizeof head);
    if (_single)
        _single->serialize(stream);
    else if (_parameters)
        for (const auto &p : *_parameters)
            p.serialize(stream);
}

Ocp1CommandPdu::Ocp1CommandPdu(QList<Ocp1Command> commands) : _commands(std::move(commands)) {}

void Ocp1CommandPdu::serialize(BinaryStream &stream) const { write(stream, std::span(_commands.constData(), _commands.size())); }

void Ocp1CommandPdu::write(BinaryStream &stream, std::span<const Ocp1Command> commands)
{
    qint64 dataLength = 0;
    for (const auto &c : commands)
        dataLength += c.commandSize();
    stream.reserve(1 + Ocp1Header::size + dataLength);
    // Sync byte and header as Ocp1Header writes them: version 0, PDU size, type, count.
    char head[1 + Ocp1Header::size];
    head[0] = char(SyncVal);
    put16(head + 1, 0);
    put32(head + 3, quint32(dataLength + Ocp1Header::size));
    head[7] = char(int(PduType::ocaCmdRrq));
    put16(head + 8, quint32(commands.size()));
    append(stream, head, sizeof head);
    for (const auto &c : commands)
        c.serialize(stream);
}

void Ocp1KeepAlivePdu::serialize(BinaryStream &stream) const
{
    stream.writeInt8(_syncVal);
    Ocp1Header(1, 2, PduType::ocaKeepAlive).serialize(stream);
    stream.writeUint16(heartBeatTime);
}
