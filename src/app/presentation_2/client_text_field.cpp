/*
 * Draws a rounded input box and lets QLineEdit paint its text over it. The constructor makes the
 * line edit's own frame and background invisible, which paintEvent depends on, and passes Return
 * on to the stored callback.
 */
#include "presentation_2/client_text_field.h"

#include "presentation_2/theme.h"

#include <QPainter>

ClientTextField::ClientTextField(QString hint, std::function<void(const QString &)> onSubmitted, QWidget *parent)
    : QLineEdit(parent), m_onSubmitted(std::move(onSubmitted))
{
    using namespace theme;
    setPlaceholderText(hint);
    setFont(font::textField());
    // The box is drawn here; the line edit draws only the text on top.
    setFrame(false);
    setTextMargins(size::textFieldPadding);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette pal = palette();
    // An opaque base would cover the box that paintEvent draws first.
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, QColor::fromRgba(colour::textFieldText));
    pal.setColor(QPalette::PlaceholderText, QColor::fromRgba(colour::hintGrey));
    setPalette(pal);
    connect(this, &QLineEdit::returnPressed, this, [this] {
        if (m_onSubmitted)
            m_onSubmitted(text());
    });
}

QSize ClientTextField::sizeHint() const
{
    // Sets a least height; the width stays that of the line edit.
    return QLineEdit::sizeHint().expandedTo(QSize(0, theme::size::textFieldHeight));
}

void ClientTextField::paintEvent(QPaintEvent *event)
{
    {
        using namespace theme;
        // The inner block ends this painter before QLineEdit::paintEvent opens its own, since a
        // widget can have one active painter at a time.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool focused = hasFocus();
        const qreal w = focused ? size::textFieldFocusBorder : 1;
        p.setPen(QPen(QColor::fromRgba(focused ? colour::textFieldFocusBorder : colour::textFieldBorder), w));
        p.setBrush(QColor::fromRgba(colour::textFieldBackground));
        // A stroke is centred on its path, so the rectangle shrinks by half the pen width; a
        // 1-unit border moves in by 0.5 and is not cut off at the edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), size::textFieldRadius, size::textFieldRadius);
    }
    QLineEdit::paintEvent(event);
}
