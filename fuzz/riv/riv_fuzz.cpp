// Any bytes into the reader; whatever loads is advanced through its inputs and drawn.

#include <QImage>
#include <QPainter>

#include <cstddef>
#include <cstdint>

#include "riv/riv_scene.h"

using namespace morvi::riv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Input that does not decode is an ordinary outcome and ends the run with 0.
    auto file = File::decode(QByteArrayView(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    if (!file)
        return 0;
    QImage image(48, 32, QImage::Format_ARGB32_Premultiplied);
    int artboards = 0;
    for (const ArtboardDef &ab : file->artboards()) {
        // At most three artboards, and below two state machines each, bound the time one input can
        // take. Artboards without a scene count too.
        if (++artboards > 3)
            break;
        auto scene = createScene(file, ab.name);
        if (!scene)
            continue;
        for (std::size_t m = 0; m < ab.stateMachines.size() && m < 2; ++m) {
            // If the machine cannot be made, the scene before it stays and receives these inputs
            // instead.
            auto machine = createScene(file, ab.name, ab.stateMachines[m].name);
            if (machine)
                scene = std::move(machine);
            // Every input gets all three calls whatever its type, so mismatched ones are tried
            // too.
            for (const InputDef &in : ab.stateMachines[m].inputs) {
                scene->setNumber(in.name, 50);
                scene->setBoolean(in.name, true);
                scene->fireTrigger(in.name);
            }
            // No time, one frame at 60 Hz, then a half-second jump.
            scene->advance(0);
            scene->advance(1.0 / 60);
            scene->advance(0.5);
        }
        image.fill(Qt::transparent);
        QPainter p(&image);
        scene->draw(p, QRectF(0, 0, 48, 32), Fit::Contain);
        scene->draw(p, QRectF(0, 0, 48, 32), Fit::Cover, Alignment{-1, 1});
    }
    return 0;
}
