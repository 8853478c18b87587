/*
 * Draws a button from ready-made SVG images and blinks between two of them while it has an action
 * and can be seen. Two members take turns: the single-shot m_pause ends in blinkStep(), which
 * swaps the image and starts m_fade, and the end of the fade starts m_pause again. syncBlink()
 * starts or stops that loop when the action or the visibility changes. Hovering and pressing leave
 * it running and only make currentImage() pick another image.
 */
#include "feature/widgets/update_host_button.h"

#include "feature/widgets/svg_picture.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

QString UpdateHostButton::imageResource(Image image)
{
    const QString folder = theme::asset::updateHostButtonFolder;
    switch (image) {
    case Image::enabled: return folder + QStringLiteral("/update_host_button_enabled.svg");
    case Image::disabled: return folder + QStringLiteral("/update_host_button_disabled.svg");
    case Image::enabledHovered: return folder + QStringLiteral("/update_host_button_enabled_hovered.svg");
    case Image::enabledPressed: return folder + QStringLiteral("/update_host_button_enabled_pressed.svg");
    case Image::disabledPressed: return folder + QStringLiteral("/update_host_button_disabled_pressed.svg");
    }
    return {};
}

UpdateHostButton::UpdateHostButton(std::function<void()> onPressed, UpdateHostButtonSettings settings, QWidget *parent)
    : QWidget(parent), m_settings(settings)
{
    setFixedSize(theme::size::updateHostButton);
    m_pause.setSingleShot(true);
    m_pause.setInterval(m_settings.blinkPauseMs);
    connect(&m_pause, &QTimer::timeout, this, &UpdateHostButton::blinkStep);
    m_fade.setStartValue(0.0);
    m_fade.setEndValue(1.0);
    m_fade.setDuration(m_settings.fadeMs);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_opacity = v.toDouble();
        // While a hover or pressed image covers the blink, the fade goes on without repaints,
        // since that image does not depend on m_opacity.
        if (showsBlink())
            update();
    });
    connect(&m_fade, &QVariantAnimation::finished, this, [this] {
        if (blinkRuns())
            m_pause.start();
    });
    setOnPressed(std::move(onPressed));
}

void UpdateHostButton::setOnPressed(std::function<void()> onPressed)
{
    // The stored function is also the enabled state, so it must be replaced before the cursor and
    // syncBlink() read it.
    m_onPressed = std::move(onPressed);
    setCursor(isButtonEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    syncBlink();
    update();
}

bool UpdateHostButton::showsBlink() const
{
    const Image image = currentImage();
    return image == Image::enabled || image == Image::disabled;
}

// Disabled or hidden, no blink is seen: it waits (no timer, no repaint) and
// goes on with the pause when it can be seen again.
bool UpdateHostButton::blinkRuns() const
{
    return m_started && isButtonEnabled() && isVisible();
}

void UpdateHostButton::syncBlink()
{
    if (!blinkRuns()) {
        m_pause.stop();
        m_fade.stop();
        // A fade cut off halfway would otherwise leave two images mixed when the button is next
        // painted.
        m_opacity = 1.0;
    } else if (!m_pause.isActive() && m_fade.state() != QAbstractAnimation::Running) {
        // A pause or fade already under way is left alone, so swapping one action for another does
        // not restart the blink.
        m_pause.start();
    }
}

UpdateHostButton::Image UpdateHostButton::currentImage() const
{
    if (!isButtonEnabled())
        return Image::disabledPressed;
    if (m_hovered)
        return Image::enabledHovered;
    if (m_pressed)
        return Image::enabledPressed;
    return m_blinkEnabled ? Image::enabled : Image::disabled;
}

void UpdateHostButton::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // blinkRuns() needs this flag, so it is set before syncBlink(); it stays set from then on.
    m_started = true;
    syncBlink();
}

void UpdateHostButton::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    syncBlink();
}

// Steps 2 to 4 of a blink: out at once, switch, fade back in; the pause
// (step 1) follows when the fade ends.
void UpdateHostButton::blinkStep()
{
    if (!blinkRuns())
        return;
    // At opacity 0 the swap itself is invisible: the old image is painted in full underneath and
    // the new one adds nothing yet.
    m_opacity = 0.0;
    m_blinkEnabled = !m_blinkEnabled;
    ++m_switches;
    if (showsBlink())
        update();
    m_fade.start();
}

void UpdateHostButton::paintEvent(QPaintEvent *)
{
    const Image image = currentImage();
    const bool blinking = image == Image::enabled || image == Image::disabled;
    QPainter p(this);
    // The image switched from stays under the one fading in, so the button
    // goes from lit to grey and back and is never missing.
    if (blinking && m_opacity < 1.0) {
        // With m_opacity at 0.25 the old image is drawn solid and the new one over it at a quarter
        // strength; at 1.0 the old one is skipped.
        const Image previous = image == Image::enabled ? Image::disabled : Image::enabled;
        p.drawPixmap(0, 0, SvgPictureCache::pixmap(imageResource(previous), SvgColorMapper(), size(), devicePixelRatioF()));
    }
    p.setOpacity(blinking ? m_opacity : 1.0);
    p.drawPixmap(0, 0, SvgPictureCache::pixmap(imageResource(image), SvgColorMapper(), size(), devicePixelRatioF()));
}

void UpdateHostButton::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_hovered = true;
    update();
}

void UpdateHostButton::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    m_pressed = false;
    update();
}

void UpdateHostButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    update();
}

void UpdateHostButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a left press that began here and is let go inside the button counts; releasing outside
    // cancels it.
    const bool tapped = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    update();
    if (tapped && m_onPressed) {
        // The action may call setOnPressed() and so replace m_onPressed while it runs; the copy
        // keeps the running function alive.
        auto action = m_onPressed;
        action();
    }
}
