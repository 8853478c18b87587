#pragma once

#include "core/json/json.h"
#include "feature/gang/domain/gang_data.h"
#include "feature/snapshot/domain/snapshot_conflict.h"
#include "feature/snapshot/domain/snapshot_host.h"

#include <QList>
#include <QString>

#include <optional>

// A whole setup: every host with its paths and module records, and the gangs.
class Snapshot {
public:
    QString id;  // the tile's name; "" for one built from the present system
    QList<SnapshotHost> hosts;
    QList<GangData> gangDatas;
    QList<SnapshotConflictPtr> conflicts;  // what the last resolution found
    bool filtered = false;  // a high conflict: not applied when selected
    bool infinite = false;  // modules of the right model with another serial are not reported

    struct Changes {
        std::optional<QString> id = std::nullopt;
        std::optional<QList<SnapshotHost>> hosts = std::nullopt;  // missing: copies of the current hosts
        std::optional<QList<SnapshotConflictPtr>> conflicts = std::nullopt;
        std::optional<bool> filtered = std::nullopt;
        std::optional<bool> infinite = std::nullopt;
    };
    // The gang data always becomes a fresh list of copies.
    Snapshot copyWith(const Changes &c) const;
    Snapshot copyWith() const { return copyWith(Changes{}); }

    // {"hosts", "gangDatas"}; the id, conflicts and flags are not written.
    // The file holds it as compact text (JsonUtil::dump).
    Json toJson() const;
    // Older key forms are read too. Throws JsonFormatError naming the member;
    // nothing of a bad document is kept.
    static Snapshot fromJson(const Json &map);
    QString toString() const;

    // Conflicts count by identity.
    friend bool operator==(const Snapshot &, const Snapshot &) = default;
};

namespace SnapshotListExtension {
QList<Snapshot> copyWith(const QList<Snapshot> &snapshots);
}
