/*
 * Moves each snapshot into the broadcast that its listeners follow.
 */
#include "feature/snapshot/application/snapshot_notifier.h"

void SnapshotNotifier::addSnapshot(Snapshot snapshot)
{
    m_stream.add(std::move(snapshot));
}
