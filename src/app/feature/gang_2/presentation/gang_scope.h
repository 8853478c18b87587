#pragma once

class DeviceManager;
class GangBloc;
class GangSetupBloc;

// What every gang screen reads from the application-wide scope.
struct GangScope {
    GangBloc &gangBloc;
    GangSetupBloc &setupBloc;
    DeviceManager &deviceManager;
};
