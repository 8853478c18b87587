#pragma once

#include "feature/snapshot/application/default_snapshot_conflict_resolver.h"
#include "feature/snapshot/application/snapshot_host_matcher.h"
#include "feature/snapshot/domain/snapshot.h"

// One resolution of a snapshot against the present system: hosts matched,
// ordered and cleaned, conflicts found. Made afresh for each resolution.
class SnapshotBlocHelper {
public:
    SnapshotBlocHelper();
    SnapshotBlocHelper(const SnapshotHostMatcherInterface &matcher, const SnapshotConflictResolver &resolver);

    // `currentSnapshot` is the present system (id "", the hosts' snapshot
    // hosts in host order). Errors of the record operations pass through.
    Snapshot resolveSnapshotConflicts(const Snapshot &selectedSnapshot, const Snapshot &currentSnapshot) const;

private:
    const SnapshotHostMatcherInterface &m_matcher;
    const SnapshotConflictResolver &m_resolver;
};
