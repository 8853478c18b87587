#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

// Faceplate pictures decoded once per file and shared by every view that
// shows them (QImage data is implicitly shared). Decoding the PNG per tile
// made a growing host list cost in proportion to every tile on each change.
// A served file is decoded off the loop as it arrives (`decode`, then
// `remember`); a large one decoded on the loop held it for a fifth of a
// second. What is kept is no larger than the views draw it: a full-size
// picture of a 15 MB file took over 40 MB for each model.
namespace face_plate_images {

// The largest box a view covers with a faceplate: a stereo tile of the
// creator grid is the widest, a library tile the highest.
inline constexpr QSize kLargestBox{370, 78};

// The highest pixel ratio of the screens, 1 without any. On the loop.
qreal pixelRatio();
// The size a picture is kept at: scaled down, keeping its shape, until it
// just covers the largest box at that pixel ratio; never enlarged.
QSize keptSize(QSize picture, qreal pixelRatio);
// The picture of the PNG bytes at its kept size; a null image for bytes that
// do not decode. Any thread.
QImage decode(const QByteArray &png, qreal pixelRatio);
// Takes a picture decoded elsewhere as the one of these bytes, so that views
// given the same bytes do not decode them. On the loop, as all below.
void remember(const QByteArray &png, const QImage &picture);

// The picture of the PNG bytes; a null image for bytes that do not decode.
QImage image(const QByteArray &png);
// The same picture scaled smoothly to the height, shared per file and height.
QImage scaledToHeight(const QByteArray &png, int height);
// The picture scaled smoothly to the size (in device pixels), shared per
// picture and size: tiles of a model paint it by copying, not by scaling it
// on every paint (which, with the list's tiles appearing as hosts connect,
// was a large part of those turns).
QImage scaled(const QImage &image, QSize size);
// Pictures decoded on the loop so far (each file once while it stays cached);
// those remembered are not counted.
int decodeCount();

}  // namespace face_plate_images
