#pragma once

#include "feature/device/domain/guid.h"
#include "feature/module/domain/split_part.h"
#include "feature/preset/domain/preset_rive.h"

#include <QList>
#include <QString>

#include <optional>

// A module's record inside editor paths and snapshots.
class PresetModule {
public:
    int id = -1;
    GUID guid;
    QString name;
    bool isStereo = false;
    int slotNumber = 0;
    QString serialNumber;
    QList<PresetRive> presetRives;
    QString stereoPart;  // "", "left" or "right"
    QList<SplitPart> splitParts;
    int chainedBusNumber = 0;
    qint64 chainedBusColorValue = 0;
    int secondChainedBusNumber = 0;
    qint64 secondChainedBusColorValue = 0;

    PresetModule copyWith(int newId) const;

    Json toJson() const;
    // Throws JsonFormatError for a missing or mistyped required member.
    static PresetModule fromJson(const Json &map);
    // The text a path writes for a cell: id "-" stereoPart.
    QString reference() const { return QString::number(id) + QStringLiteral("-") + stereoPart; }
    QString toString() const;

    friend bool operator==(const PresetModule &, const PresetModule &) = default;
};

namespace PresetModulesWithNull {
// The record a path's "presetModules" entry names, or none; never throws.
std::optional<PresetModule> resolvePresetModule(const QList<std::optional<PresetModule>> &known, const Json &reference);
// The record at that slot, else a stereo record in the slot before (it covers
// this one too), else none.
std::optional<PresetModule> getPresetModuleBySlotNumber(const QList<std::optional<PresetModule>> &records, int slot);
}  // namespace PresetModulesWithNull

namespace PresetModulesExt {
// Drops a record when a kept one has its id, an equal GUID and a stereo part
// that is empty or equal to its own: a linked stereo module standing in two
// paths stays once, the two halves of an unlinked one both stay.
QList<PresetModule> removeDuplicationsFromStereo(const QList<PresetModule> &records);
}  // namespace PresetModulesExt
