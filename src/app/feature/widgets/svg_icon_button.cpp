/*
 * Draws two kinds of clickable icon whose look follows the pointer and the selected flag. Events
 * and setters update the flags and call setLook, which schedules a repaint; the paint event then
 * asks colours() for a marker mapping and gets the matching picture from SvgPictureCache. The
 * action runs on release, not on press, and needs a press taken earlier by the same widget.
 * SvgIconButton rederives its state in applyActive whenever its enabled flag, selection or action
 * changes, while SvgIconTextButton has no inactive state.
 */
#include "feature/widgets/svg_icon_button.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

// Qt sends the release to the widget that took the press, even when the pointer has moved off it.
// The position is in the widget's own coordinates, so the test against rect() lets a user drag
// away to cancel.
bool isTap(QMouseEvent *event, const QWidget *w)
{
    return event->button() == Qt::LeftButton && w->rect().contains(event->position().toPoint());
}

}  // namespace

SvgIconButton::SvgIconButton(SvgIconButtonSettings settings, QWidget *parent) : QWidget(parent), m_settings(std::move(settings))
{
    // The parameter was moved from in the initialiser list, so the body has to read m_settings.
    setFixedSize(m_settings.width, m_settings.height);
    setToolTip(m_settings.tooltip);
    setCursor(Qt::PointingHandCursor);
    applyActive();
}

SvgState SvgIconButton::restingLook() const
{
    // An inactive button does not show as selected, even when the setting says so.
    return isActive() && m_settings.selected ? SvgState::selected : SvgState::iconTransparent;
}

void SvgIconButton::applyActive()
{
    // An inactive button does not take the pointer at all.
    setAttribute(Qt::WA_TransparentForMouseEvents, !isActive());
    // Once transparent to the mouse, the button cannot count on a leave or release event to reset
    // these. A leftover m_hovered would keep the hover background, which backgroundColour() tests
    // first.
    if (!isActive()) {
        m_hovered = false;
        m_pressed = false;
    }
    setLook(restingLook());
}

void SvgIconButton::setLook(SvgState look)
{
    m_look = look;
    update();
}

void SvgIconButton::setButtonEnabled(bool enabled)
{
    if (enabled == m_settings.enabled)
        return;
    m_settings.enabled = enabled;
    applyActive();
}

void SvgIconButton::setSelected(bool selected)
{
    if (selected == m_settings.selected)
        return;
    m_settings.selected = selected;
    applyActive();
}

void SvgIconButton::setOnPressed(std::function<void()> onPressed)
{
    // Unlike the other setters this has no early return, since two std::function objects cannot be
    // compared. Passing an empty one makes the button inactive.
    m_settings.onPressed = std::move(onPressed);
    applyActive();
}

QColor SvgIconButton::backgroundColour() const
{
    // The flag is tested before the look, so the hover background stays while the button is
    // pressed and after the release, when m_look is no longer hovered.
    if (m_hovered)
        return QColor::fromRgba(theme::colour::svgButtonHoverBackground);
    if (m_settings.clearBackground && m_settings.selected && m_look == SvgState::selected)
        return QColor::fromRgba(theme::colour::transparent);
    return svgStateBackground(m_look);
}

// The first matching case wins: inactive, selected look, grey, then the rest. Selected and grey
// give both markers one colour, so the icon turns monochrome; the last case maps only the white
// marker and leaves the accent as the asset has it.
SvgColorMapper SvgIconButton::colours() const
{
    using namespace theme::colour;
    SvgColorMapper mapper;
    if (!isActive()) {
        // This local white exists only in this block; the one in the selected case below is the
        // theme's constant.
        QColor white = QColor::fromRgba(markerWhite), accent = QColor::fromRgba(markerAccent);
        white.setAlphaF(theme::size::inactiveIconOpacity);
        accent.setAlphaF(theme::size::inactiveIconOpacity);
        return mapper.map(markerWhite, white).map(markerAccent, accent);
    }
    if (m_look == SvgState::selected) {
        const QColor c = QColor::fromRgba(m_settings.lightBlue ? svgButtonLightBlue : white);
        return mapper.map(markerWhite, c).map(markerAccent, c);
    }
    // Comes before the look's own colour, so an unselected grey icon does not change when hovered
    // or pressed.
    if (m_settings.grey && !m_settings.selected) {
        const QColor c = QColor::fromRgba(svgButtonGrey);
        return mapper.map(markerWhite, c).map(markerAccent, c);
    }
    // The leading :: picks the function; the using directive above also brings in the theme
    // constant of the same name.
    return mapper.map(markerWhite, ::svgStateIcon(m_look));
}

void SvgIconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so half a unit of inset keeps a border one unit wide inside
    // the widget: at width 24 the path runs from 0.5 to 23.5 and the line covers 0 to 24.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = theme::size::svgButtonRadius;
    p.setPen(Qt::NoPen);
    p.setBrush(backgroundColour());
    p.drawRoundedRect(box, radius, radius);
    p.drawPixmap(0, 0, SvgPictureCache::pixmap(svgFileResource(m_settings.file), colours(), size(), devicePixelRatioF()));
    if (m_settings.border) {
        p.setPen(QPen(m_settings.borderColour, theme::size::svgButtonBorder));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, radius, radius);
    }
}

void SvgIconButton::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (!isActive())
        return;
    m_hovered = true;
    setLook(SvgState::hovered);
}

void SvgIconButton::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    m_pressed = false;
    setLook(restingLook());
}

void SvgIconButton::mousePressEvent(QMouseEvent *event)
{
    if (!isActive() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // The base class is not called, so the event stays accepted and the parent does not receive
    // the press as well.
    m_pressed = true;
    setLook(SvgState::pressed);
}

void SvgIconButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (!isActive() || !m_pressed) {
        event->ignore();
        return;
    }
    // Flag and look are settled before the action runs, so a change the action makes, such as
    // setSelected, is not overwritten afterwards.
    m_pressed = false;
    setLook(restingLook());
    if (isTap(event, this) && m_settings.onPressed) {
        auto action = m_settings.onPressed;  // the action may replace it
        action();
    }
}

// Members are initialised in the order the header declares them, and restingLook() reads
// m_selected, so m_selected has to stay declared before m_look.
SvgIconTextButton::SvgIconTextButton(SvgFile file, std::function<void()> onPressed, int width, int height, bool selected, QWidget *parent)
    : QWidget(parent), m_file(file), m_onPressed(std::move(onPressed)), m_selected(selected), m_look(restingLook())
{
    setFixedSize(width, height);
    setCursor(Qt::PointingHandCursor);
}

void SvgIconTextButton::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    setLook(restingLook());
}

void SvgIconTextButton::setLook(SvgState look)
{
    m_look = look;
    setCursor(look == SvgState::disabled ? Qt::ArrowCursor : Qt::PointingHandCursor);
    update();
}

// Both colours come from m_look alone, so a change of look is enough to recolour background and
// caption together.
SvgColorMapper SvgIconTextButton::colours() const
{
    return SvgColorMapper()
        .map(theme::colour::markerDarkFill, svgStateBackground(m_look))
        .map(theme::colour::markerWhite, svgStateIcon(m_look));
}

void SvgIconTextButton::paintEvent(QPaintEvent *)
{
    // No background is filled here: the picture's own dark fill serves as one.
    QPainter p(this);
    p.drawPixmap(0, 0, SvgPictureCache::pixmap(svgFileResource(m_file), colours(), size(), devicePixelRatioF()));
}

void SvgIconTextButton::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_hovered = true;
    setLook(SvgState::hovered);
}

void SvgIconTextButton::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    m_pressed = false;
    setLook(restingLook());
}

void SvgIconTextButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = true;
    setLook(SvgState::pressed);
}

void SvgIconTextButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed) {
        event->ignore();
        return;
    }
    m_pressed = false;
    setLook(restingLook());
    if (isTap(event, this) && m_onPressed) {
        auto action = m_onPressed;
        action();
    }
}
