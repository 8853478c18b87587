/*
 * A button whose callback is also its enabled state: setOnPressed() stores the callback and
 * enables the button only if there is one, and textColour() and paintEvent() follow from that.
 */
#include "feature/widgets/elevated_text_button.h"

#include "presentation_2/theme.h"

#include <QPainter>

namespace widgets {

ElevatedTextButton::ElevatedTextButton(std::function<void()> onPressed, QWidget *parent) : QAbstractButton(parent)
{
    setText(theme::text::addModulesToGang);
    setFixedSize(theme::size::gangButton);
    setCursor(Qt::PointingHandCursor);
    // The member is looked up at each click, so this one connection also serves callbacks set
    // later.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onPressed)
            m_onPressed();
    });
    setOnPressed(std::move(onPressed));
}

void ElevatedTextButton::setOnPressed(std::function<void()> onPressed)
{
    m_onPressed = std::move(onPressed);
    // An empty std::function converts to false, which disables the button and so stops clicks as
    // well as greying the text.
    setEnabled(static_cast<bool>(m_onPressed));
    update();
}

QColor ElevatedTextButton::textColour() const
{
    return QColor::fromRgba(isEnabled() ? theme::colour::buttonText : theme::colour::buttonDisabledText);
}

void ElevatedTextButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(theme::colour::gangButtonBackground));
    p.drawRoundedRect(rect(), theme::size::gangButtonRadius, theme::size::gangButtonRadius);
    p.setFont(theme::font::button());
    p.setPen(textColour());
    p.drawText(rect(), Qt::AlignCenter, text());
}

}  // namespace widgets
