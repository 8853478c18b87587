#pragma once

#include <QByteArray>
#include <QImage>

// Faceplate pictures decoded once per file and shared by every view that
// shows them (QImage data is implicitly shared). Decoding the PNG per tile
// made a growing host list cost in proportion to every tile on each change.
namespace face_plate_images {

// The picture of the PNG bytes; a null image for bytes that do not decode.
QImage image(const QByteArray &png);
// The same picture scaled smoothly to the height, shared per file and height.
QImage scaledToHeight(const QByteArray &png, int height);
// Pictures decoded so far (each file once while it stays cached).
int decodeCount();

}  // namespace face_plate_images
