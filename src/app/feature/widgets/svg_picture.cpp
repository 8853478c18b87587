/*
 * Recolours SVG assets and keeps the rendered pixmaps in a cache. SvgPictureCache::pixmap looks up
 * a key made of resource, mapping, size and pixel ratio; on a miss, render takes the asset's
 * bytes, has SvgColorMapper::apply rewrite the marker colours in the XML and lets QSvgRenderer
 * draw the result. Two static tables hold the shared state: file bytes, kept until the process
 * ends, and pixmaps, kept until clear(). Neither is locked, so calls belong on the GUI thread,
 * where QPixmap is meant to be used.
 */
#include "feature/widgets/svg_picture.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <optional>

namespace {

// Gives the colour without alpha, so that "white" and "#fff" both become 0xffffff and compare
// equal to a marker. Values that name no plain colour, such as "none", a gradient reference or
// "currentColor", give nullopt and are left unmapped by the callers.
std::optional<QRgb> parseColour(QStringView value)
{
    const QString v = value.trimmed().toString();
    if (v.isEmpty() || v == QLatin1String("none") || v.startsWith(QLatin1String("url(")))
        return std::nullopt;
    const QColor c = QColor::fromString(v);
    if (!c.isValid())
        return std::nullopt;
    return c.rgb() & 0xFFFFFF;
}

// Alpha is dropped here; the callers write it as a separate opacity attribute.
QString colourText(const QColor &c)
{
    return c.name(QColor::HexRgb).toUpper();
}

QString opacityText(double v)
{
    // QString::number ignores the locale, so the decimal separator is a point, as SVG requires.
    return QString::number(v, 'g', 4);
}

// The attribute that carries the opacity of a colour attribute.
QString opacityAttributeOf(const QString &colourAttribute)
{
    // The opacity of "stop-color" is not named by adding a suffix, as that of "fill" is
    // ("fill-opacity").
    if (colourAttribute == QLatin1String("stop-color"))
        return QStringLiteral("stop-opacity");
    return colourAttribute + QStringLiteral("-opacity");
}

bool isColourAttribute(QStringView name)
{
    return name == QLatin1String("fill") || name == QLatin1String("stroke") || name == QLatin1String("stop-color") ||
        name == QLatin1String("color");
}

// The first match wins, so a marker mapped twice keeps its earlier colour. The pointer leads into
// the map and holds only while that is unchanged.
const QColor *lookup(const std::vector<std::pair<QRgb, QColor>> &map, QRgb rgb)
{
    for (const auto &[from, to] : map)
        if (from == rgb)
            return &to;
    return nullptr;
}

// Rewrites "fill:#fff;stroke:..." declarations.
QString mapStyle(const QString &style, const std::vector<std::pair<QRgb, QColor>> &map)
{
    QStringList out;
    // Collected during the loop and appended as declarations of their own: with white mapped to
    // red at alpha 128, "fill:#fff" becomes "fill:#FF0000;fill-opacity:0.502".
    QHash<QString, double> extraOpacity;
    for (const QString &decl : style.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int colon = decl.indexOf(QLatin1Char(':'));
        if (colon < 0) {
            out << decl;
            continue;
        }
        const QString name = decl.left(colon).trimmed();
        const QString value = decl.mid(colon + 1).trimmed();
        const auto rgb = isColourAttribute(name) ? parseColour(value) : std::nullopt;
        const QColor *to = rgb ? lookup(map, *rgb) : nullptr;
        if (!to) {
            out << decl;
            continue;
        }
        out << name + QLatin1Char(':') + colourText(*to);
        if (to->alpha() < 255)
            extraOpacity.insert(opacityAttributeOf(name), to->alphaF());
    }
    for (auto it = extraOpacity.cbegin(); it != extraOpacity.cend(); ++it)
        out << it.key() + QLatin1Char(':') + opacityText(it.value());
    return out.join(QLatin1Char(';'));
}

// Each resource is read once. A file that cannot be opened is remembered as empty bytes, so later
// calls do not try again.
QByteArray readAsset(const QString &resource)
{
    static QHash<QString, QByteArray> files;
    auto it = files.find(resource);
    if (it == files.end()) {
        QFile f(resource);
        it = files.insert(resource, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
    }
    return *it;
}

// The pixel ratio is part of the key because the same logical size needs a different number of
// pixels on another screen.
struct CacheKey {
    QString resource;
    QString colours;
    QSize size;
    qreal dpr;
    bool operator==(const CacheKey &) const = default;
};

size_t qHash(const CacheKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.resource, k.colours, k.size.width(), k.size.height(), k.dpr);
}

QHash<CacheKey, QPixmap> &cache()
{
    static QHash<CacheKey, QPixmap> c;
    return c;
}

}  // namespace

SvgColorMapper &SvgColorMapper::map(QRgb marker, QColor to)
{
    // Masked the same way as in parseColour; with alpha bits left in, a marker such as 0xFFFFFFFF
    // would match nothing.
    m_map.emplace_back(marker & 0xFFFFFF, to);
    return *this;
}

// Describes the mapping as text for the cache, target alpha included: white to opaque black gives
// "ffffff>ff000000;". The same pairs in another order give another key, which costs a second
// picture but no wrong one.
QString SvgColorMapper::key() const
{
    QString k;
    for (const auto &[from, to] : m_map)
        k += QString::number(from, 16) + QLatin1Char('>') + QString::number(to.rgba(), 16) + QLatin1Char(';');
    return k;
}

QByteArray SvgColorMapper::apply(const QByteArray &svg) const
{
    if (m_map.empty())
        return svg;
    QXmlStreamReader in(svg);
    // Names and xmlns declarations are copied as written.
    in.setNamespaceProcessing(false);
    QByteArray out;
    QXmlStreamWriter w(&out);
    // Only elements and text are copied; comments and the XML declaration are left out. The writer
    // produces UTF-8, which needs no declaration.
    while (!in.atEnd()) {
        in.readNext();
        if (in.isStartElement()) {
            w.writeStartElement(in.qualifiedName().toString());
            // Applied after the attribute loop, because the element's own opacity attribute may
            // stand before or after the colour.
            QHash<QString, double> opacity;  // opacity attributes to multiply
            QXmlStreamAttributes attrs;
            for (const QXmlStreamAttribute &a : in.attributes()) {
                const QString name = a.qualifiedName().toString();
                if (name == QLatin1String("style")) {
                    attrs.append(name, mapStyle(a.value().toString(), m_map));
                    continue;
                }
                const auto rgb = isColourAttribute(name) ? parseColour(a.value()) : std::nullopt;
                const QColor *to = rgb ? lookup(m_map, *rgb) : nullptr;
                if (!to) {
                    attrs.append(a);
                    continue;
                }
                attrs.append(name, colourText(*to));
                if (to->alpha() < 255)
                    opacity.insert(opacityAttributeOf(name), to->alphaF());
            }
            for (auto it = opacity.cbegin(); it != opacity.cend(); ++it) {
                // An opacity the element already has is multiplied, not replaced: 0.5 in the asset
                // and a target alpha of 0.4 give 0.2. The old attribute is removed first, as XML
                // forbids the same attribute twice in one element.
                double base = 1.0;
                for (int i = 0; i < attrs.size(); ++i)
                    if (attrs[i].qualifiedName() == it.key()) {
                        base = attrs[i].value().toDouble();
                        attrs.remove(i);
                        break;
                    }
                attrs.append(it.key(), opacityText(base * it.value()));
            }
            w.writeAttributes(attrs);
        } else if (in.isEndElement()) {
            w.writeEndElement();
        } else if (in.isCharacters()) {
            w.writeCharacters(in.text().toString());
        }
    }
    w.writeEndDocument();
    // After a parse error the output stops partway, so the asset is returned with its colours
    // unchanged.
    return in.hasError() ? svg : out;
}

QPixmap SvgPictureCache::render(const QString &resource, const SvgColorMapper &mapper, QSize size, qreal dpr)
{
    QSvgRenderer renderer(mapper.apply(readAsset(resource)));
    // The image is sized in device pixels: 24 by 24 at ratio 1.5 becomes 36 by 36. An asset that
    // does not parse leaves it fully transparent.
    QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (renderer.isValid()) {
        // The painter ends with this block, before the image is moved into the pixmap.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(size * dpr)));
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    // With the ratio set, drawing the 36-pixel picture covers 24 logical units again.
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

// Entries are not evicted one by one, so each new combination of colours, size and ratio adds a
// pixmap that stays until clear(). Failed renders are kept too, as transparent pictures.
QPixmap SvgPictureCache::pixmap(const QString &resource, const SvgColorMapper &mapper, QSize size, qreal dpr)
{
    CacheKey key{resource, mapper.key(), size, dpr};
    auto &c = cache();
    auto it = c.find(key);
    if (it == c.end())
        it = c.insert(key, render(resource, mapper, size, dpr));
    return *it;
}

void SvgPictureCache::clear()
{
    // Drops the pixmaps only; readAsset keeps its bytes, so the next render does not read the file
    // again.
    cache().clear();
}

int SvgPictureCache::size()
{
    return int(cache().size());
}

// The size the asset itself declares, without any mapping; an invalid QSize when it cannot be
// parsed, so callers should test isValid().
QSize SvgPictureCache::intrinsicSize(const QString &resource)
{
    QSvgRenderer renderer(readAsset(resource));
    return renderer.isValid() ? renderer.defaultSize() : QSize();
}
