/*
 * Fixes its size, lays the child out inside the margin and paints a rounded panel behind it; with
 * a null child the panel stays empty.
 */
#include "feature/widgets/morvi_dialog_box.h"

#include <QPainter>
#include <QVBoxLayout>

MorviDialogBox::MorviDialogBox(QWidget *child, int height, int width, QMargins margin, QWidget *parent) : QWidget(parent), m_child(child)
{
    setObjectName(QStringLiteral("morvi_dialog_box"));
    // The constructor takes the height first, but Qt wants the width first.
    setFixedSize(width, height);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(margin);
    if (m_child)
        layout->addWidget(m_child);
}

void MorviDialogBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(theme::colour::dialogBackground));
    p.drawRoundedRect(rect(), theme::size::dialogRadius, theme::size::dialogRadius);
}
