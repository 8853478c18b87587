/*
 * Lays out a row of colour dots and reports the id of the one clicked. The field builds one button
 * per entry and marks those whose id equals selectedId; a click runs the button's callback, which
 * passes the id to onSelect. The selection is fixed at construction, so a click alone doesn't move
 * the ring.
 */
#include "presentation_2/widgets/gang_color_field/gang_color_field.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

GangColorButton::GangColorButton(int colorId, quint32 color, bool selected, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_colorId(colorId), m_color(color), m_selected(selected), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("gang_color_button_%1").arg(colorId));
    setFixedSize(kRing, kRing);
    if (!selected)
        setCursor(Qt::PointingHandCursor);
}

void GangColorButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    if (m_selected) {
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(Qt::NoBrush);
        // The radius is 14 - 1 = 13, so the 2-pixel pen covers 12 to 14: it ends at the widget's
        // edge and leaves 2 pixels around the dot.
        p.drawEllipse(c, kRing / 2.0 - 1, kRing / 2.0 - 1);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(m_color));
    p.drawEllipse(c, kDot / 2.0, kDot / 2.0);
}

void GangColorButton::mousePressEvent(QMouseEvent *e)
{
    m_pressed = e->button() == Qt::LeftButton;
}

void GangColorButton::mouseReleaseEvent(QMouseEvent *e)
{
    const bool tap = m_pressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    m_pressed = false;
    // The current colour stays as it is.
    if (tap && !m_selected && m_onTap)
        m_onTap();
}

GangColorField::GangColorField(QList<Entry> entries, int selectedId, std::function<void(int colorId)> onSelect, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("gang_color_field"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    for (const auto &e : entries) {
        const int id = e.id;
        // The callback holds copies of onSelect and id, since it runs long after the constructor
        // has returned.
        auto *b = new GangColorButton(
            id, e.color, id == selectedId,
            [onSelect, id] {
                if (onSelect)
                    onSelect(id);
            },
            this);
        m_buttons << b;
        row->addWidget(b);
    }
    // Takes up the spare width, which keeps the buttons together at the left.
    row->addStretch(1);
}
