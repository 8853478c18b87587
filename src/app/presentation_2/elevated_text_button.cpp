/*
 * Draws a text button by hand and keeps its enabled state in step with its callback. The
 * constructor and later changes both go through setOnPressed, while the one clicked connection
 * runs whatever callback is stored at that moment. Painting picks the text colour from the enabled
 * state and uses the same font that sizeHint measures.
 */
#include "presentation_2/elevated_text_button.h"

#include "presentation_2/theme.h"

#include <QPainter>

namespace kit {

ElevatedTextButton::ElevatedTextButton(std::function<void()> onPressed, QColor background, QString text, QWidget *parent)
    : QAbstractButton(parent), m_background(background)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onPressed)
            m_onPressed();
    });
    setOnPressed(std::move(onPressed));
}

void ElevatedTextButton::setOnPressed(std::function<void()> onPressed)
{
    m_onPressed = std::move(onPressed);
    setEnabled(static_cast<bool>(m_onPressed));
    update();
}

QColor ElevatedTextButton::textColour() const
{
    return QColor::fromRgba(isEnabled() ? theme::colour::buttonText : theme::colour::buttonLightGreyDisabledText);
}

QSize ElevatedTextButton::sizeHint() const
{
    const QFontMetrics fm(theme::font::elevatedButton());
    // The larger value wins separately in width and height, so a long label widens the button
    // without making it taller.
    return QSize(fm.horizontalAdvance(text()), fm.height()).expandedTo(theme::size::elevatedButtonMinimum);
}

void ElevatedTextButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_background);
    p.drawRoundedRect(rect(), theme::size::elevatedButtonRadius, theme::size::elevatedButtonRadius);
    p.setFont(theme::font::elevatedButton());
    p.setPen(textColour());
    p.drawText(rect(), Qt::AlignCenter, text());
}

}  // namespace kit
