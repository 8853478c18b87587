/*
 * Checks drag payloads, converts pointer positions between a receiver and its window, and feeds
 * moves to the drag bloc. Receivers and auto-scrollers thereby share window coordinates.
 */
#include "feature/creator/presentation/grid/creator_dnd.h"

#include "feature/creator/application/creator_module_drag_bloc.h"
#include "feature/module/presentation/widget/module_drag_mime_data.h"

#include <QDrag>
#include <QDropEvent>
#include <QWidget>

namespace creator_dnd {

const ModuleDragObject *payload(const QMimeData *data)
{
    return ModuleDragMimeData::from(data);
}

bool acceptIfOurs(QDropEvent *event)
{
    const ModuleDragObject *object = payload(event->mimeData());
    // A payload without a module is refused like a foreign one.
    if (!object || !object->moduleRepository) {
        event->ignore();
        return false;
    }
    event->acceptProposedAction();
    return true;
}

void reportMove(CreatorModuleDragBloc &bloc, const QDragMoveEvent *event, const QWidget *receiver)
{
    // Equal positions in a row must still reach the scrollers (they step once
    // per update), so every update gets its own number.
    static quint64 sequence = 0;
    // With the receiver at (100, 200) in the window, a pointer at (5, 8) is reported as (105,
    // 208); fromWindow undoes this.
    const QPointF inWindow = event->position() + QPointF(receiver->mapTo(receiver->window(), QPoint(0, 0)));
    bloc.add(CreatorModuleDragDetailsUpdated(DragUpdateDetails{inWindow, QPointF(), ++sequence}));
}

QPointF fromWindow(const QWidget *receiver, QPointF windowPosition)
{
    return windowPosition - QPointF(receiver->mapTo(receiver->window(), QPoint(0, 0)));
}

std::function<Qt::DropAction(QDrag *)> &dragRunner()
{
    // Returned by reference, so assigning to it replaces the runner for the whole process.
    static std::function<Qt::DropAction(QDrag *)> run = [](QDrag *drag) { return drag->exec(Qt::MoveAction, Qt::MoveAction); };
    return run;
}

}  // namespace creator_dnd
