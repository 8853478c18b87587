#pragma once

#include "box/value.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace morvi::box {

class TypeRegistry;

namespace KeyType {
inline constexpr std::uint8_t Int = 0;
inline constexpr std::uint8_t Text = 1;
}  // namespace KeyType

// Length field and checksum.
inline constexpr std::uint32_t MinFrameLength = 8;

// One decoded frame: a key and its value, or a deletion of the key.
struct Frame {
    Key key = Key(0);
    bool deleted = false;
    Value value;
};

// The standard CRC-32 (as in ZIP and PNG).
std::uint32_t crc32Of(const char *data, std::size_t size);

// Appends one frame to out: the whole frame for a value, or a deletion frame
// when value is nullptr. Returns the frame's length. Throws BoxError for a
// text key of more than 255 UTF-8 bytes and for values it cannot write; out is
// left as it was then.
std::uint32_t appendFrame(QByteArray &out, const TypeRegistry &registry, const Key &key, const Value *value);

// The length of the frame at data when it is whole and sound (length field at
// least 8, no longer than the bytes left, checksum matching); nothing else.
std::optional<std::uint32_t> soundFrameLength(const char *data, std::size_t left);

// Decodes a sound frame of the given length. Throws BoxError for an unknown
// key type, an unregistered value type and counts that overrun the frame.
Frame decodeFrame(const TypeRegistry &registry, const char *data, std::uint32_t length);

}  // namespace morvi::box
