#pragma once

#include "feature/snapshot/domain/snapshot_conflict_resolver.h"

// Walks each matched pair slot by slot; a snapshot module the system lacks
// empties the snapshot's paths around it (the path cleaner).
class DefaultSnapshotConflictResolver : public SnapshotConflictResolver {
public:
    void detectAndResolveConflicts(QList<SnapshotConflictPtr> &conflicts, bool infinite, QList<SnapshotHost> &orderedSelectedHosts,
                                   const QList<SnapshotHost> &currentHosts) const override;

    // The highest slot a record of either host covers; a stereo record
    // covers the slot after its own.
    static int lastCoveredSlot(const SnapshotHost &current, const SnapshotHost &selected);

private:
    void _processSnapshotHostPair(QList<SnapshotConflictPtr> &conflicts, bool infinite, int position,
                                  QList<SnapshotHost> &orderedSelectedHosts, const SnapshotHost &current) const;
    void _processSlotConflicts(QList<SnapshotConflictPtr> &conflicts, bool infinite, int slot, const SnapshotHost &current,
                               const SnapshotHost &selected, const std::optional<PresetModule> &currentModule,
                               const std::optional<PresetModule> &selectedModule, QList<Path> &paths) const;
    void _handleCurrentSlotOnlyWithModule(QList<SnapshotConflictPtr> &conflicts, int slot, const SnapshotHost &selected,
                                          const PresetModule &currentModule) const;
    void _handleBothSlotsWithModules(QList<SnapshotConflictPtr> &conflicts, bool infinite, int slot, const SnapshotHost &current,
                                     const PresetModule &currentModule, const PresetModule &selectedModule) const;

    // The path cleaner.
    void _resolveCreatorStateByPathClearing(QList<SnapshotConflictPtr> &conflicts, int slot, const PresetModule &missing,
                                            QList<Path> &paths) const;
    void _removePresetModule(const PresetModule &missing, int slot, QList<Path> &paths) const;
    void _handleStereoModules(int pathPosition, QList<Path> &paths) const;
    void _updateRelativePath(int neighbour, int row, const PresetModule &record, QList<Path> &paths) const;
};
