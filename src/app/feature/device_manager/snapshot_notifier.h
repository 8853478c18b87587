#pragma once

#include "async/broadcast.h"
#include "feature/device_manager/snapshot.h"

// Hands loaded snapshots to everyone who follows them.
class SnapshotNotifier {
public:
    explicit SnapshotNotifier(morvi::Broadcast<Snapshot> stream = {}) : m_stream(std::move(stream)) {}

    void addSnapshot(Snapshot snapshot);
    morvi::Broadcast<Snapshot> &snapshotStream() { return m_stream; }

private:
    morvi::Broadcast<Snapshot> m_stream;
};
