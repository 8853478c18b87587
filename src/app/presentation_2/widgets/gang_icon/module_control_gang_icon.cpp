/*
 * Paints two overlapping links in an optional colour, which also decides the widget's size and
 * visibility.
 */
#include "presentation_2/widgets/gang_icon/module_control_gang_icon.h"

#include <QPainter>

ModuleControlGangIcon::ModuleControlGangIcon(std::optional<quint32> color, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("module_control_gang_icon"));
    m_color = color;
    setFixedSize(color ? QSize(kSize, kSize) : QSize(0, 0));
    setVisible(color.has_value());
}

void ModuleControlGangIcon::setColor(std::optional<quint32> color)
{
    // An unchanged colour causes no new layout or repaint.
    if (color == m_color)
        return;
    m_color = color;
    // The zero size keeps the icon from taking room even where a layout reserves space for hidden
    // widgets.
    setFixedSize(color ? QSize(kSize, kSize) : QSize(0, 0));
    setVisible(color.has_value());
    update();
}

void ModuleControlGangIcon::paintEvent(QPaintEvent *)
{
    if (!m_color)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 14-unit grid, scaled to the widget.
    p.scale(width() / 14.0, height() / 14.0);
    // The pen is scaled too: 1.6 * 20 / 14 is about 2.3 pixels.
    p.setPen(QPen(QColor::fromRgba(*m_color), 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(1.5, 4, 7, 6), 3, 3);
    p.drawRoundedRect(QRectF(5.5, 4, 7, 6), 3, 3);
}
