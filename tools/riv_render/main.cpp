// riv-render FILE.riv OUT.png [ARTBOARD]: draws one artboard (the default one
// when none is named) in its initial state to a PNG, for looking at faceplates.

#include <QFile>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "riv/riv_scene.h"

namespace {

int refuse(const QString &why)
{
    std::fprintf(stderr, "riv-render: %s\n", why.toLocal8Bit().constData());
    return 1;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: riv-render FILE.riv OUT.png [ARTBOARD]\n");
        return 2;
    }
    const QString in = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    const QString artboard = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();

    QFile f(in);
    if (!f.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("cannot read %1: %2").arg(in, f.errorString()));
    QString reason;
    auto file = morvi::riv::File::decode(f.readAll(), &reason);
    if (!file)
        return refuse(QStringLiteral("%1: %2").arg(in, reason));
    auto scene = morvi::riv::createScene(file, artboard, {}, &reason);
    if (!scene)
        return refuse(QStringLiteral("%1: %2").arg(in, reason));

    const QSizeF size = scene->size();
    const double longest = std::max(size.width(), size.height());
    if (!(longest > 0) || !std::isfinite(longest))
        return refuse(QStringLiteral("artboard \"%1\" has no size").arg(scene->artboardName()));
    // Small artboards are scaled up so there is something to look at; big ones down.
    const double scale = std::clamp(512.0 / longest, 1.0 / 1024, 8.0);
    const int w = std::clamp(static_cast<int>(std::ceil(size.width() * scale)), 1, 4096);
    const int h = std::clamp(static_cast<int>(std::ceil(size.height() * scale)), 1, 4096);
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        scene->draw(painter, QRectF(0, 0, w, h), morvi::riv::Fit::Contain);
    }
    if (!image.save(out, "PNG"))
        return refuse(QStringLiteral("cannot write %1").arg(out));
    return 0;
}
