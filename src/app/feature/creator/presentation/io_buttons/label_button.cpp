/*
 * Draws a path label as a rounded button and runs the stored action on a left click. The painted
 * words and the accessible name both come from text(), which falls back to the column when the
 * label is empty. moveTo swaps column, action and object name without making the widget again.
 */
#include "feature/creator/presentation/io_buttons/label_button.h"

#include "feature/creator/presentation/io_buttons/io_button.h"

#include <QMouseEvent>
#include <QPainter>

LabelButton::LabelButton(QString label, int column, std::function<void()> onTap, const UiKey &key, QWidget *parent)
    : QWidget(parent), m_label(std::move(label)), m_column(column), m_onTap(std::move(onTap))
{
    setObjectName(key.toString());
    setFixedSize(creator_io::buttonSize);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(text());
}

void LabelButton::moveTo(int column, std::function<void()> onTap, const UiKey &key)
{
    m_column = column;
    m_onTap = std::move(onTap);
    setObjectName(key.toString());
    // An unnamed path is named by its column, so a move from column 0 to 2 turns "Path 1" into
    // "Path 3".
    setAccessibleName(text());
}

QString LabelButton::text() const
{
    return m_label.isEmpty() ? QStringLiteral("Path ") + QString::number(m_column + 1) : m_label;
}

void LabelButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(creator_io::background));
    p.drawRoundedRect(QRectF(rect()), 4, 4);
    const auto style = IOButtonUtils::getTextStyle(QColor::fromRgba(creator_io::text));
    p.setFont(style.font);
    p.setPen(style.colour);
    const QRect inner = rect().adjusted(8, 0, -8, 0);
    p.drawText(inner, Qt::AlignCenter, p.fontMetrics().elidedText(text(), Qt::ElideRight, inner.width()));
}

void LabelButton::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
}

void LabelButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Both press and release must be the left button, with the release inside the button; dragging
    // off before letting go cancels the tap.
    const bool tapped = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (tapped && m_onTap)
        m_onTap();
}
