/*
 * Publishes a snapshot by moving it into the broadcast stream that its followers listen to.
 */
#include "feature/device_manager/snapshot_notifier.h"

void SnapshotNotifier::addSnapshot(Snapshot snapshot) { m_stream.add(std::move(snapshot)); }
