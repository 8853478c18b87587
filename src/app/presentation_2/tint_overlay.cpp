/*
 * Shades a box with half-transparent black, rounding all corners or just those of one side. The
 * constructor turns the optional alignment into a Corners value, and each repaint hands it to the
 * static paint, which other painting code can call directly. All callers share one unlocked
 * outline cache, so calls must not overlap between threads.
 */
#include "presentation_2/tint_overlay.h"

#include "presentation_2/theme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <vector>

TintOverlay::TintOverlay(std::optional<Qt::Alignment> alignment, QWidget *parent) : QWidget(parent), m_corners(cornersFor(alignment))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

TintOverlay::Corners TintOverlay::cornersFor(std::optional<Qt::Alignment> alignment)
{
    if (!alignment)
        return Corners::all;
    // The match is exact: Qt::AlignLeft alone, without AlignVCenter, gives the right corners.
    return *alignment == (Qt::AlignLeft | Qt::AlignVCenter) ? Corners::left : Corners::right;
}

namespace {
QPainterPath outline(const QRectF &box, TintOverlay::Corners corners)
{
    const qreal r = theme::size::tintOverlayRadius;
    QPainterPath path;
    path.addRoundedRect(box, r, r);
    // Square off the corners of the side that is not rounded.
    if (corners == TintOverlay::Corners::left)
        path.addRect(box.adjusted(box.width() / 2, 0, 0, 0));
    else if (corners == TintOverlay::Corners::right)
        path.addRect(box.adjusted(0, 0, -box.width() / 2, 0));
    // The two shapes overlap, and the default odd-even rule would leave that half empty; winding
    // joins them, so it must be set before simplified().
    path.setFillRule(Qt::WindingFill);
    return path.simplified();
}
}  // namespace

void TintOverlay::paint(QPainter &p, const QRectF &box, Corners corners)
{
    // Tiles repaint their shade whenever something under it changes (a
    // metering dot): the outline is simplified once per size.
    struct Cached {
        QSizeF size;
        Corners corners;
        QPainterPath path;
    };
    static std::vector<Cached> cache;
    auto it = std::find_if(cache.begin(), cache.end(), [&](const Cached &c) { return c.size == box.size() && c.corners == corners; });
    if (it == cache.end()) {
        // Drops the oldest entry, so resizing can't grow the cache past 16.
        if (cache.size() >= 16)
            cache.erase(cache.begin());
        cache.push_back({box.size(), corners, outline(QRectF(QPointF(0, 0), box.size()), corners)});
        it = cache.end() - 1;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.topLeft());
    p.fillPath(it->path, QColor::fromRgba(theme::colour::tintOverlay));
    p.restore();
}

void TintOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, rect(), m_corners);
}
