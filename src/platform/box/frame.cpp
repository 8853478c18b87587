/*
 * Converts between key-value pairs and checksummed frames: a little-endian length, the key, an
 * optional value and a CRC-32. appendFrame() writes them, while reading takes two steps:
 * soundFrameLength() checks bounds and checksum, then decodeFrame() parses a frame of that length.
 */
#include "box/frame.h"

#include "box/binary_io.h"
#include "box/box_error.h"
#include "box/type_registry.h"

#include <zlib.h>

#include <limits>

namespace morvi::box {

namespace {

std::uint32_t readLe32(const char *p)
{
    // Unsigned bytes avoid sign extension, and going byte by byte works at any alignment. Bytes
    // 13, 0, 0, 0 give 13.
    const auto *u = reinterpret_cast<const std::uint8_t *>(p);
    return std::uint32_t(u[0]) | (std::uint32_t(u[1]) << 8) | (std::uint32_t(u[2]) << 16) | (std::uint32_t(u[3]) << 24);
}

void putLe32(char *p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * i)) & 0xFF);
}

}  // namespace

std::uint32_t crc32Of(const char *data, std::size_t size)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    const auto *p = reinterpret_cast<const Bytef *>(data);
    // zlib takes at most uInt bytes per call.
    while (size > 0) {
        const uInt chunk = size > std::numeric_limits<uInt>::max() ? std::numeric_limits<uInt>::max() : uInt(size);
        crc = crc32(crc, p, chunk);
        p += chunk;
        size -= chunk;
    }
    return std::uint32_t(crc);
}

std::uint32_t appendFrame(QByteArray &out, const TypeRegistry &registry, const Key &key, const Value *value)
{
    const qsizetype start = out.size();
    try {
        BinaryWriter w(registry, &out);
        w.writeUint32(0);  // length, filled in below
        if (key.isInt()) {
            w.writeByte(KeyType::Int);
            w.writeUint32(key.toInt());
        } else {
            const QByteArray utf8 = key.toText().toUtf8();
            // The key's byte count has a single byte in the frame.
            if (utf8.size() > 255) {
                throw BoxError(QStringLiteral("Text key is %1 UTF-8 bytes long; at most 255 "
                                              "are allowed.")
                                   .arg(utf8.size()));
            }
            w.writeByte(KeyType::Text);
            w.writeByte(std::uint8_t(utf8.size()));
            w.writeRaw(utf8);
        }
        // A null pointer writes no value bytes at all, whereas a stored null value still has its
        // type byte; decodeFrame() tells a deletion from a null by this.
        if (value)
            w.write(*value);
        // The length counts itself and the checksum. Deleting an integer key takes 4 + 1 + 4 bytes
        // plus 4 for the checksum, so 13, with the checksum covering the first 9.
        const qsizetype length = out.size() - start + 4;
        if (length > qsizetype(std::numeric_limits<std::uint32_t>::max()))
            throw BoxError(QStringLiteral("Value too large to store."));
        // The length must be filled in before the checksum is computed, since the checksum covers
        // it.
        putLe32(out.data() + start, std::uint32_t(length));
        w.writeUint32(crc32Of(out.constData() + start, std::size_t(length - 4)));
        return std::uint32_t(length);
    } catch (...) {
        // Drops the half-written frame, leaving earlier frames in the buffer as they were.
        out.truncate(start);
        throw;
    }
}

std::optional<std::uint32_t> soundFrameLength(const char *data, std::size_t left)
{
    if (left < 4)
        return std::nullopt;
    const std::uint32_t length = readLe32(data);
    // Checked before the checksum so that it reads nothing past the data. The lower bound also
    // keeps the subtraction in decodeFrame() from wrapping and makes the replay advance with each
    // accepted frame.
    if (length < MinFrameLength || length > left)
        return std::nullopt;
    if (crc32Of(data, length - 4) != readLe32(data + length - 4))
        return std::nullopt;
    return length;
}

Frame decodeFrame(const TypeRegistry &registry, const char *data, std::uint32_t length)
{
    // Only the bytes between the length field and the checksum are read, so a
    // count that claims more than the frame holds fails here.
    BinaryReader r(registry, data + 4, length - MinFrameLength);
    Frame frame;
    const std::uint8_t keyType = r.readByte();
    if (keyType == KeyType::Int) {
        frame.key = Key(r.readUint32());
    } else if (keyType == KeyType::Text) {
        const std::uint8_t n = r.readByte();
        frame.key = Key(QString::fromUtf8(r.readRaw(n)));
    } else {
        throw BoxError(QStringLiteral("Unsupported key type. Frame might be corrupted."));
    }
    if (r.remaining() == 0) {
        frame.deleted = true;
    } else {
        frame.value = r.read();
    }
    return frame;
}

}  // namespace morvi::box
