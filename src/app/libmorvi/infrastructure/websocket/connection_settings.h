#pragma once

#include <chrono>
#include <cstdint>

// Timings of device connections, handed down as a value from the device
// manager to each host and module and their connections. The defaults are
// the system's; tests pass shortened ones.
struct ConnectionSettings {
    int attempts = 3;
    std::chrono::milliseconds readyTimeout{3000};
    std::chrono::milliseconds retryPause{70};
    std::chrono::milliseconds closeTimeout{3000};
    std::chrono::milliseconds hostKeepAlivePeriod{5000};
    std::chrono::milliseconds hostReceiveTimeout{15000};
    std::chrono::milliseconds moduleKeepAlivePeriod{1000};
    // A request without an answer fails after this long (nothing waits for ever).
    std::chrono::milliseconds requestTimeout{10000};
    // HTTP downloads and the static-IP request.
    std::chrono::milliseconds httpTimeout{10000};
    // A module's file larger than this is refused while it downloads: far
    // above any faceplate, animation or description, and a bound on what
    // one module can make the app hold and decode.
    std::int64_t fileSizeLimit = 16 * 1024 * 1024;
    // A host slot whose module could not be read or initialised is tried
    // again after this, doubling per failure up to the maximum.
    std::chrono::milliseconds slotRetryDelay{2000};
    std::chrono::milliseconds slotRetryDelayMax{60000};
    // A module whose connection ends sooner than this after its start
    // counts as failing its slot (0: no end counts so).
    std::chrono::milliseconds moduleSettleTime{5000};
    // A slot that failed is told once; again only after a module held
    // there this long, so one that keeps dropping and coming back is not
    // told at every drop.
    std::chrono::milliseconds slotToldAgainAfter{10 * 60 * 1000};

    // What a device manager or repository made without settings starts from.
    static ConnectionSettings &current();
};
