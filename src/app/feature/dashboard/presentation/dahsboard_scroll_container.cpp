#include "feature/dashboard/presentation/dahsboard_scroll_container.h"

#include "feature/dashboard/application/dashboard_rive_board_scroll_cubit.h"
#include "feature/dashboard/presentation/dashboard_geometry.h"
#include "feature/dashboard/presentation/dashboard_path_widget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {
// Over the row while Space is held: takes every pointer event.
class SpaceLayer : public QWidget {
public:
    explicit SpaceLayer(DahsboardScrollContainer *container) : QWidget(container), m_container(container)
    {
        setObjectName(QString::fromLatin1(DahsboardScrollContainer::spaceLayerKey));
        setMouseTracking(true);
        hide();
    }

protected:
    void mousePressEvent(QMouseEvent *e) override { m_container->pointerDown(mapTo(m_container, e->position().toPoint())); }
    void mouseMoveEvent(QMouseEvent *e) override { m_container->pointerMove(mapTo(m_container, e->position().toPoint())); }
    void mouseReleaseEvent(QMouseEvent *e) override { m_container->pointerUp(mapTo(m_container, e->position().toPoint())); }

private:
    DahsboardScrollContainer *m_container;
};
}  // namespace

DahsboardScrollContainer::DahsboardScrollContainer(DashboardHolders holders, QWidget *parent) : QWidget(parent), m_holders(holders)
{
    setObjectName(QString::fromLatin1(objectKey));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_row = new DashBoardView(
        holders, [this] { _handlePathHover(); }, [this] { _handlePathExit(); });
    column->addWidget(m_row);
    column->addStretch(1);
    m_spaceLayer = new SpaceLayer(this);
    // The drag recogniser around the row: presses on its empty parts.
    m_row->installEventFilter(this);
    m_row->list()->viewport()->installEventFilter(this);
    m_row->list()->content()->installEventFilter(this);
    m_scrollSubscription = holders.scrollCubit->listen([this](const DashboardRiveBoardScrollValue &s) {
        if (s)
            panBy(2 * s->delta.x());
    });
    setFocus(Qt::OtherFocusReason);
}

DahsboardScrollContainer::~DahsboardScrollContainer()
{
    m_scrollSubscription.cancel();
}

std::optional<Qt::CursorShape> DahsboardScrollContainer::cursorShape() const
{
    if (!m_isSpacePressed)
        return std::nullopt;
    return m_isDragging ? Qt::ClosedHandCursor : Qt::OpenHandCursor;
}

void DahsboardScrollContainer::refresh()
{
    // A button pressed on the layer keeps it until the button comes up:
    // hiding it would take the pointer's grab, and every move after it, from
    // a drag that a repeat of Space (below) may yet take back.
    const bool layer = m_isSpacePressed || m_pointerHeld;
    m_spaceLayer->setVisible(layer);
    if (layer) {
        m_spaceLayer->setGeometry(rect());
        m_spaceLayer->raise();
        if (const auto shape = cursorShape())
            m_spaceLayer->setCursor(*shape);
        else
            m_spaceLayer->unsetCursor();
    }
    update();
}

bool DahsboardScrollContainer::overColumn(QPoint position) const
{
    return m_row->columnAt(m_row->mapFrom(this, position)) != nullptr;
}

void DahsboardScrollContainer::panBy(double dx)
{
    auto *bar = scrollController();
    if (!bar)
        return;
    bar->setValue(qRound(bar->value() - dx));
}

void DahsboardScrollContainer::pointerDown(QPoint position)
{
    m_lastPointer = position;
    m_pointerHeld = true;
    if (m_isSpacePressed && !overColumn(position)) {
        m_isDragging = true;
        refresh();
    }
}

void DahsboardScrollContainer::pointerMove(QPoint position)
{
    const QPoint last = m_lastPointer.value_or(position);
    m_lastPointer = position;
    if (m_isDragging && !overColumn(position))
        panBy(position.x() - last.x());
}

void DahsboardScrollContainer::pointerUp(QPoint)
{
    m_lastPointer.reset();
    if (m_spaceRelease)
        m_spaceRelease->wasDragging = false;
    // Wherever the button comes up the drag is over, or plain moves would
    // go on panning.
    if (m_isDragging || m_pointerHeld) {
        m_isDragging = false;
        m_pointerHeld = false;
        refresh();
    }
}

void DahsboardScrollContainer::keyPressEvent(QKeyEvent *e)
{
    if (e->key() != Qt::Key_Space) {
        QWidget::keyPressEvent(e);
        return;
    }
    if (e->isAutoRepeat())
        return;
    // X11 now and then reports a held key's repeat as a plain release and a
    // plain press; the two carry the same time, which no real release and
    // press do. The press takes back what the release let go.
    if (m_spaceRelease && m_spaceRelease->timestamp == e->timestamp()) {
        const bool dragging = m_spaceRelease->wasDragging;
        m_spaceRelease.reset();
        m_isSpacePressed = true;
        m_isDragging = dragging;
        refresh();
        return;
    }
    m_spaceRelease.reset();
    if (!m_isSpacePressed) {
        m_isSpacePressed = true;
        refresh();
    }
}

void DahsboardScrollContainer::keyReleaseEvent(QKeyEvent *e)
{
    if (e->key() != Qt::Key_Space) {
        QWidget::keyReleaseEvent(e);
        return;
    }
    if (e->isAutoRepeat())
        return;
    if (e->timestamp() != 0)
        m_spaceRelease = SpaceRelease{e->timestamp(), m_isDragging};
    if (m_isSpacePressed || m_isDragging) {
        m_isSpacePressed = false;
        m_isDragging = false;
        refresh();
    }
}

// Without the focus no Space release would reach us.
void DahsboardScrollContainer::focusOutEvent(QFocusEvent *e)
{
    QWidget::focusOutEvent(e);
    clearPanning();
}

bool DahsboardScrollContainer::event(QEvent *e)
{
    // Another window took over: its Space release will not reach us.
    if (e->type() == QEvent::WindowDeactivate || (e->type() == QEvent::ActivationChange && !isActiveWindow()))
        clearPanning();
    return QWidget::event(e);
}

void DahsboardScrollContainer::clearPanning()
{
    m_spaceRelease.reset();
    if (!m_isSpacePressed && !m_isDragging && !m_pointerHeld)
        return;
    m_isSpacePressed = false;
    m_isDragging = false;
    m_pointerHeld = false;
    refresh();
}

void DahsboardScrollContainer::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    setFocus(Qt::OtherFocusReason);
}

void DahsboardScrollContainer::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    m_spaceLayer->setGeometry(rect());
}

bool DahsboardScrollContainer::scrollSideways(QWheelEvent *e)
{
    const auto along = DashboardGeometry::sidewaysScroll(*e);
    if (!along)
        return false;
    auto *bar = scrollController();
    bar->setValue(qRound(bar->value() + *along));
    e->accept();
    return true;
}

void DahsboardScrollContainer::wheelEvent(QWheelEvent *e)
{
    // Up and down go on to the tab.
    if (!scrollSideways(e))
        e->ignore();
}

bool DahsboardScrollContainer::eventFilter(QObject *watched, QEvent *e)
{
    // Presses that reach the row's own surfaces are on no column.
    auto *w = qobject_cast<QWidget *>(watched);
    switch (e->type()) {
    case QEvent::Wheel:
        // Before the row's own handling, which would take a horizontal wheel
        // in steps of its own and Shift as a page up or down.
        if (scrollSideways(static_cast<QWheelEvent *>(e)))
            return true;
        break;
    case QEvent::MouseButtonPress: {
        auto *m = static_cast<QMouseEvent *>(e);
        const QPoint at = w->mapTo(this, m->position().toPoint());
        if (m->button() == Qt::LeftButton && !m_isSpacePressed && !overColumn(at))
            m_rowDrag = at;
        setFocus(Qt::MouseFocusReason);
        break;
    }
    case QEvent::MouseMove:
        if (m_rowDrag) {
            const QPoint at = w->mapTo(this, static_cast<QMouseEvent *>(e)->position().toPoint());
            panBy(at.x() - m_rowDrag->x());
            m_rowDrag = at;
            return true;
        }
        break;
    case QEvent::MouseButtonRelease: m_rowDrag.reset(); break;
    default: break;
    }
    return QWidget::eventFilter(watched, e);
}

void DahsboardScrollContainer::_handlePathHover()
{
    if (m_isHoveringPath)
        return;
    m_isHoveringPath = true;
    update();
}

void DahsboardScrollContainer::_handlePathExit()
{
    if (!m_isHoveringPath)
        return;
    m_isHoveringPath = false;
    update();
}
