/*
 * Makes changed copies of the strip's data and a debug text of it.
 */
#include "feature/snapshot/domain/snapshot_data.h"

#include <QStringList>

SnapshotData SnapshotData::copyWith(const Changes &c) const
{
    SnapshotData d;
    // Only an unset member keeps the old value. An empty list that is set does clear the list, and
    // a set index of -1 clears the selection; the receiver itself is not changed.
    d.resolvedSnapshots = c.resolvedSnapshots.value_or(resolvedSnapshots);
    d.originalStateSnapshots = c.originalStateSnapshots.value_or(originalStateSnapshots);
    d.selectedSnapshotIndex = c.selectedSnapshotIndex.value_or(selectedSnapshotIndex);
    return d;
}

QString SnapshotData::toString() const
{
    const auto list = [](const QList<Snapshot> &snapshots) {
        QStringList texts;
        for (const auto &s : snapshots)
            texts << s.toString();
        return QStringLiteral("[") + texts.join(QStringLiteral(", ")) + QStringLiteral("]");
    };
    return QStringLiteral("SnapshotData(resolvedSnapshots: ") + list(resolvedSnapshots) + QStringLiteral(", originalStateSnapshots: ") +
        list(originalStateSnapshots) + QStringLiteral(", selectedSnapshotIndex: ") + QString::number(selectedSnapshotIndex) +
        QStringLiteral(")");
}
