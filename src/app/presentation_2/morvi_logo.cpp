/*
 * Renders an SVG logo, recolours it and keeps the result as a pixmap. The two SVG renderers are
 * shared by all logo widgets, while each widget caches its own pixmap. The picture's proportions
 * drive both the size hint and the drawn rectangle.
 */
#include "presentation_2/morvi_logo.h"

#include "presentation_2/theme.h"

#include <QPainter>
#include <QSvgRenderer>

namespace {

QSvgRenderer &renderer(bool isInline)
{
    static QSvgRenderer inlineLogo(theme::asset::logoInline);
    static QSvgRenderer mark(theme::asset::logoMark);
    return isInline ? inlineLogo : mark;
}

}  // namespace

MorviLogo::MorviLogo(std::optional<int> width, std::optional<int> height, bool isInline, QWidget *parent)
    : QWidget(parent), m_width(width), m_height(height), m_inline(isInline)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (m_width || m_height)
        setFixedSize(sizeHint());
}

QSizeF MorviLogo::intrinsicSize() const
{
    const QSize s = renderer(m_inline).defaultSize();
    // The 1 x 1 fallback for an unreadable picture keeps the ratios in sizeHint from dividing by
    // zero.
    return s.isEmpty() ? QSizeF(1, 1) : QSizeF(s);
}

QSize MorviLogo::sizeHint() const
{
    const QSizeF s = intrinsicSize();
    // The missing side follows the proportions: a 200 x 50 picture with width 100 gets height 100
    // * 50 / 200 = 25.
    if (m_width)
        return QSize(*m_width, m_height.value_or(qRound(*m_width * s.height() / s.width())));
    if (m_height)
        return QSize(qRound(*m_height * s.width() / s.height()), *m_height);
    return s.toSize();
}

QRect MorviLogo::pictureRect() const
{
    // With a requested size the huge height bound leaves the width as the sole limit, so a picture
    // taller than the widget is centred and cut off above and below.
    QSizeF s = intrinsicSize();
    if (m_width || m_height)
        s.scale(width(), 1e9, Qt::KeepAspectRatio);  // fitted to the width
    else
        s.scale(size(), Qt::KeepAspectRatio);
    const QSize px = s.toSize();
    return QRect(QPoint((width() - px.width()) / 2, (height() - px.height()) / 2), px);
}

void MorviLogo::paintEvent(QPaintEvent *)
{
    const QRect target = pictureRect();
    if (target.isEmpty())
        return;
    const qreal dpr = devicePixelRatioF();
    // Compared in device pixels, so a resize or a move to a screen with another scale renders
    // afresh.
    if (m_cached.size() != target.size() * dpr) {
        QImage image(target.size() * dpr, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter ip(&image);
        ip.setRenderHint(QPainter::Antialiasing);
        renderer(m_inline).render(&ip, QRectF(QPointF(0, 0), QSizeF(image.size())));
        // One tint over whatever colours the picture has.
        ip.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // SourceIn keeps the picture's alpha and replaces its colour, so smooth edges survive.
        ip.fillRect(image.rect(), QColor::fromRgba(theme::colour::logoTint));
        ip.end();
        m_cached = QPixmap::fromImage(std::move(image));
        // Without this a 2x screen would show the pixmap at twice its intended size.
        m_cached.setDevicePixelRatio(dpr);
    }
    QPainter p(this);
    p.drawPixmap(target.topLeft(), m_cached);
}
