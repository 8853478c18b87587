/*
 * Replaces the look of one of a scroll area's bars while the hidden QScrollBar keeps the real
 * state. Its value and range signals repaint an overlay strip, which works out the thumb from the
 * current value each time. Pointer input takes the opposite way: the overlay hands its mouse
 * events to eventFilter, which sets the QScrollBar's value, and the resulting signal repaints the
 * thumb. The overlay must lie exactly on barRect, as drawing and hit testing convert between the
 * two coordinate systems by its position.
 */
#include "presentation_2/custom_scroll_bar.h"

#include "presentation_2/theme.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

// The strip along the edge that draws the bar and takes its pointer input.
class CustomScrollBar::Overlay : public QWidget {
public:
    explicit Overlay(CustomScrollBar *bar) : QWidget(bar), m_bar(bar) { setMouseTracking(true); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const qreal r = theme::size::scrollThumbThickness / 2.0;  // fully round ends
        if (m_bar->m_trackVisible) {
            p.setBrush(QColor::fromRgba(theme::colour::scrollTrack));
            // barRect and thumbRect are in the parent's coordinates; taking off the overlay's
            // position brings them into its own.
            p.drawRoundedRect(QRectF(m_bar->barRect().translated(-pos())), r, r);
        }
        if (m_bar->isThumbShown()) {
            p.setBrush(QColor::fromRgba(theme::colour::scrollThumb));
            p.drawRoundedRect(QRectF(m_bar->thumbRect().translated(-pos())), r, r);
        }
    }
    // The handlers call eventFilter directly, with the overlay as the watched object; that is the
    // case it acts on.
    void mousePressEvent(QMouseEvent *e) override { m_bar->eventFilter(this, e); }
    void mouseMoveEvent(QMouseEvent *e) override { m_bar->eventFilter(this, e); }
    void mouseReleaseEvent(QMouseEvent *e) override { m_bar->eventFilter(this, e); }
    void enterEvent(QEnterEvent *) override
    {
        m_bar->m_hovered = true;
        update();
    }
    void leaveEvent(QEvent *) override
    {
        m_bar->m_hovered = false;
        update();
    }

private:
    CustomScrollBar *m_bar;
};

CustomScrollBar::CustomScrollBar(QAbstractScrollArea *child, Qt::Orientation orientation, bool trackVisible, bool thumbVisible,
                                 QMargins padding, QWidget *parent)
    : QWidget(parent), m_child(child), m_orientation(orientation), m_trackVisible(trackVisible), m_thumbVisible(thumbVisible),
      m_padding(padding)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_child);
    // The policy only hides the bar; its QScrollBar still holds range and value and can be set
    // from here.
    if (orientation == Qt::Vertical)
        m_child->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    else
        m_child->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_overlay = new Overlay(this);
    m_hideTimer.setSingleShot(true);
    m_hideTimer.setInterval(theme::size::scrollThumbHideMs);
    // When the time is up the thumb goes only if it is not hovered or dragged, as isThumbShown
    // checks those as well.
    connect(&m_hideTimer, &QTimer::timeout, this, [this] {
        m_recentlyScrolled = false;
        m_overlay->update();
    });
    QScrollBar *c = controller();
    connect(c, &QScrollBar::valueChanged, this, &CustomScrollBar::scrolled);
    connect(c, &QScrollBar::rangeChanged, this, [this] { m_overlay->update(); });
    placeOverlay();
}

QScrollBar *CustomScrollBar::controller() const
{
    return m_orientation == Qt::Vertical ? m_child->verticalScrollBar() : m_child->horizontalScrollBar();
}

void CustomScrollBar::scrolled()
{
    m_recentlyScrolled = true;
    // Each scroll step restarts the single-shot timer, so the pause counts from the last movement.
    // A permanent thumb needs no timer.
    if (!m_thumbVisible)
        m_hideTimer.start();
    m_overlay->update();
}

QRect CustomScrollBar::barRect() const
{
    const QRect inner = rect().marginsRemoved(m_padding);
    const int t = theme::size::scrollThumbThickness;
    // QRect::right() is the last column inside, hence the + 1: with columns 0 to 99 and a
    // thickness of 6 the bar starts at 94 and ends at 99.
    if (m_orientation == Qt::Vertical)
        return QRect(inner.right() - t + 1, inner.top(), t, inner.height());
    return QRect(inner.left(), inner.bottom() - t + 1, inner.width(), t);
}

QRect CustomScrollBar::thumbRect() const
{
    const QScrollBar *c = controller();
    const int range = c->maximum() - c->minimum();
    // Without a range the content fits; the empty rectangle hides the thumb and makes presses do
    // nothing.
    if (range <= 0)
        return {};
    const QRect bar = barRect();
    const int length = m_orientation == Qt::Vertical ? bar.height() : bar.width();
    // The thumb takes the visible share of the content. With a page of 200, a range of 600 and a
    // bar of 400 that is 200 / 800, so 100 long; value 300 then puts it at 300 / 600 * (400 - 100)
    // = 150.
    const double fraction = double(c->pageStep()) / double(range + c->pageStep());
    // The minimum is capped at the bar's length, because std::clamp needs its lower bound not to
    // exceed the upper one.
    const int thumb = std::clamp(int(length * fraction), std::min(theme::size::scrollThumbMinLength, length), length);
    const int offset = int(double(c->value() - c->minimum()) / range * (length - thumb));
    if (m_orientation == Qt::Vertical)
        return QRect(bar.left(), bar.top() + offset, bar.width(), thumb);
    return QRect(bar.left() + offset, bar.top(), thumb, bar.height());
}

bool CustomScrollBar::isThumbShown() const
{
    if (thumbRect().isEmpty())
        return false;
    return m_thumbVisible || m_recentlyScrolled || m_hovered || m_dragging;
}

void CustomScrollBar::setPadding(QMargins padding)
{
    if (padding == m_padding)
        return;
    m_padding = padding;
    placeOverlay();
}

void CustomScrollBar::placeOverlay()
{
    // The explicit update is needed because an unchanged geometry brings no repaint, and raise
    // keeps the strip above the scroll area.
    m_overlay->setGeometry(barRect());
    m_overlay->raise();
    m_overlay->update();
}

void CustomScrollBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeOverlay();
}

bool CustomScrollBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_overlay)
        return QWidget::eventFilter(watched, event);
    // The cast relies on Overlay passing on nothing but its mouse events.
    auto *e = static_cast<QMouseEvent *>(event);
    // Moves the pointer position from the overlay's coordinates into those of thumbRect and
    // barRect.
    const QPoint at = e->position().toPoint() + m_overlay->pos();
    const auto along = [this](QPoint p) { return m_orientation == Qt::Vertical ? p.y() : p.x(); };
    QScrollBar *c = controller();
    const QRect thumb = thumbRect();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (e->button() != Qt::LeftButton || thumb.isEmpty())
            break;
        if (thumb.contains(at)) {
            m_dragging = true;
            // Remembers where the thumb was gripped, so that it does not jump to the pointer when
            // the drag starts.
            m_dragOffset = along(at) - along(thumb.topLeft());
        } else {
            m_trackPressed = true;
            // One page towards the pointer; QScrollBar itself keeps the value within its range.
            c->setValue(c->value() + (along(at) < along(thumb.topLeft()) ? -c->pageStep() : c->pageStep()));
        }
        m_overlay->update();
        break;
    case QEvent::MouseMove:
        if (m_dragging) {
            const QRect bar = barRect();
            const int length = (m_orientation == Qt::Vertical ? bar.height() : bar.width());
            const int travel = length - (m_orientation == Qt::Vertical ? thumb.height() : thumb.width());
            // A thumb that fills the bar has no room to move, and the division below would be by
            // zero.
            if (travel > 0) {
                // The reverse of thumbRect: in a bar of 400 with a thumb of 100, position 150 of
                // 300 over a range of 600 gives 300 above the minimum. The clamp holds the thumb
                // at the ends when the pointer goes past them.
                const int pos = std::clamp(along(at) - m_dragOffset - along(bar.topLeft()), 0, travel);
                c->setValue(c->minimum() + int(std::lround(double(pos) / travel * (c->maximum() - c->minimum()))));
            }
        }
        break;
    case QEvent::MouseButtonRelease:
        // Clearing both flags ends isPointerDown; the repaint lets the thumb vanish if nothing
        // else keeps it shown.
        m_dragging = false;
        m_trackPressed = false;
        m_overlay->update();
        break;
    default: break;
    }
    // Accepted even when nothing was done, so that presses on the strip do not go on to the parent
    // widget.
    e->accept();
    return true;
}
