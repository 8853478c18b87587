#pragma once

#include "presentation_2/theme.h"

#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

struct UpdateHostButtonSettings {
    int blinkPauseMs = theme::size::updateHostBlinkPauseMs;
    int fadeMs = theme::size::updateHostFadeMs;
};

// The 122 x 28 button that invites the user to push the editor's changes to
// a host; its caption is part of its images. Enabled exactly when it has an
// action. While enabled and neither hovered nor pressed it blinks between
// the enabled and the disabled image, from its first showing until it goes;
// while disabled or hidden the blink, which nobody sees then, is paused.
class UpdateHostButton : public QWidget {
    Q_OBJECT
public:
    enum class Image { enabled, disabled, enabledHovered, enabledPressed, disabledPressed };

    explicit UpdateHostButton(std::function<void()> onPressed = {}, UpdateHostButtonSettings settings = {}, QWidget *parent = nullptr);

    bool isButtonEnabled() const { return static_cast<bool>(m_onPressed); }
    void setOnPressed(std::function<void()> onPressed);

    Image currentImage() const;
    double imageOpacity() const { return m_opacity; }
    bool isHovered() const { return m_hovered; }
    bool isPressed() const { return m_pressed; }
    // Turns of the blink so far (for tests).
    int blinkSwitches() const { return m_switches; }

    static QString imageResource(Image image);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void blinkStep();
    bool showsBlink() const;
    bool blinkShouldRun() const;
    void syncBlink();

    std::function<void()> m_onPressed;
    UpdateHostButtonSettings m_settings;
    QTimer m_pause;
    QVariantAnimation m_fade;
    bool m_started = false;
    bool m_blinkEnabled = true;  // the first image of the blink
    double m_opacity = 1.0;
    bool m_hovered = false;
    bool m_pressed = false;
    int m_switches = 0;
};
