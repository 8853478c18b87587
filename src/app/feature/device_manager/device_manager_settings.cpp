/*
 * Computes a capped, doubling retry wait.
 */
#include "feature/device_manager/device_manager_settings.h"

#include <algorithm>

std::chrono::milliseconds DeviceManagerSettings::retryDelay(int failures) const
{
    auto delay = retryDelayFirst;
    // By default, 3 failures give 8000 ms; 6 reach 64000, cut to 60000.
    for (int i = 1; i < failures && delay < retryDelayMax; ++i)
        delay *= 2;
    return std::min(delay, retryDelayMax);
}
