/*
 * Appends fields to a byte buffer and reads them back by position, big-endian except for one
 * little-endian read. The reads go through take(), which checks the range, moves readIndex and
 * hands out a pointer to the bytes; failTake() throws when they are not there. A stream made over
 * a message reads that message, while one made empty reads what it has written itself.
 */
#include "core/aes70/ocp1/binary_stream.h"

#include "core/aes70/helper/oca_error.h"

#include <QStringDecoder>

#include <bit>
#include <cstring>

BinaryStream::BinaryStream(QByteArray readBuffer) : m_readBuffer(std::move(readBuffer)) {}

void BinaryStream::writeFloat32(double d)
{
    // Narrowed to float first, so precision beyond 32 bits is lost; 1.0 goes out as 3F 80 00 00.
    writeUint32(std::bit_cast<quint32>(float(d)));
}

void BinaryStream::write(const QByteArray &bytes)
{
    m_written.append(bytes);
}

void BinaryStream::patchUint32(qsizetype at, quint32 v)
{
    // The caller must keep at + 4 within writtenSize(), since this overwrites and does not grow
    // the buffer.
    qToBigEndian(v, m_written.data() + at);
}

void BinaryStream::writeString(const QString &s)
{
    const QByteArray utf8 = s.toUtf8();
    // A longer text cannot be framed by the uint16 count.
    if (utf8.size() > 0xFFFF)
        throw OcaError(OcaErrorKind::argument, QStringLiteral("String of %1 UTF-8 bytes is too long").arg(utf8.size()));
    // The count is in bytes, not characters: "é" is written as 00 02 C3 A9.
    writeUint16(utf8.size());
    write(utf8);
}

void BinaryStream::failTake(qint64 n)
{
    // Like a read that succeeded, a failed one moves readIndex past its bytes.
    const qsizetype start = readIndex;
    // A negative length throws before the move, so readIndex stays where it was.
    if (n < 0)
        throw OcaError(OcaErrorKind::range, QStringLiteral("Negative read length %1").arg(n));
    readIndex += n;
    throw OcaError(OcaErrorKind::range,
                   QStringLiteral("Reading %1 bytes at %2 exceeds the %3 bytes of the message").arg(n).arg(start).arg(source().size()));
}

quint32 BinaryStream::readUint32LE()
{
    const auto *p = reinterpret_cast<const quint8 *>(take(4));
    // Each byte is widened before its shift, so a last byte of 80 hex or more cannot overflow a
    // signed int; 01 00 00 00 gives 1.
    return (quint32(p[3]) << 24) | (quint32(p[2]) << 16) | (quint32(p[1]) << 8) | quint32(p[0]);
}

double BinaryStream::readFloat32()
{
    return double(std::bit_cast<float>(readUint32()));
}

double BinaryStream::readFloat64()
{
    // One take of 8 bytes: a short read moves past all of them, like every read.
    const auto *p = reinterpret_cast<const quint8 *>(take(8));
    quint64 bits = 0;
    // The first byte is shifted up seven more times after it is added and ends in bits 56 to 63.
    for (int i = 0; i < 8; ++i)
        bits = (bits << 8) | p[i];
    return std::bit_cast<double>(bits);
}

QByteArray BinaryStream::read(qint64 n)
{
    const char *p = take(n);
    // This copies the bytes, so the result outlives the stream, unlike that of readView().
    return QByteArray(p, n);
}

QString BinaryStream::readString()
{
    const quint16 count = readUint16();
    const char *p = take(count);
    // ConvertInitialBom: a leading U+FEFF is text (a pasted label), not a marker to drop.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // readIndex is already past the text here, so after a format error the stream stands at the
    // next field.
    QString text = decoder.decode(QByteArrayView(p, count));
    if (decoder.hasError())
        throw OcaError(OcaErrorKind::format, QStringLiteral("Invalid UTF-8 in string of %1 bytes").arg(count));
    return text;
}

qsizetype BinaryStream::addOffset(qint64 n)
{
    // Returns the position before the move; the range is left for the next read to check.
    const qsizetype at = readIndex;
    readIndex += n;
    return at;
}

qsizetype BinaryStream::remaining() const
{
    const qsizetype left = source().size() - readIndex;
    return left > 0 ? left : 0;
}

void BinaryStream::requireItems(qint64 count, qint64 itemSize) const
{
    // Dividing keeps the test itself from overflowing: with 10 bytes left and items of 4, a count
    // of 2 passes and 3 fails. A count of zero or less passes.
    if (count > 0 && itemSize > 0 && count > remaining() / itemSize)
        throw OcaError(OcaErrorKind::range,
                       QStringLiteral("Count %1 needs at least %2 bytes, %3 left").arg(count).arg(count * itemSize).arg(remaining()));
}

QByteArray BinaryStream::buffer() const
{
    return source();
}
