#pragma once

#include <QByteArray>
#include <QList>

#include <cstddef>
#include <cstdint>

// One fuzz input for the WebSocket frame reader: a mode byte, then what a
// device sends. The mode's top bit puts a valid answer to the upgrade in
// front (so that inputs reach the frames without having to keep it whole);
// its low bits choose how the bytes are cut into reads: 0 as large as the
// app reads, 1 to 63 that many bytes each, 64 to 127 sizes that vary.
namespace websocket_fuzz {

// Reads the input as cut by its mode and again in reads as large as the
// app's, and checks that both tell the same, in an order the protocol
// allows, and that the reader kept within its bounds. Null when all held,
// else what did not.
const char *run(const uint8_t *data, size_t size);

// Seeds: every frame kind and length form, fragments with control frames
// between them, closes, the faults a client must refuse and wrong answers.
QList<QByteArray> seeds();

}  // namespace websocket_fuzz
