#pragma once

#include <QVariant>

#include <functional>

class BinaryStream;

// A decoder of one response's parameters: (stream, parameter count) -> value.
template<class T>
using OcaResponseDecoder = std::function<T(BinaryStream &, int parameterCount)>;

// Decoder of one notified value, chosen by the code in the subscriber context.
using OcaValueDecoder = std::function<QVariant(BinaryStream &)>;

namespace OcaDeserializerUtils {
// 1 boolean, 2 uint8, 3 uint16, 4 string, 5 float64, 6 float32, 7 uint32,
// 8 uint32 little-endian; any other code fails with
// "Unknown OcaDeserializer code: " and the code.
OcaValueDecoder forCode(int code);

// Reads one value and ignores the parameter count.
template<class T>
OcaResponseDecoder<T> singleParameter(std::function<T(BinaryStream &)> decoder)
{
    return [decoder = std::move(decoder)](BinaryStream &stream, int) { return decoder(stream); };
}
}  // namespace OcaDeserializerUtils
