#pragma once

#include "core/startup/precache_assets.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <chrono>
#include <functional>

// Timings and process hooks of the main window shell; tests and the
// screenshot tool replace them.
struct ShellSettings {
    // How long the loading page stays at least.
    std::chrono::milliseconds loadingDelay{750};
    // Loads the icon images into the cache while the loading page shows.
    std::function<QCoro::Task<>()> precache = [] { return PrecacheAssets::preCacheIconAssets(); };
    // Ends the process through the event loop, so that the log and the
    // stores flush and release their locks.
    std::function<void(int)> exit = [](int code) { QCoreApplication::exit(code); };
};
