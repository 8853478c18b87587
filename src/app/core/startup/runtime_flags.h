#pragma once

// Development switches; all off in every build. With each off the screens
// take their ordinary path.
struct RuntimeFlagsConfig {
    bool showDebugOverlay = false;
    bool useOfflineHosts = false;
    bool logProtocolTraffic = false;
    bool skipDescriptionCheck = false;
};

class RuntimeFlags {
public:
    static const RuntimeFlagsConfig &config();
};
