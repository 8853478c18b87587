/*
 * Restores a snapshot host by host. A host found by its serial number gets its busses first; then
 * its present modules are matched to the snapshot's records and linked or unlinked as these say,
 * the columns are built from the matched modules, and the result is pushed to the host with labels
 * and phantom power. The list of prepared modules connects the two middle steps: preparation fills
 * it and path building takes modules out, so their order is fixed. An exception in one of the
 * steps ends the whole load, which then reports false.
 */
#include "feature/creator/application/default_snapshot_creator_loader.h"

#include "async/when_all.h"
#include "core/log/log.h"
#include "feature/device_manager/device_manager.h"
#include "feature/gang/domain/gang_type.h"
#include "feature/host/application/helper/host_creator/host_creator_helper.h"
#include "feature/host/domain/path_list_extension.h"

#include <stdexcept>
#include <vector>

namespace {

bool holdsModule(const Path &path)
{
    return std::any_of(path.moduleRepositories.begin(), path.moduleRepositories.end(), [](const auto &m) { return m != nullptr; });
}

std::runtime_error loadError(const QString &text)
{
    return std::runtime_error(text.toStdString());
}

bool modelUnknown(const GUID &guid)
{
    return guid == GUID{};
}

}  // namespace

DefaultSnapshotCreatorLoader::DefaultSnapshotCreatorLoader(SnapshotCreatorLoaderArgs args) : m_args(std::move(args)) {}

SnapshotCreatorLoaderFactory DefaultSnapshotCreatorLoader::factory()
{
    return [](const SnapshotCreatorLoaderArgs &args) -> std::unique_ptr<SnapshotCreatorLoader> {
        return std::make_unique<DefaultSnapshotCreatorLoader>(args);
    };
}

QCoro::Task<bool> DefaultSnapshotCreatorLoader::loadSnapshot(Snapshot snapshot)
{
    // Nothing is rolled back. When the second of three hosts throws, the first keeps what was
    // restored, the third is not touched and the result is false.
    try {
        co_await _processSnapshotCreators(snapshot.hosts);
        co_return true;
    } catch (const std::exception &e) {
        // The prompt needs the device manager; the log line below is written with or without it.
        if (m_args.deviceManager)
            m_args.deviceManager->promptRepository().addPrompt(
                Prompt{QStringLiteral("Error when loading the snapshot"), PromptType::error});
        Log::e(QStringLiteral("SnapshotLoader.loadSnapshot Error: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
}

// Gives the host itself, not an index: the first one whose serial number equals the name, or null
// when there is no match or no device manager.
HostRepositoryPtr DefaultSnapshotCreatorLoader::_findHostIndex(const QString &hostName) const
{
    if (!m_args.deviceManager)
        return nullptr;
    for (const auto &host : m_args.deviceManager->hosts())
        if (host->serialNumber() == hostName)
            return host;
    return nullptr;
}

QCoro::Task<> DefaultSnapshotCreatorLoader::_processSnapshotCreators(const QList<SnapshotHost> &hosts)
{
    for (const SnapshotHost &snapshotHost : hosts) {
        // 1. An empty snapshot host (an unmatched position) has no serial number.
        HostRepositoryPtr host = snapshotHost.hostName.isEmpty() ? nullptr : _findHostIndex(snapshotHost.hostName);
        // A host that is not there does not fail the load: the others are still restored and the
        // result can be true.
        if (!host) {
            Log::e(QStringLiteral("SnapshotLoader: Host not found for snapshot creator -> ") + snapshotHost.hostName);
            continue;
        }
        // 2. Busses, without telling listeners.
        const HostCreatorData present = host->hostCreatorData();
        // Built afresh with paths and ports carried over, so that of these only the busses change;
        // fields not set here go in with their defaults.
        HostCreatorData withBusses;
        withBusses.paths = present.paths;
        withBusses.inputPorts = present.inputPorts;
        withBusses.outputPorts = present.outputPorts;
        withBusses.busses = snapshotHost.busses;
        co_await host->updateCreatorData(withBusses, HostCreatorDataInvoker::others, false);
        // 3.-5.
        SnapshotHost adopted = snapshotHost;
        // Has to run before the preparation, which matches by model: a cell of unknown model takes
        // over the GUID of the module in its slot and can then be bound to it.
        _adoptModulesOfUnknownModel(host, adopted);
        _ModulePreparationData prepared = co_await _prepareModuleRepositoriesForInsertion(host, adopted);
        const QList<Path> paths = co_await _buildPathsFromSnapshotData(host, prepared, adopted.paths);
        co_await _processModulePlacement(host, paths);
        // 6.-7.
        co_await _updatePathLabel(host, paths);
        co_await _updatePhantomPower(host, paths);
    }
}

void DefaultSnapshotCreatorLoader::_adoptModulesOfUnknownModel(const HostRepositoryPtr &host, SnapshotHost &snapshotHost) const
{
    const QList<ModuleRepositoryPtr> modules = host->moduleRepositories();
    auto inSlot = [&](int slot) -> ModuleRepositoryPtr {
        for (const auto &m : modules)
            if (m->slotNumber() == slot)
                return m;
        return nullptr;
    };
    QList<int> told;
    for (auto &path : snapshotHost.paths) {
        for (auto &cell : path.presetModules) {
            if (!cell)
                continue;
            const ModuleRepositoryPtr there = inSlot(cell->slotNumber);
            // One unknown side is enough to adopt. Two known models leave the cell alone even when
            // they differ, and the preparation then looks for a module of the record's own model.
            if (!there || (!modelUnknown(cell->guid) && !modelUnknown(there->modelGuid())))
                continue;
            cell->guid = there->modelGuid();
            cell->name = there->modelDescription().name;
            // The stored values may belong to another model, so they are dropped, and
            // _initializeRiveControls has nothing to write for this cell.
            cell->presetRives.clear();
            // Several cells can name one slot; the user gets one message for it.
            if (!told.contains(cell->slotNumber))
                told << cell->slotNumber;
        }
    }
    for (int slot : told) {
        const QString message = QStringLiteral("Slot %1 of %2: the model of its module is unknown; its routing is loaded, its values are not.")
                                    .arg(slot)
                                    .arg(host->serialNumber());
        Log::w(QStringLiteral("SnapshotLoader: ") + message);
        if (m_args.deviceManager)
            m_args.deviceManager->promptRepository().addPrompt(Prompt{message, PromptType::error});
    }
}

QCoro::Task<DefaultSnapshotCreatorLoader::_ModulePreparationData>
DefaultSnapshotCreatorLoader::_prepareModuleRepositoriesForInsertion(HostRepositoryPtr host, const SnapshotHost &snapshotHost)
{
    // Only this host's records: another host's records would bind, unlink
    // and re-split this host's modules of the same model.
    const QList<PresetModule> records = PresetModulesExt::removeDuplicationsFromStereo(
        PathListExtension::presetModules(snapshotHost.paths));
    _ModulePreparationData prepared;
    for (const PresetModule &record : records) {
        const QList<ModuleRepositoryPtr> modules = host->moduleRepositories();
        // A stereo or unlinked module may serve several records, as its halves have records of
        // their own. Any other module is given out once, so that two records of one model bind two
        // modules.
        auto usable = [&](const ModuleRepositoryPtr &m) {
            if (m->isStereo() || ModuleRepositoryExtension::isUnlinked(*m))
                return true;
            return std::none_of(prepared.moduleRepositories.begin(), prepared.moduleRepositories.end(),
                                [&](const ModuleRepositoryPtr &p) { return p->id() == m->id(); });
        };
        // The record's own slot is tried first, then the first usable module of the model. Take
        // mono modules of one model in slots 2 and 3 and records for slots 1 and 2: the first
        // record finds nothing in slot 1 and takes slot 2, and the second finds that one used and
        // takes slot 3.
        ModuleRepositoryPtr chosen;
        for (const auto &m : modules)
            if (usable(m) && m->modelGuid() == record.guid && m->slotNumber() == record.slotNumber) {
                chosen = m;
                break;
            }
        if (!chosen)
            for (const auto &m : modules)
                if (usable(m) && m->modelGuid() == record.guid) {
                    chosen = m;
                    break;
                }
        // The record stays unbound. Its cell becomes null later, unless it is stereo or split and
        // another cell already holds a module with its id.
        if (!chosen)
            continue;
        // Set before the paths are built, because _resolveModuleRepository reads the split parts
        // from the module's state to decide whether ids must be renumbered.
        chosen->updateStateData(chosen->stateData().copyWith({.splitParts = record.splitParts}));
        prepared.moduleRepositories.append(co_await _configureStereoSettings(host, chosen, record));
    }
    co_return prepared;
}

ModuleRepositoryPtr DefaultSnapshotCreatorLoader::rightHalfOf(const HostRepositoryPtr &host, const ModuleRepositoryPtr &module)
{
    // Both halves share one id, so the slot tells them apart. For a pair in slots 3 and 4 the left
    // half has slot 3 and original slot 3, the right one slot 4 and original slot 3.
    for (const auto &m : host->moduleRepositories())
        if (m->id() == module->id() && m->slotNumber() != m->originalOrOwnSlotNumber())
            return m;
    // Ends the load: the exception travels up to loadSnapshot.
    throw loadError(QStringLiteral("no right half of module %1 at slot %2").arg(module->id()).arg(module->slotNumber()));
}

QCoro::Task<ModuleRepositoryPtr> DefaultSnapshotCreatorLoader::_configureStereoSettings(HostRepositoryPtr host, ModuleRepositoryPtr module,
                                                                                        const PresetModule &record)
{
    // A record that names a part is one half of an unlinked pair and needs that half's own
    // instance. One without a part wants the module linked, which the code below the block sees
    // to.
    if (!record.stereoPart.isEmpty()) {
        // The record of the pair's other half finds the module already unlinked and sends no
        // second switch. The host's modules are read for the right half only after the switch.
        if (!ModuleRepositoryExtension::isUnlinked(*module))
            co_await module->setIsStereo(false, true, false);
        if (record.stereoPart == QStringLiteral("right"))
            co_return rightHalfOf(host, module);
        co_return module;
    }
    if (ModuleRepositoryExtension::isUnlinked(*module)) {
        ModuleRepositoryPtr first;
        // Linking goes through the half in the original slot. When the host lists no such half,
        // the module is returned still unlinked.
        if (module->slotNumber() == module->originalOrOwnSlotNumber()) {
            first = module;
        } else {
            for (const auto &m : host->moduleRepositories())
                if (m->id() == module->id() && m->slotNumber() == module->originalOrOwnSlotNumber()) {
                    first = m;
                    break;
                }
        }
        if (!first)
            co_return module;
        co_await first->setIsStereo(true, true, false);
    }
    co_return module;
}

QCoro::Task<QList<Path>> DefaultSnapshotCreatorLoader::_buildPathsFromSnapshotData(HostRepositoryPtr host, _ModulePreparationData &prepared,
                                                                                   const QList<Path> &snapshotPaths)
{
    // A copy, because renumbering writes new ids into its records. The lengths are evened last,
    // since placing second halves can make one column longer than the others.
    QList<Path> paths = snapshotPaths;
    _processAllPaths(prepared, paths);
    co_await _checkStereoModules(host, paths);
    HostCreatorHelper::equalizeModuleRepositoriesLength(paths);
    co_return paths;
}

void DefaultSnapshotCreatorLoader::_processAllPaths(_ModulePreparationData &prepared, QList<Path> &paths)
{
    for (int i = 0; i < paths.size(); ++i) {
        ModuleCells rows;
        for (int j = 0; j < paths[i].presetModules.size(); ++j) {
            // Read afresh: a renumbering may have changed later rows.
            const std::optional<PresetModule> record = paths[i].presetModules[j];
            // The second column of a linked stereo module. The two halves of
            // an unlinked one share its id but each has a row of its own.
            if (!record || (record->stereoPart.isEmpty() && PathListExtension::isModuleStereoSecondSlot(paths, i, nullptr, &*record))) {
                // The null keeps the places in step: record j and cell j stay in the same row.
                rows.append(nullptr);
                continue;
            }
            rows.append(_resolveModuleRepository(prepared, rows, *record, paths));
        }
        // The finished column is stored so that later columns can find its modules through
        // _findExistingModule.
        paths[i].moduleRepositories = rows;
    }
}

ModuleRepositoryPtr DefaultSnapshotCreatorLoader::_resolveModuleRepository(_ModulePreparationData &prepared, const ModuleCells &rowsSoFar,
                                                                           const PresetModule &record, QList<Path> &paths)
{
    ModuleRepositoryPtr module = ModuleRepositoryListExtension::removeModuleBasedOnPresetModule(prepared.moduleRepositories, record);
    // The module was already taken out for an earlier cell, or none was bound. Only a stereo or
    // split record may share a module with another cell; a plain one gets null.
    if (!module) {
        if (!record.isStereo && record.splitParts.isEmpty())
            return nullptr;
        return _findExistingModule(rowsSoFar, record.id, paths);
    }
    // Records carry ids from the time of the snapshot. With record id 7 and module id 12, the
    // records with 7 are changed to 12, so that further cells of this module find it by its
    // present id.
    if (module->isStereo() || !module->stateData().splitParts.isEmpty())
        PathListExtension::updatePresetModuleIdByOldId(paths, module->id(), record.id);
    _initializeRiveControls(module, record);
    _updateModulesWithSnapshotDataSideChain(module, record);
    if (m_args.subscribeToModuleIsStereoStream)
        m_args.subscribeToModuleIsStereoStream(module);
    return module;
}

ModuleRepositoryPtr DefaultSnapshotCreatorLoader::_findExistingModule(const ModuleCells &rowsSoFar, int id, const QList<Path> &paths)
{
    // The column being built is not in the paths yet, so its rows are searched apart and first;
    // then the stored columns follow from last to first.
    for (const auto &m : rowsSoFar)
        if (m && m->id() == id)
            return m;
    for (auto p = paths.size() - 1; p >= 0; --p)
        for (const auto &m : paths[p].moduleRepositories)
            if (m && m->id() == id)
                return m;
    return nullptr;
}

std::optional<DefaultSnapshotCreatorLoader::_StereoTrack>
DefaultSnapshotCreatorLoader::_getCounterpartInOtherPaths(const QList<Path> &paths, int pathIndex, int id)
{
    // Three answers are possible. For column 2, a hit in row 1 of column 5 gives row 1 and path 5,
    // a hit in column 3 gives both fields as -1, and no hit gives nullopt.
    for (int k = 0; k < paths.size(); ++k) {
        if (k == pathIndex)
            continue;
        const ModuleCells &rows = paths[k].moduleRepositories;
        for (int r = 0; r < rows.size(); ++r)
            if (rows[r] && rows[r]->id() == id)
                return k == pathIndex + 1 ? _StereoTrack{} : _StereoTrack{r, k};
    }
    return std::nullopt;
}

void DefaultSnapshotCreatorLoader::_addModuleToPath(QList<Path> &paths, int pathIndex, int row, ModuleRepositoryPtr module)
{
    // The index is already that of the second column, so the message takes one off to name the
    // column the module stands in.
    if (pathIndex >= paths.size())
        throw loadError(
            QStringLiteral("stereo module %1 in the last path %2 has no path for its second column").arg(module->id()).arg(pathIndex - 1));
    ModuleCells &rows = paths[pathIndex].moduleRepositories;
    if (rows.size() > row) {
        rows.insert(row, std::move(module));
        return;
    }
    // Nulls fill the gap up to the row: with one cell and row 3, two are added and the module
    // lands at index 3.
    while (rows.size() < row)
        rows.append(nullptr);
    rows.append(std::move(module));
}

QCoro::Task<> DefaultSnapshotCreatorLoader::_checkStereoModules(HostRepositoryPtr host, QList<Path> &paths)
{
    // Without this list, a half just placed in the next column would be met again there, its first
    // half found in the column before it, and the pair unlinked.
    QList<int> seen;
    for (int i = 0; i < paths.size(); ++i) {
        for (int j = 0; j < paths[i].moduleRepositories.size(); ++j) {
            const ModuleRepositoryPtr module = paths[i].moduleRepositories[j];
            if (!module || !module->isStereo() || module->isSingleWidthDualChannel() || seen.contains(module->id()))
                continue;
            const auto track = _getCounterpartInOtherPaths(paths, i, module->id());
            // With no second half, one is put into the next column. A half right beside needs
            // nothing. A half further away means the two columns are apart, so the module is
            // unlinked.
            if (!track)
                _addModuleToPath(paths, i + 1, j, module);
            else if (track->pathIndex != -1)
                co_await _processStereoUnlinking(host, module, paths, *track);
            seen.append(module->id());
        }
    }
}

QCoro::Task<> DefaultSnapshotCreatorLoader::_processStereoUnlinking(HostRepositoryPtr host, ModuleRepositoryPtr module, QList<Path> &paths,
                                                                    _StereoTrack track)
{
    if (ModuleRepositoryExtension::isUnlinked(*module))
        co_return;
    // The far cell holds the linked module until now. After the switch it needs the right half's
    // own instance, which is looked up in the host's new list.
    co_await module->setIsStereo(false, true, false);
    paths[track.pathIndex].moduleRepositories[track.row] = rightHalfOf(host, module);
}

QCoro::Task<> DefaultSnapshotCreatorLoader::_processModulePlacement(HostRepositoryPtr host, const QList<Path> &paths)
{
    // The merge starts from the host's empty paths, so its present routing is not the base for the
    // snapshot's.
    const HostCreatorData base = co_await host->emptyInitialHostCreatorData();
    const QList<Path> merged = PathListExtension::updateFromOtherPaths(base.paths, host->index(), paths);
    // Built outside the co_await: GCC 12 destroys such temporaries twice.
    HostCreatorData placed = host->hostCreatorData();
    // The rest is the host's present data, which holds the busses written earlier.
    placed.paths = merged;
    placed.invoker = HostCreatorDataInvoker::others;
    co_await host->updateCreatorData(placed);
    co_await host->pushCurrentStateIntoHost();
}

QCoro::Task<> DefaultSnapshotCreatorLoader::_updatePathLabel(HostRepositoryPtr host, const QList<Path> &paths)
{
    for (int i = 0; i < paths.size(); ++i)
        co_await host->updatePathTitle(paths[i].input, paths[i].label, i, false);
}

QCoro::Task<> DefaultSnapshotCreatorLoader::_updatePhantomPower(HostRepositoryPtr host, const QList<Path> &paths)
{
    // The commands are gathered first and then awaited together. Phantom power that was on passes
    // false, the state to leave.
    std::vector<QCoro::Task<>> commands;
    for (const auto &path : paths)
        if (path.is48VEnabled && holdsModule(path))
            // The host switches away from the state it is given.
            commands.push_back(host->update48vPhantom(path.input, !path.is48VOn));
    co_await morvi::whenAll(std::move(commands));
}

void DefaultSnapshotCreatorLoader::_initializeRiveControls(const ModuleRepositoryPtr &module, const PresetModule &record)
{
    // Both halves of an unlinked pair hold boards of both channels over the
    // one device; each half's record writes only its own channel, else the
    // other half's copy (which may lag the device) overwrites it.
    std::optional<MonoPart> own;
    if (record.stereoPart == QLatin1String("left"))
        own = MonoPart::left;
    else if (record.stereoPart == QLatin1String("right"))
        own = MonoPart::right;
    // Null for a record without a part, which turns the filter below off, so that the values of
    // both channels are written.
    const RiveDataList boards = own ? module->riveData() : nullptr;
    // Suppressed: a gang must not copy a restored value.
    for (const auto &rive : record.presetRives) {
        if (own && boards && rive.riveDatumIndex >= 0 && rive.riveDatumIndex < boards->size() &&
            (*boards)[rive.riveDatumIndex].monoPart != *own)
            continue;
        module->riveControlValueChanged(rive.name, true, rive.riveDatumIndex, GangType::none, rive.value);
    }
}

void DefaultSnapshotCreatorLoader::_updateModulesWithSnapshotDataSideChain(const ModuleRepositoryPtr &module, const PresetModule &record)
{
    ModuleRepositoryStateData data = module->stateData();
    // A zero in the record leaves the module's present bus and colour as they are; it does not
    // clear them.
    if (record.chainedBusNumber != 0) {
        data.chainedBusNumber = record.chainedBusNumber;
        data.chainedBusColorValue = record.chainedBusColorValue;
    }
    if (record.secondChainedBusNumber != 0) {
        data.secondChainedBusNumber = record.secondChainedBusNumber;
        data.secondChainedBusColorValue = record.secondChainedBusColorValue;
    }
    module->updateStateData(data);
}
