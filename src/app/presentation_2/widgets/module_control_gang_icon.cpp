/*
 * Paints two overlapping links in a colour fixed at construction, in a 14-pixel square.
 */
#include "presentation_2/widgets/module_control_gang_icon.h"

#include <QPainter>

ModuleControlGangIcon::ModuleControlGangIcon(quint32 color, QWidget *parent) : QWidget(parent), m_color(color)
{
    setObjectName(QStringLiteral("module_control_gang_icon"));
    setFixedSize(14, 14);
}

void ModuleControlGangIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(m_color), 1.6));
    p.setBrush(Qt::NoBrush);
    // The links span 1.5 to 8.5 and 5.5 to 12.5, so they overlap by 3 pixels.
    p.drawRoundedRect(QRectF(1.5, 4, 7, 6), 3, 3);
    p.drawRoundedRect(QRectF(5.5, 4, 7, 6), 3, 3);
}
