#pragma once

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <utility>
#include <vector>

// Replaces marker colours while an SVG is read: every fill, stroke or
// gradient stop drawn in a marker colour takes the mapped colour, and a
// mapped colour that is not opaque multiplies the part's opacity. Other
// colours are drawn as they are.
class SvgColorMapper {
public:
    SvgColorMapper() = default;
    SvgColorMapper &map(QRgb marker, QColor to);

    bool isEmpty() const { return m_map.empty(); }
    // Rewritten SVG text; the input unchanged when nothing is mapped.
    QByteArray apply(const QByteArray &svg) const;
    // Identifies the mapping in cache keys.
    QString key() const;

private:
    std::vector<std::pair<QRgb, QColor>> m_map;  // marker as 0xRRGGBB
};

// Pixmaps of SVG assets, drawn once per file, colour mapping, size and
// device pixel ratio and then served from the cache.
class SvgPictureCache {
public:
    static QPixmap pixmap(const QString &resource, const SvgColorMapper &mapper, QSize size, qreal dpr);
    // Draws without the cache (the first draw of a pixmap).
    static QPixmap render(const QString &resource, const SvgColorMapper &mapper, QSize size, qreal dpr);
    static void clear();
    static int size();
    // The intrinsic size of an SVG asset (its width and height), or empty.
    static QSize intrinsicSize(const QString &resource);
};
