// morvi-render-icons ASSETS_DIR: renders every assets/icon_sources/*.svg to a
// 64 x 64 PNG in assets/images/app_icon/ ("creator_page" becomes
// assets/images/creator.png), so that icons stay sharp at twice their largest
// logical size.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

// Carries on after a bad icon, so one run reports them all. Returns 0 when every icon was written,
// 1 when any failed and 2 for wrong usage.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: morvi-render-icons ASSETS_DIR\n");
        return 2;
    }
    const QDir assets(QString::fromLocal8Bit(argv[1]));
    const QDir sources(assets.filePath(QStringLiteral("icon_sources")));
    // QImage::save does not create directories, so the output path has to exist first.
    assets.mkpath(QStringLiteral("images/app_icon"));
    int failures = 0;
    for (const QString &file : sources.entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name)) {
        QSvgRenderer renderer(sources.filePath(file));
        if (!renderer.isValid()) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(file));
            ++failures;
            continue;
        }
        QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, which would show wherever the drawing leaves
        // gaps.
        image.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the image is saved.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            // The drawing is fitted to the whole square, so a source that is not square is
            // stretched.
            renderer.render(&p, QRectF(0, 0, 64, 64));
        }
        // Drops only the last suffix: "a.b.svg" gives "a.b".
        const QString name = QFileInfo(file).completeBaseName();
        const QString out = name == QLatin1String("creator_page") ? assets.filePath(QStringLiteral("images/creator.png"))
                                                                  : assets.filePath(QStringLiteral("images/app_icon/%1.png").arg(name));
        if (!image.save(out, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
