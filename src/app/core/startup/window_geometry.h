#pragma once

#include <QCoroTask>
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
};
