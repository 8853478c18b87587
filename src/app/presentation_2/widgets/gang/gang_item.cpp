/*
 * Paints a gang as a framed picture with two centred lines of text below, and reports clicks. The
 * constructor fixes the picture, colour and texts, and sizeHint() supplies the fixed size, so
 * paintEvent can rely on room for tile, gap and both lines. A press only sets a flag; the release
 * decides whether it was a click.
 */
#include "presentation_2/widgets/gang/gang_item.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kTitleGap = 4;
constexpr int kLine = 15;
}  // namespace

GangItem::GangItem(QImage faceplate, quint32 color, int number, QString typeName, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_faceplate(std::move(faceplate)), m_color(color), m_title(titleFor(number)), m_typeName(std::move(typeName)),
      m_onTap(std::move(onTap))
{
    // Pads to three digits with zeros: 7 gives "gang_item_007", while 1234 keeps all its digits.
    setObjectName(QStringLiteral("gang_item_%1").arg(number, 3, 10, QLatin1Char('0')));
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
}

QString GangItem::titleFor(int number)
{
    return QStringLiteral("Gang %1").arg(number, 3, 10, QLatin1Char('0'));
}

QSize GangItem::sizeHint() const
{
    // Comes to 69 by 50 + 4 + 2 * 15 = 84 pixels.
    return QSize(kTile.width(), kTile.height() + kTitleGap + 2 * kLine);
}

void GangItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect tile(QPoint(0, 0), kTile);
    p.fillRect(tile, Qt::black);
    if (!m_faceplate.isNull()) {
        // Fitted to the height. A wide one starts at its left edge and is cut
        // at the right: cut at both sides, the first control showed in half.
        const QRect inner = tile.adjusted(kBorder, kBorder, -kBorder, -kBorder);
        const QSize face = m_faceplate.size();
        // The inner area is 63 by 44. A 300 by 100 picture becomes 132 wide, starts at the left
        // and is clipped; a 100 by 100 one becomes 44 wide and is centred at 3 + 19 / 2 = 12. The
        // max() keeps the divisor above zero.
        const int width = int(std::lround(double(face.width()) * inner.height() / std::max(1, face.height())));
        const int left = width > inner.width() ? inner.left() : inner.left() + (inner.width() - width) / 2;
        const QRect target(left, inner.top(), width, inner.height());
        p.save();
        p.setClipRect(inner);
        p.drawImage(target, m_faceplate);
        p.restore();
    }
    p.setPen(QPen(QColor::fromRgba(m_color), kBorder, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    // The pen is centred on its path, so an inset of 1.5 keeps the whole 3-pixel border within the
    // tile.
    p.drawRect(QRectF(tile).adjusted(kBorder / 2.0, kBorder / 2.0, -kBorder / 2.0, -kBorder / 2.0));
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(Qt::white);
    const int y = kTile.height() + kTitleGap;
    p.drawText(QRect(0, y, width(), kLine), Qt::AlignHCenter | Qt::AlignVCenter, m_title);
    f.setWeight(QFont::Normal);
    f.setPixelSize(11);
    p.setFont(f);
    p.setPen(QColor(0x9E, 0x9E, 0x9E));
    p.drawText(QRect(0, y + kLine, width(), kLine), Qt::AlignHCenter | Qt::AlignVCenter, m_typeName);
}

void GangItem::mousePressEvent(QMouseEvent *e)
{
    m_pressed = e->button() == Qt::LeftButton;
}

void GangItem::mouseReleaseEvent(QMouseEvent *e)
{
    // Qt sends the release to the pressed widget even when the pointer has left it, so dragging
    // off cancels the click.
    const bool tap = m_pressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    m_pressed = false;
    if (tap && m_onTap)
        m_onTap();
}
