#pragma once

#include "feature/host/domain/bus.h"
#include "feature/host/domain/path.h"
#include "feature/host/domain/port.h"
#include "feature/preset/domain/preset_module.h"

#include <QList>
#include <QString>

// One host inside a snapshot.
class SnapshotHost {
public:
    QList<Path> paths;
    QList<Bus> busses;
    QList<Port> inputPorts;
    QList<Port> outputPorts;
    QList<PresetModule> presetModules;  // one per module repository, host order
    int slotCount = 0;  // slots the modules fill, a stereo module counting two
    QString hostName;  // the serial number; "" without one

    // The mark of a present host the snapshot has no host for.
    static const SnapshotHost &empty();
    bool isEmpty() const { return *this == empty(); }

    QString toString() const;

    friend bool operator==(const SnapshotHost &, const SnapshotHost &) = default;
};
