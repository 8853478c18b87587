/*
 * Draws a column's label bar and turns mouse input on it into callbacks. The handle moves nothing
 * itself: it tracks one left-button drag in m_tapDown and passes on global positions, while the
 * zoom button calls the toggle it was given. Neither changes the bar, whose label and zoom icon
 * are fixed at construction; only the object names follow a new position.
 */
#include "feature/dashboard/presentation/fullscreen_path_widget_label.h"

#include "feature/dashboard/presentation/dashboard_geometry.h"
#include "feature/widgets/svg_icon_button.h"

#include <QMouseEvent>
#include <QPainter>

DashboardDragHandle::DashboardDragHandle(Callbacks callbacks, QWidget *parent) : QWidget(parent), m_callbacks(std::move(callbacks))
{
    setCursor(Qt::OpenHandCursor);
    // The same 40 is kept free at both ends of the label when the bar paints its text.
    setFixedSize(40, static_cast<int>(DashboardGeometry::labelBarHeight));
}

void DashboardDragHandle::paintEvent(QPaintEvent *)
{
    // The drag indicator: two columns of three dots.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_tapDown ? QColor(Qt::white) : QColor(0x9e, 0x9e, 0x9e));
    const QPointF c = rect().center();
    for (int col = 0; col < 2; ++col)
        for (int row = -1; row <= 1; ++row)
            p.drawEllipse(QPointF(c.x() - 3 + col * 6, c.y() + row * 6), 1.8, 1.8);
}

void DashboardDragHandle::mousePressEvent(QMouseEvent *e)
{
    // Other buttons leave m_tapDown false, so the moves that follow them are not reported.
    if (e->button() != Qt::LeftButton)
        return;
    m_tapDown = true;
    setCursor(Qt::ClosedHandCursor);
    update();
    if (m_callbacks.onPress)
        m_callbacks.onPress(e->globalPosition());
}

void DashboardDragHandle::mouseMoveEvent(QMouseEvent *e)
{
    // Qt keeps sending moves to the pressed widget outside its bounds, and global positions stay
    // meaningful even if the handle itself is moved during the drag.
    if (m_tapDown && m_callbacks.onMove)
        m_callbacks.onMove(e->globalPosition());
}

void DashboardDragHandle::mouseReleaseEvent(QMouseEvent *e)
{
    if (!m_tapDown || e->button() != Qt::LeftButton)
        return;
    // Cleared before the callback, so tapDown() is already false when onRelease runs. Releasing
    // another button during a drag does not get this far.
    m_tapDown = false;
    setCursor(Qt::OpenHandCursor);
    update();
    if (m_callbacks.onRelease)
        m_callbacks.onRelease(e->globalPosition());
}

FullscreenPathWidgetLabel::FullscreenPathWidgetLabel(QString label, int position, double width, bool isZoomedIn,
                                                     std::function<void()> onZoomToggle, DashboardDragHandle::Callbacks handle,
                                                     QWidget *parent)
    : QWidget(parent), m_label(std::move(label))
{
    setObjectName(QStringLiteral("dashboard_path_label_") + QString::number(position));
    setFixedSize(qRound(DashboardGeometry::columnWidth(width)), static_cast<int>(DashboardGeometry::labelBarHeight));
    m_handle = new DashboardDragHandle(std::move(handle), this);
    m_handle->setObjectName(QStringLiteral("dashboard_path_handle_") + QString::number(position));
    m_handle->move(0, 0);
    SvgIconButtonSettings settings;
    settings.file = isZoomedIn ? SvgFile::zoomOutIcon : SvgFile::zoomInIcon;
    settings.width = 28;
    settings.height = 28;
    settings.tooltip = zoomTooltip(isZoomedIn);
    settings.onPressed = std::move(onZoomToggle);
    m_zoom = new SvgIconButton(settings, this);
    m_zoom->setObjectName(QStringLiteral("dashboard_path_zoom_") + QString::number(position));
    // On a bar 300 wide the button starts at 266 and ends at 294. this-> is needed because the
    // width parameter hides QWidget::width().
    m_zoom->move(this->width() - 6 - 28, (height() - 28) / 2);
}

void FullscreenPathWidgetLabel::setPosition(int position)
{
    // The prefixes must stay the same as in the constructor, or a moved column would be named
    // differently from a newly built one.
    setObjectName(QStringLiteral("dashboard_path_label_") + QString::number(position));
    m_handle->setObjectName(QStringLiteral("dashboard_path_handle_") + QString::number(position));
    m_zoom->setObjectName(QStringLiteral("dashboard_path_zoom_") + QString::number(position));
}

void FullscreenPathWidgetLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2a, 0x2a, 0x2e));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    // Equal margins keep the label centred on the bar: 300 wide leaves 220 for the text.
    const QRect textBox = rect().adjusted(40, 0, -40, 0);
    QFont f = font();
    f.setPointSizeF(12);
    p.setFont(f);
    // The pen was switched off for the background and must be set again for the text to show. The
    // font is set first, so the eliding measures with the font that is drawn.
    p.setPen(Qt::white);
    p.drawText(textBox, Qt::AlignCenter, p.fontMetrics().elidedText(m_label, Qt::ElideRight, textBox.width()));
}
