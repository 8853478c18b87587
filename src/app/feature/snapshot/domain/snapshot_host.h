#pragma once

#include "core/json/json.h"
#include "feature/host/domain/bus.h"
#include "feature/host/domain/path.h"
#include "feature/host/domain/port.h"
#include "feature/preset/domain/preset_module.h"

#include <QList>
#include <QString>

#include <optional>

// One host inside a snapshot.
class SnapshotHost {
public:
    QList<Path> paths;  // each row's presetModules entry holds that row's record
    QList<Bus> busses;
    QList<Port> inputPorts;
    QList<Port> outputPorts;
    QList<PresetModule> presetModules;  // one per module repository, host order
    int slotCount = 0;  // slots the modules fill, a stereo module counting two
    QString hostName;  // the serial number; "" without one

    // The mark of a present host the snapshot has no host for.
    static const SnapshotHost &empty();
    bool isEmpty() const { return *this == empty(); }

    // serialNumber sets hostName; the other fields are shared.
    SnapshotHost copyWith(std::optional<QList<Path>> paths = std::nullopt, std::optional<QString> serialNumber = std::nullopt) const;

    // Seven keys in field order; paths write their rows as references.
    Json toJson() const;
    // "presetModules" first, then the paths resolved against them; "hostName"
    // falls back to "serialNumber". Throws JsonFormatError naming the member.
    static SnapshotHost fromJson(const Json &map);
    QString toString() const;

    friend bool operator==(const SnapshotHost &, const SnapshotHost &) = default;
};

namespace SnapshotHostExtension {
// All paths of all hosts, host after host.
QList<Path> paths(const QList<SnapshotHost> &hosts);
// copyWith() of each host.
QList<SnapshotHost> fullCopy(const QList<SnapshotHost> &hosts);
}  // namespace SnapshotHostExtension
