/*
 * Draws a flat rounded text button whose enabled state follows its press callback. A click goes
 * through QAbstractButton's clicked signal to the stored callback, and setOnPressed swaps that
 * callback and the enabled state together. The colour getters choose by enabled state, and
 * painting and sizeHint share one font and one padding, so the text fits the size asked for.
 */
#include "presentation_2/client_button.h"

#include "presentation_2/theme.h"

#include <QPainter>

ClientButton::ClientButton(QString text, std::function<void()> onPressed, QColor background, std::optional<TextStyle> textStyle,
                           std::optional<QMargins> padding, bool darkDisabledBackground, QWidget *parent)
    : QAbstractButton(parent), m_background(background), m_textStyle(std::move(textStyle)),
      m_padding(padding.value_or(theme::size::clientButtonPadding)), m_darkDisabledBackground(darkDisabledBackground)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    // The callback is looked up at each click, so setOnPressed needs no new connection.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onPressed)
            m_onPressed();
    });
    // Goes through the setter so that a button built with an empty callback starts disabled.
    setOnPressed(std::move(onPressed));
}

void ClientButton::setOnPressed(std::function<void()> onPressed)
{
    m_onPressed = std::move(onPressed);
    setEnabled(static_cast<bool>(m_onPressed));
    update();
}

void ClientButton::setBackground(QColor background)
{
    if (background == m_background)
        return;
    m_background = background;
    update();
}

// Hides QWidget::font() inside this class; a font set with setFont() is therefore not used for
// measuring or drawing here.
QFont ClientButton::font() const
{
    return m_textStyle ? m_textStyle->font : theme::font::button();
}

QColor ClientButton::textColour() const
{
    // A given text style keeps its colour while disabled too; the grey is for buttons without one.
    if (m_textStyle)
        return m_textStyle->colour;
    return QColor::fromRgba(isEnabled() ? theme::colour::buttonText : theme::colour::buttonDisabledText);
}

QColor ClientButton::backgroundColour() const
{
    if (isEnabled())
        return m_background;
    return QColor::fromRgba(m_darkDisabledBackground ? theme::colour::buttonDisabledBackgroundDark
                                                     : theme::colour::buttonDisabledBackground);
}

QSize ClientButton::sizeHint() const
{
    const QFontMetrics fm(font());
    // Empty text still counts one line of height, so the button stays as tall as a labelled one.
    // Text of 40 x 15 with padding of 10 at the sides and 5 above and below gives 60 x 25.
    const QSize textSize = text().isEmpty() ? QSize(0, fm.height()) : QSize(fm.horizontalAdvance(text()), fm.height());
    return textSize.grownBy(m_padding);
}

void ClientButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(backgroundColour());
    p.drawRoundedRect(rect(), theme::size::clientButtonRadius, theme::size::clientButtonRadius);
    if (text().isEmpty())
        return;
    p.setFont(font());
    p.setPen(textColour());
    p.drawText(rect().marginsRemoved(m_padding), Qt::AlignCenter, text());
}
