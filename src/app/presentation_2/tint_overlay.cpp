#include "presentation_2/tint_overlay.h"

#include "presentation_2/theme.h"

#include <QPainter>
#include <QPainterPath>

TintOverlay::TintOverlay(std::optional<Qt::Alignment> alignment, QWidget *parent) : QWidget(parent), m_corners(cornersFor(alignment))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

TintOverlay::Corners TintOverlay::cornersFor(std::optional<Qt::Alignment> alignment)
{
    if (!alignment)
        return Corners::all;
    return *alignment == (Qt::AlignLeft | Qt::AlignVCenter) ? Corners::left : Corners::right;
}

void TintOverlay::paint(QPainter &p, const QRectF &box, Corners corners)
{
    const qreal r = theme::size::tintOverlayRadius;
    QPainterPath path;
    path.addRoundedRect(box, r, r);
    // Square off the corners of the side that is not rounded.
    if (corners == Corners::left)
        path.addRect(box.adjusted(box.width() / 2, 0, 0, 0));
    else if (corners == Corners::right)
        path.addRect(box.adjusted(0, 0, -box.width() / 2, 0));
    path.setFillRule(Qt::WindingFill);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(path.simplified(), QColor::fromRgba(theme::colour::tintOverlay));
    p.restore();
}

void TintOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, rect(), m_corners);
}
