#pragma once

#include "libmorvi/infrastructure/websocket/connection_settings.h"

#include <chrono>

// Timings of the device manager; tests shorten them.
struct DeviceManagerSettings {
    std::chrono::milliseconds reconnectInterval{2000};
    std::chrono::milliseconds firstHostListDelay{40};
    // Wait before the first retry of a failed host; it doubles with every
    // further failure up to retryDelayMax.
    std::chrono::milliseconds retryDelayFirst{2000};
    std::chrono::milliseconds retryDelayMax{60000};
    int queueLimit = 1000;
    // Handed to every host it makes (and on to their modules).
    ConnectionSettings connection = ConnectionSettings::current();

    // The wait after the given number of failures in a row (1 or more).
    std::chrono::milliseconds retryDelay(int failures) const;
};
