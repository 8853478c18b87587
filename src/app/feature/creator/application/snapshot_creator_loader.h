#pragma once

#include "feature/creator/application/stereo_subscriptions.h"
#include "feature/snapshot/application/snapshot_notifier.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class DeviceManager;
class HostCreatorHelper;

// Writes one snapshot into the present hosts; built for one snapshot.
class SnapshotCreatorLoader {
public:
    virtual ~SnapshotCreatorLoader() = default;
    // True when every host was written, false after an error.
    virtual QCoro::Task<bool> loadSnapshot(Snapshot snapshot) = 0;
};

// What the creator hands a loader.
struct SnapshotCreatorLoaderArgs {
    DeviceManager *deviceManager = nullptr;
    // Subscribes under the instance's own key.
    std::function<void(ModuleRepositoryPtr)> subscribeToModuleIsStereoStream;
    HostCreatorHelper *hostCreatorHelper = nullptr;
};

using SnapshotCreatorLoaderFactory = std::function<std::unique_ptr<SnapshotCreatorLoader>(const SnapshotCreatorLoaderArgs &args)>;
