#pragma once

#include <chrono>

// Timings of host repositories. The defaults are the system's; tests shorten
// them through current().
struct HostRepositorySettings {
    // Quiet time after the last crosspoint notification before the check.
    std::chrono::milliseconds switchUpdateDebounce{300};
    // How long after an undo starts crosspoint notifications are ignored.
    std::chrono::milliseconds undoWindow{500};

    static HostRepositorySettings &current();
};
