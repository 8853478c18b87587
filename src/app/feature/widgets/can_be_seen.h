#pragma once

#include <QWidget>

// Shown and not scrolled or clipped away: an animated view that cannot be
// seen skips its frames (see morvi::FrameRequest).
inline bool canBeSeen(const QWidget *widget)
{
    return widget->isVisible() && !widget->visibleRegion().isEmpty();
}
