#pragma once

#include "core/aes70/ocp1/binary_stream.h"
#include "core/aes70/ocp1/oca_deserializer_utils.h"

// A response whose single parameter is one byte.
inline const OcaResponseDecoder<int> byteDecoder = [](BinaryStream &s, int) { return int(s.readUint8()); };
