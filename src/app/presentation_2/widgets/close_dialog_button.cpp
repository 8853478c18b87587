/*
 * Draws a cross in a fixed square and runs a callback when a left press is released inside it.
 * Enter and leave events switch the hover disc.
 */
#include "presentation_2/widgets/close_dialog_button.h"

#include <QMouseEvent>
#include <QPainter>

CloseDialogButton::CloseDialogButton(std::function<void()> onPressed, int size, QWidget *parent)
    : QWidget(parent), m_onPressed(std::move(onPressed))
{
    setObjectName(QStringLiteral("close_dialog_button"));
    setFixedSize(size, size);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Close"));
}

void CloseDialogButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 31));
        p.drawEllipse(QRectF(rect()));
    }
    // At the default size of 20 the inset is 6, so the strokes join the corners of the square from
    // 6 to 14.
    const double inset = width() * 0.3;
    p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(inset, inset), QPointF(width() - inset, height() - inset));
    p.drawLine(QPointF(width() - inset, inset), QPointF(inset, height() - inset));
}

void CloseDialogButton::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    update();
}

void CloseDialogButton::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

void CloseDialogButton::mousePressEvent(QMouseEvent *e)
{
    // Accepted so that the press doesn't travel on to the parent widget.
    e->accept();
    m_pressed = e->button() == Qt::LeftButton;
}

void CloseDialogButton::mouseReleaseEvent(QMouseEvent *e)
{
    e->accept();
    const bool tap = m_pressed && rect().contains(e->position().toPoint());
    // Cleared before the action, after which the button may no longer exist.
    m_pressed = false;
    if (tap && m_onPressed) {
        auto action = m_onPressed;  // the button may go with the dialog
        action();
    }
}
