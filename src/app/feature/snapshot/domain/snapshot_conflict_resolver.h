#pragma once

#include "feature/snapshot/domain/snapshot_conflict.h"
#include "feature/snapshot/domain/snapshot_host.h"

#include <QList>

// Finds where matched snapshot hosts and the present hosts differ.
class SnapshotConflictResolver {
public:
    virtual ~SnapshotConflictResolver() = default;
    // Appends what it finds to `conflicts` and replaces each entry of
    // `orderedSelectedHosts` by its cleaned form, which carries the present
    // host's serial number. Both lists belong to the caller.
    virtual void detectAndResolveConflicts(QList<SnapshotConflictPtr> &conflicts, bool infinite, QList<SnapshotHost> &orderedSelectedHosts,
                                           const QList<SnapshotHost> &currentHosts) const = 0;
};
