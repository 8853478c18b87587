#pragma once

#include "feature/host/domain/module_drag_object.h"

#include <QPointF>

#include <functional>

class CreatorModuleDragBloc;
class QDrag;
class QDropEvent;
class QDragMoveEvent;
class QMimeData;
class QWidget;

// Drag and drop of module tiles in the creator: the one payload type, the
// seam around QDrag::exec and the one place where drag moves become drag
// updates for the auto-scrollers.
namespace creator_dnd {

// The in-process payload of a drag, or nullptr for anything else (another
// type, or our type coming from outside this process).
const ModuleDragObject *payload(const QMimeData *data);

// Accepts an enter or move carrying our payload with the drag's own action
// (tiles move, library items copy); ignores anything else.
bool acceptIfOurs(QDropEvent *event);

// Reports a drag move over `receiver` to the drag state holder, with the
// pointer in main-window coordinates.
void reportMove(CreatorModuleDragBloc &bloc, const QDragMoveEvent *event, const QWidget *receiver);

// The pointer in `receiver`'s coordinates from main-window coordinates.
QPointF fromWindow(const QWidget *receiver, QPointF windowPosition);

// Runs a tile's drag; QDrag::exec with the move action by default, tests
// replace it to look at the drag without a nested event loop.
std::function<Qt::DropAction(QDrag *)> &dragRunner();

}  // namespace creator_dnd
