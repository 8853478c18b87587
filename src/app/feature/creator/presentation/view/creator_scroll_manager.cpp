/*
 * Couples the grid's scroll bars with the separate bars the user sees. followRange() gives a
 * visible bar the range, page and value of its source, and the value listeners then copy positions
 * in both directions through copy(). The way from bar to grid is open only while the hover or
 * scrolling flags, set from outside, say the user is on the bar. The controllers must be assigned
 * before initialize(), and dispose() cuts the listeners again.
 */
#include "feature/creator/presentation/view/creator_scroll_manager.h"

#include <QAbstractScrollArea>
#include <QEvent>

#include <algorithm>
#include <functional>
#include <cmath>

namespace {
// Runs an action after every resize of the watched widget, once the resize is over.
class ResizeRelay : public QObject {
public:
    ResizeRelay(std::function<void()> action, QObject *parent) : QObject(parent), m_action(std::move(action)) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Queued on the relay itself, so a pending call is dropped if the relay is deleted first.
        if (event->type() == QEvent::Resize)
            QMetaObject::invokeMethod(this, [action = m_action] { action(); }, Qt::QueuedConnection);
        return false;
    }

private:
    std::function<void()> m_action;
};
}  // namespace

CreatorScrollManager::CreatorScrollManager(QObject *parent) : QObject(parent) {}

// Returns a reference to one static flag, so a value written through it holds for all later calls.
bool &CreatorScrollManager::isDesktop()
{
#if defined(Q_OS_MACOS) || defined(Q_OS_WIN) || defined(Q_OS_LINUX)
    static bool desktop = true;
#else
    static bool desktop = false;
#endif
    return desktop;
}

void CreatorScrollManager::followRange(QList<QScrollBar *> sources, std::function<QScrollBar *()> source, QScrollBar *bar,
                                       QObject *context)
{
    if (!bar)
        return;
    // The source is asked for on every run, not fixed once, because the vertical bar can switch
    // between the module rows and the whole content.
    auto apply = [source, bar = QPointer<QScrollBar>(bar)] {
        QScrollBar *from = source();
        if (!from || !bar)
            return;
        bar->setPageStep(from->pageStep());
        // The range has to come before the value, since a scroll bar clamps its value to its
        // range: a bar still at 0 to 100 would turn a source value of 300 into 100.
        bar->setRange(from->minimum(), from->maximum());
        bar->setValue(from->value());
    };
    for (QScrollBar *grid : sources) {
        if (!grid)
            continue;
        connect(grid, &QScrollBar::rangeChanged, context, apply);
        // A scroll area sets the page step after the range, and a viewport size
        // change may alter the page step alone: take both once the change is over.
        connect(grid, &QScrollBar::rangeChanged, context, apply, Qt::QueuedConnection);
        // Walks up to the nearest scroll area around the bar and stops there, as an outer area has
        // a different viewport.
        for (QWidget *w = grid->parentWidget(); w; w = w->parentWidget())
            if (auto *area = qobject_cast<QAbstractScrollArea *>(w)) {
                area->viewport()->installEventFilter(new ResizeRelay(apply, context));
                break;
            }
    }
    apply();
}

// With rows at maximum 0 and content at 120 the content is followed; once the rows can scroll too,
// they win. If neither scrolls, the rows' controller is returned, which may be null.
QScrollBar *CreatorScrollManager::verticalSource() const
{
    if (contentVerticalController && contentVerticalController->maximum() > 0 && (!verticalController || verticalController->maximum() <= 0))
        return contentVerticalController;
    return verticalController;
}

// A controller that is null at this point gets no listener, even if it is assigned later. A second
// call would connect everything twice.
void CreatorScrollManager::initialize()
{
    followRange({verticalController, contentVerticalController}, [this] { return verticalSource(); }, verticalBarController, this);
    followRange({horizontalController}, [this] { return horizontalController.data(); }, horizontalBarController, this);
    if (verticalController)
        connect(verticalController, &QScrollBar::valueChanged, this, [this] { syncVerticalFromInner(); });
    if (contentVerticalController)
        connect(contentVerticalController, &QScrollBar::valueChanged, this, [this] { syncVerticalFromInner(); });
    if (verticalBarController)
        connect(verticalBarController, &QScrollBar::valueChanged, this, [this] { syncVerticalFromOuter(); });
    if (horizontalController)
        connect(horizontalController, &QScrollBar::valueChanged, this, [this] { syncHorizontalFromInner(); });
    if (horizontalBarController)
        connect(horizontalBarController, &QScrollBar::valueChanged, this, [this] { syncHorizontalFromOuter(); });
}

void CreatorScrollManager::dispose()
{
    // Covers the range listeners as well, because followRange() connects them with this manager as
    // their context.
    for (QScrollBar *c : {verticalController.data(), verticalBarController.data(), horizontalController.data(),
                          horizontalBarController.data(), contentVerticalController.data()})
        if (c)
            disconnect(c, nullptr, this, nullptr);
}

void CreatorScrollManager::copy(QScrollBar *from, QScrollBar *to, bool &guard)
{
    // Setting the value fires the other side's listener before setValue() returns. If the target
    // ends at 250 and the source stands at 300, the target stops at 250; without the guard that
    // 250 could be copied back and pull the source with it.
    if (guard || !from || !to || from->value() == to->value())
        return;
    guard = true;
    to->setValue(from->value());
    guard = false;
}

void CreatorScrollManager::syncVerticalFromInner()
{
    copy(verticalSource(), verticalBarController, isSyncingVertical);
}

void CreatorScrollManager::syncVerticalFromOuter()
{
    if (isVerticalBarScrolling || isVerticalBarHovered)
        copy(verticalBarController, verticalSource(), isSyncingVertical);
}

void CreatorScrollManager::syncHorizontalFromInner()
{
    copy(horizontalController, horizontalBarController, isSyncingHorizontal);
}

void CreatorScrollManager::syncHorizontalFromOuter()
{
    if (isHorizontalBarScrolling || isHorizontalBarHovered)
        copy(horizontalBarController, horizontalController, isSyncingHorizontal);
}

bool CreatorScrollManager::handlePointerScroll(QPointF scrollDelta)
{
    if (!isDesktop() || !isHorizontalBarHovered || !horizontalController)
        return false;
    // A sideways delta wins; an ordinary wheel has only a vertical one, which then moves the grid
    // sideways.
    const double step = scrollDelta.x() != 0 ? scrollDelta.x() : scrollDelta.y();
    const double target = std::clamp(horizontalController->value() + step, 0.0, double(horizontalController->maximum()));
    // The guard silences both listeners, so the bar has to be set by hand below. From 950 a step
    // of 120 with a maximum of 1000 puts both at 1000.
    isSyncingHorizontal = true;
    horizontalController->setValue(int(std::lround(target)));
    if (horizontalBarController)
        horizontalBarController->setValue(int(std::lround(target)));
    isSyncingHorizontal = false;
    // Also true when the grid already stood at its end, so the caller still treats the wheel as
    // used.
    return true;
}
