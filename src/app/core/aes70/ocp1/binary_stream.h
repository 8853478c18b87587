#pragma once

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <optional>

// Byte writer and positional reader in network byte order. A stream is made
// empty (to write a message) or over a received message (to read it).
class BinaryStream {
public:
    BinaryStream() = default;
    explicit BinaryStream(QByteArray readBuffer);

    // Position of the next byte to read; the PDU decoders measure parts with it.
    qsizetype readIndex = 0;

    void writeUint8(qint64 v) { *extend(1) = char(quint8(v & 0xFF)); }
    void writeInt8(qint64 v) { writeUint8(v); }
    void writeUint16(qint64 v) { qToBigEndian(quint16(v & 0xFFFF), extend(2)); }
    void writeUint32(qint64 v) { qToBigEndian(quint32(v & 0xFFFFFFFF), extend(4)); }
    void writeFloat32(double d);
    void write(const QByteArray &bytes);

    // n more written bytes, left for the caller to fill at once: a message of
    // known size is written by pointer, without a check per field.
    char *extend(qsizetype n)
    {
        const qsizetype at = m_written.size();
        m_written.resize(at + n);
        return m_written.data() + at;
    }

    // Room for n more written bytes, so that a message grows in one step.
    void reserve(qsizetype n) { m_written.reserve(m_written.size() + n); }
    // Empties the written bytes and keeps their room, for the next message.
    void clearWritten() { m_written.resize(0); }
    qsizetype writtenSize() const { return m_written.size(); }
    // Overwrites four written bytes at `at` (a size known only after what follows).
    void patchUint32(qsizetype at, quint32 v);

    // Every read moves readIndex on first; when the bytes are not all there it
    // fails with a range error and readIndex stays moved.
    quint8 readUint8() { return quint8(*take(1)); }
    bool readBoolean() { return readUint8() == 1; }
    quint16 readUint16() { return qFromBigEndian<quint16>(take(2)); }
    qint16 readInt16() { return qint16(readUint16()); }
    quint32 readUint32() { return qFromBigEndian<quint32>(take(4)); }
    quint32 readUint32LE();
    double readFloat32();
    double readFloat64();
    QByteArray read(qint64 n);
    // Like read(), without a copy: valid while the stream's buffer is.
    QByteArrayView readView(qint64 n) { return QByteArrayView(take(n), n); }
    // The OCA string: uint16 count of UTF-8 bytes, then the bytes; bad UTF-8
    // fails with a format error.
    QString readString();
    void writeString(const QString &s);

    qsizetype addOffset(qint64 n);

    // Bytes between readIndex and the end; 0 when readIndex is past the end.
    qsizetype remaining() const;
    // Fails with a range error unless `count` items of at least `itemSize`
    // bytes each can still follow; checked before anything is allocated.
    void requireItems(qint64 count, qint64 itemSize) const;

    // The read buffer, or the bytes written so far.
    QByteArray buffer() const;
    const QByteArray &written() const { return m_written; }

private:
    // The n bytes at readIndex; the check is inline, the failure is not.
    const char *take(qint64 n)
    {
        const qsizetype start = readIndex;
        const QByteArray &src = source();
        if (n < 0 || start < 0 || start > src.size() || n > src.size() - start) [[unlikely]]
            failTake(n);
        readIndex += n;
        return src.constData() + start;
    }
    [[noreturn]] void failTake(qint64 n);
    const QByteArray &source() const { return m_readBuffer ? *m_readBuffer : m_written; }

    QByteArray m_written;
    std::optional<QByteArray> m_readBuffer;
};
