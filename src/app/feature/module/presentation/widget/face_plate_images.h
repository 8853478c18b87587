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
// The picture scaled smoothly to the size (in device pixels), shared per
// picture and size: tiles of a model paint it by copying, not by scaling it
// on every paint (which, with the list's tiles appearing as hosts connect,
// was a large part of those turns).
QImage scaled(const QImage &image, QSize size);
// Pictures decoded so far (each file once while it stays cached).
int decodeCount();

}  // namespace face_plate_images
