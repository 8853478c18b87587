#pragma once

#include "feature/snapshot/domain/snapshot.h"

#include <QList>
#include <QString>

#include <optional>

// The payload of every state of the snapshot strip.
class SnapshotData {
public:
    QList<Snapshot> resolvedSnapshots;  // as last resolved, in tile order
    QList<Snapshot> originalStateSnapshots;  // as read or saved, never resolved; matched by id
    int selectedSnapshotIndex = -1;  // the one last applied; -1 for none

    struct Changes {
        std::optional<QList<Snapshot>> resolvedSnapshots = std::nullopt;
        std::optional<QList<Snapshot>> originalStateSnapshots = std::nullopt;
        std::optional<int> selectedSnapshotIndex = std::nullopt;
    };
    SnapshotData copyWith(const Changes &c) const;
    QString toString() const;

    friend bool operator==(const SnapshotData &, const SnapshotData &) = default;
};
