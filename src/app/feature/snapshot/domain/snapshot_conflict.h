#pragma once

#include <QString>

#include <memory>
#include <optional>

// How much a difference between a snapshot and the system matters.
enum class SnapshotConflictLevel {
    low,  // tolerated
    high,  // the snapshot is filtered
};

// What a resolution found. The index is part of the record, so the order
// must not change.
enum class SnapshotConflictType {
    unresolved,
    hostCountNotMatch,
    hostNotPresent,
    slotModuleNotPresentInSystem,
    slotModuleNotPresentInSelected,
    slotDifferentDevices,
    slotSameDeviceDifferentSerial,
    slotInterchangedModules,
    moduleInDifferentSlot,
    pathModuleRemoved,
};

inline int snapshotConflictTypeIndex(SnapshotConflictType type)
{
    return int(type);
}
SnapshotConflictLevel snapshotConflictLevel(SnapshotConflictType type);
// "SnapshotConflictType.slotDifferentDevices" ...
QString snapshotConflictTypeToString(SnapshotConflictType type);
// "SnapshotConflictLevel.low", "SnapshotConflictLevel.high".
QString snapshotConflictLevelToString(SnapshotConflictLevel level);

// The details of a conflict; which are set depends on its type.
struct SnapshotConflictFields {
    std::optional<int> slot = std::nullopt;
    std::optional<QString> hostName = std::nullopt;
    std::optional<QString> currentModuleName = std::nullopt;
    std::optional<QString> selectedModuleName = std::nullopt;
    std::optional<QString> moduleName = std::nullopt;
    std::optional<QString> pathName = std::nullopt;
};

// One difference found by a resolution. Conflicts are told apart by identity,
// so they travel as shared pointers to const records.
class SnapshotConflict {
public:
    using Fields = SnapshotConflictFields;

    explicit SnapshotConflict(SnapshotConflictType type, Fields fields = {}) : type(type), fields(std::move(fields)) {}

    static std::shared_ptr<const SnapshotConflict> make(SnapshotConflictType type, Fields fields = {})
    {
        return std::make_shared<const SnapshotConflict>(type, std::move(fields));
    }
    // The two conflicts without details are one shared instance each.
    static const std::shared_ptr<const SnapshotConflict> &unresolved();
    static const std::shared_ptr<const SnapshotConflict> &hostCountNotMatch();

    const SnapshotConflictType type;
    const Fields fields;

    SnapshotConflictLevel level() const { return snapshotConflictLevel(type); }
    // The text the user sees; a missing part has its fallback text.
    QString message() const;
    QString toString() const;
};

using SnapshotConflictPtr = std::shared_ptr<const SnapshotConflict>;
