#pragma once

#include <QWidget>

// Shown and not scrolled or clipped away by its parents: an animated view
// that cannot be seen skips its frames (see morvi::FrameRequest). Walks the
// parents only (QWidget::visibleRegion also subtracts every sibling, which
// costs a grid of boards dearly per frame).
inline bool canBeSeen(const QWidget *widget)
{
    if (!widget->isVisible())
        return false;
    QRect area = widget->rect();
    for (const QWidget *w = widget; !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
        area.translate(w->pos());
        area &= w->parentWidget()->rect();
        if (area.isEmpty())
            return false;
    }
    return true;
}
