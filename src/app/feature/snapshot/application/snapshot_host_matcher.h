#pragma once

#include "feature/snapshot/domain/snapshot_host_matcher_interface.h"

#include <QList>

#include <cstdint>
#include <optional>

// Assigns snapshot hosts to present hosts so that the module models they
// share are as many as possible; every snapshot host placed wins over a
// higher total. Stateless.
class SnapshotHostMatcher : public SnapshotHostMatcherInterface {
public:
    // The masks grow as 2^m; beyond this many snapshot hosts a match would
    // stall the application thread.
    static constexpr int maxSnapshotHosts = 16;

    QList<SnapshotHost> matchAndOrderSelectedHosts(const QList<SnapshotHost> &selectedHosts,
                                                   const QList<SnapshotHost> &currentHosts) const override;

    // The size of the intersection of the two hosts' multisets of model GUIDs.
    static int _presetModulesGuidOverlapScore(const QList<PresetModule> &currentModules, const QList<PresetModule> &selectedModules);
};

// One step of the matcher's table of choices.
struct _HostMatchBackPointer {
    std::uint64_t previousMask = 0;
    std::optional<int> selectedIndex;  // none: the present host got no snapshot host
};
