#pragma once

#include "feature/snapshot/domain/snapshot_host.h"

#include <QList>

// Decides which snapshot host stands for which present host.
class SnapshotHostMatcherInterface {
public:
    virtual ~SnapshotHostMatcherInterface() = default;
    // One entry per present host, in the present hosts' order: the matched
    // snapshot host, or SnapshotHost::empty().
    virtual QList<SnapshotHost> matchAndOrderSelectedHosts(const QList<SnapshotHost> &selectedHosts,
                                                           const QList<SnapshotHost> &currentHosts) const = 0;
};
