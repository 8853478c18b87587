/*
 * Encodes commands and the PDUs that carry them. A command settles its size and its first 17 bytes
 * when it is constructed, so a PDU can add up the sizes, write its head and append the commands
 * without patching a length afterwards. When all parameters can write through a pointer, the
 * buffer grows once and the pointer runs through it; otherwise each command appends itself to the
 * stream. Keep-alive messages are written field by field.
 */
#include "core/aes70/ocp1/ocp1_command.h"

#include "core/aes70/ocp1/binary_stream.h"
#include "core/aes70/ocp1/ocp1_header.h"

#include <QtEndian>

#include <cstring>

Ocp1Command::Ocp1Command(int defLevel, quint32 handle, int methodIndex, int parameterCount, std::optional<QList<Ocp1Parameter>> parameters,
                         quint32 targetONo)
    : _handle(handle), _parameters(std::move(parameters))
{
    // The size starts at 17, so parameters of 2 and 4 bytes make it 23. It must be final before
    // encodeHead() stores it in the head.
    if (_parameters)
        for (const auto &p : *_parameters)
            _commandSize += p.encodedSize();
    encodeHead(defLevel, methodIndex, parameterCount, targetONo);
}

Ocp1Command::Ocp1Command(int defLevel, quint32 handle, int methodIndex, Ocp1Parameter parameter, quint32 targetONo)
    : _handle(handle), _single(std::move(parameter))
{
    _commandSize += _single->encodedSize();
    encodeHead(defLevel, methodIndex, 1, targetONo);
}

namespace {
char *put16(char *at, quint32 v)
{
    // qToBigEndian() accepts an unaligned address, which matters because fields here can start at
    // odd offsets.
    qToBigEndian(quint16(v & 0xFFFF), at);
    return at + 2;
}

char *put32(char *at, quint32 v)
{
    qToBigEndian(v, at);
    return at + 4;
}
}  // namespace

void Ocp1Command::encodeHead(int defLevel, int methodIndex, int parameterCount, quint32 targetONo)
{
    // Fills 4 + 4 + 4 + 2 + 2 bytes and then the count byte, 17 in all. The size field counts
    // itself, so a command without parameters says 17.
    char *at = put32(_head.data(), quint32(_commandSize));
    at = put32(at, _handle);
    at = put32(at, targetONo);
    at = put16(at, quint32(defLevel));
    at = put16(at, quint32(methodIndex));
    *at = char(parameterCount & 0xFF);
    // The answer is stored because the parameters do not change after construction.
    _direct = parametersWriteDirectly();
}

bool Ocp1Command::parametersWriteDirectly() const
{
    if (_single)
        return _single->writesDirectly();
    if (_parameters)
        for (const auto &p : *_parameters)
            if (!p.writesDirectly())
                return false;
    // A command without parameters also counts as direct, as its head alone is the whole command.
    return true;
}

char *Ocp1Command::writeTo(char *out) const
{
    std::memcpy(out, _head.data(), _head.size());
    out += _head.size();
    if (_single)
        return _single->writeTo(out);
    if (_parameters)
        for (const auto &p : *_parameters)
            out = p.writeTo(out);
    return out;
}

void Ocp1Command::serialize(BinaryStream &stream) const
{
    if (_direct) {
        // The pointer is used at once, since a later growth of the stream could move the buffer.
        writeTo(stream.extend(_commandSize));
        return;
    }
    // Only the head gets its room here; the parameters append themselves behind it, in list order.
    std::memcpy(stream.extend(qsizetype(_head.size())), _head.data(), _head.size());
    if (_single)
        _single->serialize(stream);
    else if (_parameters)
        for (const auto &p : *_parameters)
            p.serialize(stream);
}

Ocp1CommandPdu::Ocp1CommandPdu(QList<Ocp1Command> commands) : _commands(std::move(commands)) {}

void Ocp1CommandPdu::serialize(BinaryStream &stream) const
{
    write(stream, std::span(_commands.constData(), _commands.size()));
}

void Ocp1CommandPdu::write(BinaryStream &stream, std::span<const Ocp1Command> commands)
{
    qint64 dataLength = 0;
    bool direct = true;
    for (const auto &c : commands) {
        dataLength += c.commandSize();
        // One command that needs a stream sends the whole PDU down the stream path.
        direct = direct && c.writesDirectly();
    }
    // Sync byte and header as Ocp1Header writes them: version 0, PDU size, type, count.
    const qsizetype headSize = 1 + Ocp1Header::size;
    if (!direct) {
        stream.reserve(headSize + dataLength);
        // The returned pointer is dropped on this path, because the commands find their place at
        // the end of the stream.
        writeHead(stream.extend(headSize), dataLength, commands.size());
        for (const auto &c : commands)
            c.serialize(stream);
        return;
    }
    // Every command writes by pointer: the whole PDU grows the buffer once.
    char *out = writeHead(stream.extend(headSize + dataLength), dataLength, commands.size());
    // The end of one command is the start of the next, so each must write exactly commandSize()
    // bytes or the rest would shift.
    for (const auto &c : commands)
        out = c.writeTo(out);
}

char *Ocp1CommandPdu::writeHead(char *out, qint64 dataLength, qsizetype count)
{
    *out++ = char(SyncVal);
    out = put16(out, 0);
    // The PDU size covers header and commands but not the sync byte: one command of 17 bytes gives
    // 26.
    out = put32(out, quint32(dataLength + Ocp1Header::size));
    *out++ = char(int(PduType::ocaCmdRrq));
    return put16(out, quint32(count));
}

void Ocp1KeepAlivePdu::serialize(BinaryStream &stream) const
{
    stream.writeInt8(_syncVal);
    // One message with 2 data bytes, the heartbeat time written next, so the PDU size is 11.
    // Another width for that field needs another length here.
    Ocp1Header(1, 2, PduType::ocaKeepAlive).serialize(stream);
    stream.writeUint16(heartBeatTime);
}
