/*
 * Compares the hosts of a selected snapshot with the hosts now in the system and appends each
 * difference to a shared conflict list. Control runs from the host loop to the slot loop to one
 * handler per case. Just one case, a slot filled in the snapshot but empty in the system, also
 * edits the snapshot's paths. No state is kept between calls: results travel through the reference
 * parameters, and the selected hosts are replaced in place.
 */
#include "feature/snapshot/application/default_snapshot_conflict_resolver.h"

#include <algorithm>

namespace {

PresetCells cellsOf(const QList<PresetModule> &records)
{
    PresetCells cells;
    cells.reserve(records.size());
    for (const auto &r : records)
        cells.append(r);
    return cells;
}

bool anyWithGuid(const QList<PresetModule> &records, const GUID &guid)
{
    return std::any_of(records.begin(), records.end(), [&](const PresetModule &r) { return r.guid == guid; });
}

}  // namespace

int DefaultSnapshotConflictResolver::lastCoveredSlot(const SnapshotHost &current, const SnapshotHost &selected)
{
    // The slot count is the lower limit, and records can only raise it: with a count of 4 and a
    // stereo record at slot 5 the result is 6.
    int last = current.slotCount;
    for (const auto *host : {&current, &selected})
        for (const auto &r : host->presetModules)
            last = std::max(last, r.slotNumber + (r.isStereo ? 1 : 0));
    return last;
}

void DefaultSnapshotConflictResolver::detectAndResolveConflicts(QList<SnapshotConflictPtr> &conflicts, bool infinite,
                                                                QList<SnapshotHost> &orderedSelectedHosts,
                                                                const QList<SnapshotHost> &currentHosts) const
{
    // Hosts are paired by position, so the caller must have ordered the selected list to match.
    // Entries past the end of the shorter list are neither compared nor reported.
    const auto count = std::min(orderedSelectedHosts.size(), currentHosts.size());
    for (qsizetype i = 0; i < count; ++i) {
        const SnapshotHost &current = currentHosts[i];
        if (orderedSelectedHosts[i].isEmpty()) {
            conflicts.append(SnapshotConflict::make(SnapshotConflictType::hostNotPresent, {.hostName = current.hostName}));
            continue;
        }
        _processSnapshotHostPair(conflicts, infinite, static_cast<int>(i), orderedSelectedHosts, current);
    }
}

void DefaultSnapshotConflictResolver::_processSnapshotHostPair(QList<SnapshotConflictPtr> &conflicts, bool infinite, int position,
                                                               QList<SnapshotHost> &orderedSelectedHosts, const SnapshotHost &current) const
{
    // This copy stays untouched during the walk while `paths` collects the edits, so clearing for
    // slot 2 cannot change what slot 3 is compared with.
    const SnapshotHost selected = orderedSelectedHosts[position];
    QList<Path> paths = selected.paths;
    const PresetCells currentCells = cellsOf(current.presetModules);
    const PresetCells selectedCells = cellsOf(selected.presetModules);
    // Up to the last slot either side covers: a host whose modules leave gaps
    // has slots above its module count.
    const int last = lastCoveredSlot(current, selected);
    for (int s = 1; s <= last; ++s) {
        const auto currentModule = PresetModulesWithNull::getPresetModuleBySlotNumber(currentCells, s);
        const auto selectedModule = PresetModulesWithNull::getPresetModuleBySlotNumber(selectedCells, s);
        _processSlotConflicts(conflicts, infinite, s, current, selected, currentModule, selectedModule, paths);
    }
    // Stored after the last slot, so the entry takes the path edits of all slots at once, along
    // with the current host's name.
    orderedSelectedHosts[position] = selected.copyWith(paths, current.hostName);
}

void DefaultSnapshotConflictResolver::_processSlotConflicts(QList<SnapshotConflictPtr> &conflicts, bool infinite, int slot,
                                                            const SnapshotHost &current, const SnapshotHost &selected,
                                                            const std::optional<PresetModule> &currentModule,
                                                            const std::optional<PresetModule> &selectedModule, QList<Path> &paths) const
{
    if (!currentModule && !selectedModule)
        return;
    if (!currentModule) {
        conflicts.append(SnapshotConflict::make(SnapshotConflictType::slotModuleNotPresentInSystem,
                                                {.slot = slot, .selectedModuleName = selectedModule->name}));
        _resolveCreatorStateByPathClearing(conflicts, slot, *selectedModule, paths);
        return;
    }
    if (!selectedModule) {
        _handleCurrentSlotOnlyWithModule(conflicts, slot, selected, *currentModule);
        return;
    }
    _handleBothSlotsWithModules(conflicts, infinite, slot, current, *currentModule, *selectedModule);
}

void DefaultSnapshotConflictResolver::_handleCurrentSlotOnlyWithModule(QList<SnapshotConflictPtr> &conflicts, int slot,
                                                                       const SnapshotHost &selected,
                                                                       const PresetModule &currentModule) const
{
    // Searches the whole selected host, not one slot, to tell a moved model from an absent one.
    // Only the GUID counts, so another unit of the same model also passes as moved.
    if (anyWithGuid(selected.presetModules, currentModule.guid))
        conflicts.append(SnapshotConflict::make(SnapshotConflictType::moduleInDifferentSlot, {.moduleName = currentModule.name}));
    else
        conflicts.append(SnapshotConflict::make(SnapshotConflictType::slotModuleNotPresentInSelected,
                                                {.slot = slot, .currentModuleName = currentModule.name}));
}

void DefaultSnapshotConflictResolver::_handleBothSlotsWithModules(QList<SnapshotConflictPtr> &conflicts, bool infinite, int slot,
                                                                  const SnapshotHost &current, const PresetModule &currentModule,
                                                                  const PresetModule &selectedModule) const
{
    const SnapshotConflictFields both{.slot = slot, .currentModuleName = currentModule.name, .selectedModuleName = selectedModule.name};
    // A module whose model is unknown (never seen live) cannot differ: the
    // device routes the slot, and loading says what it cannot restore.
    if (currentModule.guid == GUID{} || selectedModule.guid == GUID{})
        return;
    if (currentModule.guid == selectedModule.guid) {
        if (currentModule.serialNumber != selectedModule.serialNumber && !infinite)
            conflicts.append(SnapshotConflict::make(SnapshotConflictType::slotSameDeviceDifferentSerial, both));
        return;
    }
    // Asks whether the snapshot's module sits in another slot of the current host. With A, B now
    // in slots 1, 2 and B, A in the snapshot, slot 1 looks for B, finds it at slot 2 and reports
    // interchanged modules. Whether A is elsewhere in the snapshot is not checked.
    const bool elsewhere = std::any_of(current.presetModules.begin(), current.presetModules.end(), [&](const PresetModule &r) {
        return r.guid == selectedModule.guid && r.slotNumber != selectedModule.slotNumber;
    });
    conflicts.append(SnapshotConflict::make(
        elsewhere ? SnapshotConflictType::slotInterchangedModules : SnapshotConflictType::slotDifferentDevices, both));
}

// Each pass reports the path's modules, then clears their partner cells in neighbouring paths, and
// only then empties the path, because both earlier steps read its cells. Cells cleared in other
// paths add no conflict of their own.
void DefaultSnapshotConflictResolver::_resolveCreatorStateByPathClearing(QList<SnapshotConflictPtr> &conflicts, int slot,
                                                                         const PresetModule &missing, QList<Path> &paths) const
{
    const int passes = missing.isStereo ? 2 : 1;
    for (int k = 0; k < passes; ++k) {
        // Slots count from 1 and paths from 0. A stereo module missing at slot 3 gives 2 and then
        // 3, the paths of both slots it covers.
        const int p = slot + k - 1;
        if (p < 0 || p >= paths.size())
            continue;
        for (const auto &cell : paths[p].presetModules)
            if (cell)
                conflicts.append(SnapshotConflict::make(SnapshotConflictType::pathModuleRemoved,
                                                        {.moduleName = cell->name, .pathName = paths[p].label}));
        _handleStereoModules(p, paths);
        PresetCells &rows = paths[p].presetModules;
        // Cells are emptied, not removed, so row numbers still match across paths, which the
        // stereo lookup relies on.
        std::fill(rows.begin(), rows.end(), std::nullopt);
        _removePresetModule(missing, slot, paths);
    }
}

void DefaultSnapshotConflictResolver::_removePresetModule(const PresetModule &missing, int slot, QList<Path> &paths) const
{
    // Clears at most one cell per call, the first match. The slot is compared along with the GUID,
    // so another unit of the same model elsewhere in the host keeps its place.
    for (auto &path : paths)
        for (auto &cell : path.presetModules)
            if (cell && cell->guid == missing.guid && cell->slotNumber == slot) {
                cell.reset();
                return;
            }
}

void DefaultSnapshotConflictResolver::_handleStereoModules(int p, QList<Path> &paths) const
{
    // Row by row: the other column of a stereo record stands in the same row
    // of a neighbouring path.
    const PresetCells rows = paths[p].presetModules;
    for (int r = 0; r < rows.size(); ++r) {
        if (!rows[r] || !rows[r]->isStereo)
            continue;
        if (p >= 1)
            _updateRelativePath(p - 1, r, *rows[r], paths);
        _updateRelativePath(p + 1, r, *rows[r], paths);
    }
}

void DefaultSnapshotConflictResolver::_updateRelativePath(int neighbour, int row, const PresetModule &record, QList<Path> &paths) const
{
    if (neighbour < 0 || neighbour >= paths.size())
        return;
    PresetCells &rows = paths[neighbour].presetModules;
    // The whole record must match, so a different module in the same row stays. The size test
    // comes first because paths may differ in their number of rows.
    if (row < rows.size() && rows[row] && *rows[row] == record)
        rows[row].reset();
}
