#pragma once

#include "feature/widgets/svg_file.h"
#include "feature/widgets/svg_picture.h"
#include "presentation_2/theme.h"

#include <QColor>
#include <QWidget>

#include <functional>

struct SvgIconButtonSettings {
    SvgFile file = SvgFile::plusIcon;
    bool enabled = true;
    std::function<void()> onPressed;  // none: the button is inactive
    int width = theme::size::svgButtonDefault;
    int height = theme::size::svgButtonDefault;
    QString tooltip;
    bool border = false;
    QColor borderColour = QColor::fromRgba(theme::colour::svgButtonBorder);
    bool selected = false;
    bool lightBlue = false;  // selected icon in light blue
    bool clearBackground = false;  // transparent background while selected
    bool grey = false;  // grey icon while not selected
};

// An icon button drawn from an SVG asset. Active only when enabled and given
// an action; an inactive button lets the pointer through and draws its icon
// at 40 % on a transparent background.
class SvgIconButton : public QWidget {
    Q_OBJECT
public:
    explicit SvgIconButton(SvgIconButtonSettings settings, QWidget *parent = nullptr);

    bool isActive() const { return m_settings.enabled && static_cast<bool>(m_settings.onPressed); }
    SvgState look() const { return m_look; }
    bool isHovered() const { return m_hovered; }
    const SvgIconButtonSettings &settings() const { return m_settings; }

    void setButtonEnabled(bool enabled);
    void setSelected(bool selected);
    void setOnPressed(std::function<void()> onPressed);

    // What the current look draws: the background and the marker mapping.
    QColor backgroundColour() const;
    SvgColorMapper colours() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    SvgState restingLook() const;
    void applyActive();
    void setLook(SvgState look);

    SvgIconButtonSettings m_settings;
    SvgState m_look = SvgState::iconTransparent;
    bool m_hovered = false;
    bool m_pressed = false;
};

// An icon button whose picture carries its caption (the app bar's tabs).
// Always active; the picture's dark fill takes the look's background colour
// and its white the look's icon colour.
class SvgIconTextButton : public QWidget {
    Q_OBJECT
public:
    SvgIconTextButton(SvgFile file, std::function<void()> onPressed, int width, int height, bool selected, QWidget *parent = nullptr);

    SvgState look() const { return m_look; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    SvgColorMapper colours() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    SvgState restingLook() const { return m_selected ? SvgState::selected : SvgState::enabled; }
    void setLook(SvgState look);

    SvgFile m_file;
    std::function<void()> m_onPressed;
    bool m_selected;
    SvgState m_look;
    bool m_hovered = false;
    bool m_pressed = false;
};
