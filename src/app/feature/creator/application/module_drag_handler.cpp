/*
 * Places a dropped module in the creator's columns and writes the changed cells back to the hosts
 * that own them. The entry point works on its own copy of the columns, which the helpers extend or
 * edit by reference, and the finished list is the result. A drag from a placeholder may end early
 * because the host itself does the placement; otherwise the placement helper changes the list and
 * the host write-back follows. Modules are matched by id plus slot number where two halves share
 * an id.
 */
#include "feature/creator/application/module_drag_handler.h"

#include "core/log/log.h"
#include "feature/creator/application/creator_lookups.h"
#include "feature/creator/domain/creator_helper.h"
#include "feature/device_manager/device_manager.h"
#include "feature/host/application/helper/host_creator/host_creator_helper.h"
#include "feature/host/domain/path_list_extension.h"
#include "feature/module/application/module_repository_absent.h"

using namespace CreatorLookups;

// Every exit returns a usable column list: the input for an empty slot, the working copy when no
// module remains to place or the host has placed it, and the fully updated list otherwise. Step 4
// must precede the placement so that the right half has a column: with 4 columns and a two-column
// module dropped on index 3, 4 == 3 + 1 holds and a column with index 4 is appended.
QCoro::Task<QList<Path>> ModuleDragHandler::handleModuleDragAccepted(QList<Path> paths, ModuleRepositoryPtr module,
                                                                     bool isOnStereoRightHalf, std::optional<int> fromModuleRepoIndex,
                                                                     std::optional<int> fromPathIndex, bool isFromPlaceHolder,
                                                                     int toModuleRepoIndex, int toPathIndex)
{
    // A slot without a module routes nothing: its stand-in keeps the cells
    // it had and goes nowhere else.
    if (ModuleRepositoryAbsent::standsForEmptySlot(*module)) {
        Log::w(QStringLiteral("ModuleDragHandler: slot %1 of %2 is empty, nothing placed").arg(module->slotNumber()).arg(module->hostUrl().url()));
        co_return paths;
    }
    // 1. and 2.
    QList<Path> list = paths;
    // The result may be the other half of the dragged module, so all later steps must use it
    // rather than the argument. Null ends the drag.
    module = _prepareModule(list, module, fromModuleRepoIndex);
    if (!module)
        co_return list;
    // 3.
    _handleStereoSubscription(module);
    // 4. The right half needs a column.
    if (list.size() == toPathIndex + 1 && ModuleRepositoryExtension::spansTwoColumns(*module))
        list.append(freePath(static_cast<int>(list.size()), 1));
    // 5. Placed on its host: the merge shows it.
    if (isFromPlaceHolder && co_await _handlePlaceholderDrag(module, fromModuleRepoIndex, fromPathIndex, list))
        co_return list;
    // 6.
    list = co_await m_hostCreatorHelper.creatorModulePlacementChanged(isOnStereoRightHalf, fromModuleRepoIndex, fromPathIndex,
                                                                      isFromPlaceHolder, module, list, toModuleRepoIndex, toPathIndex);
    // 7.
    co_await _syncHostRepositories(list);
    // 8. and 9.
    CreatorHelper().updatePathsDetails(list);
    co_return list;
}

ModuleRepositoryPtr ModuleDragHandler::_prepareModule(const QList<Path> &paths, ModuleRepositoryPtr module,
                                                      std::optional<int> fromModuleRepoIndex)
{
    if (module->isStereo())
        return module;
    // Without a source row, the half to place is still open and may be swapped. With one, the
    // dragged half itself is moved, so it must stay as it is.
    if (ModuleRepositoryExtension::isUnlinked(*module) && !fromModuleRepoIndex)
        return _handlePreviouslyStereoModule(paths, module);
    return module;
}

// Picks the half to place when both share one id. If slot 3 is already in a column, dragging
// either half yields slot 4; if neither is placed, the dragged one is returned. Null means that
// the host or a half in another slot was not found.
ModuleRepositoryPtr ModuleDragHandler::_handlePreviouslyStereoModule(const QList<Path> &paths, const ModuleRepositoryPtr &module)
{
    // Stays at the first match in column order, since the loops run on but assign only while it is
    // null.
    ModuleRepositoryPtr placed;
    for (const auto &p : paths)
        for (const auto &m : p.moduleRepositories)
            if (!placed && m && m->id() == module->id())
                placed = m;
    // Neither half placed: the dragged one goes.
    if (!placed)
        return module;
    const HostRepositoryPtr host = hostOf(m_deviceManager.hosts(), *module);
    if (!host) {
        Log::w(QStringLiteral("ModuleDragHandler: no host for ") + module->hostUrl().url());
        return nullptr;
    }
    for (const auto &m : host->moduleRepositories())
        if (m->id() == module->id() && m->slotNumber() != placed->slotNumber())
            return m;
    Log::w(QStringLiteral("ModuleDragHandler: no unplaced half of module %1").arg(module->id()));
    return nullptr;
}

void ModuleDragHandler::_handleStereoSubscription(const ModuleRepositoryPtr &module)
{
    // The key is built from the id alone, so halves that share an id share one subscription,
    // whichever of them is dragged.
    const auto key = StereoSubscriptionKey::first(module->id());
    if (!m_subscriptions.contains(key) && module->isStereo() && m_subscribe)
        m_subscribe(module, key);
}

// True tells the caller to stop, because the host was asked to place the module or no host exists
// for an unloaded one. False tells it to go on placing the module in the columns, which may have
// been extended here.
QCoro::Task<bool> ModuleDragHandler::_handlePlaceholderDrag(ModuleRepositoryPtr module, std::optional<int> fromModuleRepoIndex,
                                                            std::optional<int> fromPathIndex, QList<Path> &paths)
{
    const HostRepositoryPtr host = hostOf(m_deviceManager.hosts(), *module);
    const auto state = module->stateData();
    if (!state.isLoadedInCreator) {
        // _handleUnloadedModuleDrag
        if (!host) {
            Log::w(QStringLiteral("ModuleDragHandler: no host for ") + module->hostUrl().url());
            co_return true;
        }
        // Slot numbers count from one and this argument from zero, so slot 3 is passed as 2.
        co_await host->updateModulePlacement(module, 0, module->slotNumber() - 1);
        co_return true;
    }
    // _handleLoadedModuleDrag
    if (!state.splitParts.isEmpty()) {
        // With two or more split parts, the module's present cell is removed before it is placed
        // anew. A single part keeps its cell, and the module only gains new columns.
        if (state.splitParts.size() > 1)
            co_await _removeModuleFromCreator(module, fromModuleRepoIndex, fromPathIndex, paths);
        _addNewPaths(paths, ModuleRepositoryExtension::spansTwoColumns(*module));
        co_return false;
    }
    if (!host)
        co_return false;
    // A copy, so the cell references below do not depend on the host's own data.
    const QList<Path> hostPaths = host->hostCreatorData().paths;
    for (int p = 0; p < hostPaths.size(); ++p) {
        const ModuleCells &cells = hostPaths[p].moduleRepositories;
        for (int row = 0; row < cells.size(); ++row) {
            // Compares the instance, not id and slot: another object for the same slot does not
            // count as found.
            if (cells[row] != module)
                continue;
            // Row and column here are positions in the host's own paths, not in the creator's
            // list.
            co_await host->updateModulePlacement(module, 0, module->slotNumber() - 1, row, p);
            co_return true;
        }
    }
    _addNewPaths(paths, ModuleRepositoryExtension::spansTwoColumns(*module));
    co_return false;
}

// Fills in whichever source index is missing by searching for the module, the row only within the
// chosen column. If either cannot be found, nothing is removed.
QCoro::Task<void> ModuleDragHandler::_removeModuleFromCreator(ModuleRepositoryPtr module, std::optional<int> fromModuleRepoIndex,
                                                              std::optional<int> fromPathIndex, QList<Path> &paths)
{
    // The id alone would also match the other half, so the slot number must agree too.
    auto matches = [&](const ModuleRepositoryPtr &m) { return m && m->id() == module->id() && m->slotNumber() == module->slotNumber(); };
    int column = fromPathIndex.value_or(-1);
    int row = fromModuleRepoIndex.value_or(-1);
    if (column < 0) {
        for (int c = 0; c < paths.size() && column < 0; ++c)
            for (const auto &m : paths[c].moduleRepositories)
                if (matches(m))
                    column = c;
    }
    if (column < 0 || column >= paths.size())
        co_return;
    if (row < 0) {
        const ModuleCells &cells = paths[column].moduleRepositories;
        for (int r = 0; r < cells.size() && row < 0; ++r)
            if (matches(cells[r]))
                row = r;
    }
    if (row < 0)
        co_return;
    co_await m_hostCreatorHelper.processModuleRemoval(row, column, paths);
}

// Each append reads the size afresh, so a stereo module added to 4 columns gets indexes 4 and 5.
void ModuleDragHandler::_addNewPaths(QList<Path> &paths, bool isStereo)
{
    if (isStereo)
        paths.append(freePath(static_cast<int>(paths.size()), 1));
    paths.append(freePath(static_cast<int>(paths.size()), 1));
}

// Writes the columns' cells into the hosts' stored paths, one update per host, so a host with
// several columns gets them all at once.
QCoro::Task<void> ModuleDragHandler::_syncHostRepositories(const QList<Path> &paths)
{
    // 1. Host by host in order of first column, columns in list order.
    QList<int> order;
    // Columns with index -1 have no host to write to. Host indexes 1, 0, -1, 1 give the order 1,
    // 0.
    for (const auto &p : paths)
        if (p.hostPathIndex != -1 && !order.contains(p.hostPathIndex))
            order << p.hostPathIndex;
    const QList<HostRepositoryPtr> hosts = m_deviceManager.hosts();
    // 2. The index counts in the list the columns were made with: a host that
    //    has just left (its list event still to come) is written to no more,
    //    and its place in the present list is another host's.
    for (int hostIndex : order) {
        const HostRepositoryPtr known = hostAt(m_knownHosts, hostIndex);
        const HostRepositoryPtr host = known ? hostByUrl(hosts, known->url()) : nullptr;
        if (!host) {
            if (known)
                Log::w(QStringLiteral("ModuleDragHandler: host ") + known->url().url() +
                       QStringLiteral(" has left; its columns are not written"));
            continue;
        }
        // Starts from the host's current data and replaces only the cells, so its other fields and
        // the paths without a column here are kept. Columns whose path index is outside the host's
        // present paths are skipped.
        HostCreatorData data = host->hostCreatorData();
        for (const auto &p : paths)
            if (p.hostPathIndex == hostIndex && p.pathIndex >= 0 && p.pathIndex < data.paths.size())
                data.paths[p.pathIndex].moduleRepositories = p.moduleRepositories;
        // Has to follow the loop, as the cell lists just copied in may differ in length from those
        // of paths left untouched.
        HostCreatorHelper::equalizeModuleRepositoriesLength(data.paths);
        co_await host->updateCreatorData(data, HostCreatorDataInvoker::moduleDrag);
    }
    // A module moved out of its host's path into a free column is still
    // placed, though its host let it go when it stored its paths without it.
    for (const auto &m : PathListExtension::moduleRepositories(paths))
        if (!m->stateData().isLoadedInCreator)
            m->updateStateData(m->stateData().copyWith({.isLoadedInCreator = true}));
}
