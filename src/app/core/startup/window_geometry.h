#pragma once

#include <QCoroTask>
#include <QRect>
#include <QSize>

// The main window's geometry, kept in the preferences store under
// "windowWidth", "windowHeight" (read at start) and "windowX", "windowY"
// (written only). Both routines do nothing off the desktop.
class WindowGeometry {
public:
    static constexpr int kDefaultWidth = 800;
    static constexpr int kDefaultHeight = 600;
    static QSize minimumSize() { return {1024, 790}; }

    // Prepares the window at the stored size (defaults when absent), centred,
    // with the minimum size; then shows and focuses it.
    static QCoro::Task<> _restoreWindowSize();
    // Stores the current size and position, each write awaited in turn.
    static QCoro::Task<> _saveWindowSize();

    // Where a window of `size` goes when centred in `available` (the screen's
    // area less its panels): no larger than that area, so that a size stored
    // on a larger screen does not open with its bars off this one, yet never
    // below `minimum`; a window larger than the area keeps its top left in it.
    static QRect centredIn(QSize size, QSize minimum, QRect available);
};
