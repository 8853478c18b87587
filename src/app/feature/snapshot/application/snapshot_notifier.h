#pragma once

#include "async/broadcast.h"
#include "feature/snapshot/domain/snapshot.h"

// The one place where a snapshot the user applies is announced. Every
// listener gets each snapshot once, after addSnapshot returned, in call order.
class SnapshotNotifier {
public:
    explicit SnapshotNotifier(morvi::Broadcast<Snapshot> stream = {}) : m_stream(std::move(stream)) {}

    // Never fails.
    void addSnapshot(Snapshot snapshot);
    morvi::Broadcast<Snapshot> &snapshotStream() { return m_stream; }

private:
    morvi::Broadcast<Snapshot> m_stream;
};
