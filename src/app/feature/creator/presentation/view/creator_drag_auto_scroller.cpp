#include "feature/creator/presentation/view/creator_drag_auto_scroller.h"

#include "feature/creator/application/creator_module_drag_bloc.h"
#include "feature/creator/presentation/grid/creator_dnd.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double zone = 30;
constexpr double maxStep = 10;
}  // namespace

CreatorDragAutoScroller::CreatorDragAutoScroller(QScrollBar *scrollController, QWidget *child, CreatorModuleDragBloc &drag, QWidget *parent)
    : QWidget(parent), m_scrollController(scrollController), m_child(child)
{
    m_child->setParent(this);
    _dragUpdateSub = drag.listen([this](const CreatorModuleDragState &s) {
        // A hidden grid (no path) keeps its old range: nothing to scroll.
        if (s.kind() != CreatorModuleDragState::Kind::updatedDetails || !s.details() || !m_scrollController || !isVisible())
            return;
        const QPointF local = creator_dnd::fromWindow(this, s.details()->globalPosition);
        // Only near an edge inside the grid area: a module on its way past
        // the grid (over the placeholder, the button rows or up from the
        // library) leaves the rows where they are, and no step exceeds 10 px.
        if (local.x() < 0 || local.x() > width() || local.y() < 0 || local.y() > height())
            return;
        const auto target = step(local.y(), height(), m_scrollController->value(), m_scrollController->maximum());
        if (target)
            m_scrollController->setValue(int(std::lround(*target)));
    });
}

CreatorDragAutoScroller::~CreatorDragAutoScroller()
{
    _dragUpdateSub.cancel();
}

void CreatorDragAutoScroller::resizeEvent(QResizeEvent *)
{
    m_child->setGeometry(rect());
}

std::optional<double> CreatorDragAutoScroller::step(double y, double height, double current, double maxExtent)
{
    if (y < zone)  // _scrollUp
        return std::clamp(current - (zone - y) / zone * maxStep, 0.0, std::max(0.0, current));
    if (y > height - zone)  // _scrollDown
        return std::clamp(current + (y - (height - zone)) / zone * maxStep, 0.0, std::max(0.0, maxExtent));
    return std::nullopt;
}
