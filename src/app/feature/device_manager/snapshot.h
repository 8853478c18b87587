#pragma once

#include "feature/snapshot/domain/snapshot_host.h"

#include <QList>
#include <QString>

// A whole-setup snapshot as the device manager passes it on; it reads none
// of its fields.
struct Snapshot {
    QString name;
    QList<SnapshotHost> hosts;

    friend bool operator==(const Snapshot &, const Snapshot &) = default;
};
