/*
 * Merges the routing of the hosts into the creator's one list of columns and brings modules,
 * labels and the hosts' stored paths into line with it. For each host, synchronize takes in the
 * host's paths, joins stereo pairs, drops stale columns and modules and evens out the rows;
 * afterwards it works over the whole list, stores the columns back and drops duplicates. Columns
 * and host paths point at each other by index, with -1 for none, so moves must renumber both
 * sides. The cached list of present modules is shared by the hosts of a pass and reset after
 * suspensions that could outdate it.
 */
#include "feature/creator/application/host_creator_data_synchronizer.h"

#include "async/capture.h"
#include "async/dispatcher.h"
#include "async/next_turn.h"
#include "core/aes70/helper/oca_error.h"
#include "core/log/log.h"
#include "feature/creator/application/creator_lookups.h"
#include "feature/creator/domain/creator_helper.h"
#include "feature/device_manager/device_manager.h"
#include "feature/host/domain/path_list_extension.h"

#include <QHash>

#include <algorithm>

using namespace CreatorLookups;

namespace {
// Compares ids, so either half of an unlinked pair counts.
bool holdsId(const Path &path, int id)
{
    for (const auto &m : path.moduleRepositories)
        if (m && m->id() == id)
            return true;
    return false;
}

bool inFirstSlot(const ModuleRepository &m)
{
    // False for the right half of an unlinked pair, whose slot differs from the original one.
    return m.slotNumber() == m.originalOrOwnSlotNumber();
}

bool heldInRowElsewhere(const QList<Path> &paths, int column, int row, int id)
{
    for (int c = 0; c < paths.size(); ++c) {
        // value() gives null for a row the column does not have, so columns of different lengths
        // need no range check.
        const ModuleRepositoryPtr m = c == column ? nullptr : paths[c].moduleRepositories.value(row);
        if (m && m->id() == id)
            return true;
    }
    return false;
}

bool isHostPathBefore(const Path &path, const Path &next)
{
    // True for neighbours within one host, such as path indexes 3 and 4. Free columns, with -1,
    // never count.
    return path.hostPathIndex != -1 && path.hostPathIndex == next.hostPathIndex && path.pathIndex >= 0 && path.pathIndex + 1 == next.pathIndex;
}

// Some module below the first row stands in both columns.
bool sharesLowerRows(const Path &left, const Path &right)
{
    // Row 0 is left out because the alignment decides about its module itself.
    for (int row = 1; row < left.moduleRepositories.size() && row < right.moduleRepositories.size(); ++row) {
        const ModuleRepositoryPtr &m = left.moduleRepositories[row];
        if (m && right.moduleRepositories[row] && right.moduleRepositories[row]->id() == m->id())
            return true;
    }
    return false;
}

// Read without taking a reference: the alignment looks at every column.
const ModuleRepository *firstCell(const Path &path)
{
    // The plain pointer is good only while a column or a host still holds the module.
    return path.moduleRepositories.isEmpty() ? nullptr : path.moduleRepositories.first().get();
}

// The merge gave a two-column module of a host path the free column after it
// for its right half. Once the path holds it there no more, or it stands in
// one column (unlinked), that half is stale: the module stands where its
// host shows it, and the last column goes with it when it holds nothing else.
void dropStaleRightHalves(QList<Path> &paths, int column, const ModuleCells &was)
{
    // Only a free column can hold a half that the merge put there; a neighbour that belongs to a
    // host is left alone.
    if (column + 1 >= paths.size() || paths[column + 1].hostPathIndex != -1)
        return;
    ModuleCells &right = paths[column + 1].moduleRepositories;
    bool dropped = false;
    for (int row = 0; row < right.size() && row < was.size(); ++row) {
        const ModuleRepositoryPtr m = right[row];
        // The same instance in the same row as the left column had before marks a right half. If
        // the left column was A, B and is now A alone, B is cleared on the right and A stays as
        // long as it spans two columns.
        if (!m || was[row] != m)
            continue;
        if (paths[column].moduleRepositories.value(row) == m && ModuleRepositoryExtension::spansTwoColumns(*m))
            continue;
        right[row] = nullptr;
        dropped = true;
    }
    // Only the last column is removed; taking one from the middle would shift the indexes of those
    // after it.
    if (dropped && column + 2 == paths.size() && std::none_of(right.cbegin(), right.cend(), [](const ModuleRepositoryPtr &m) { return m; }))
        paths.removeLast();
}

// Stores the host's paths without telling anyone.
void setHostPaths(HostRepository &host, const QList<Path> &paths)
{
    host.setHostCreatorData(host.hostCreatorData().copyWith({.paths = paths}));
}
}  // namespace

QList<HostRepositoryPtr> HostCreatorDataSynchronizer::hosts() const
{
    return m_deviceManager.hosts();
}

const QList<DeviceUrl> &HostCreatorDataSynchronizer::presentModules()
{
    // Filled on first use and kept until m_present is reset. The set of pointers is rebuilt along
    // with it, so it may be read only after a call to this method.
    if (!m_present) {
        // Held, so that no other module takes one of their addresses.
        m_presentHeld = HostRepositoryExtension::moduleRepositories(hosts());
        m_present = ModuleRepositoryListExtension::deviceUrls(m_presentHeld);
        m_presentModules.clear();
        for (const auto &m : m_presentHeld)
            m_presentModules.insert(m.get());
    }
    return *m_present;
}

// Works on its own copy of the columns and returns it, while hosts and modules are changed on the
// way. A requested reordering comes before step 6, so that the hosts store the new column indexes.
// Duplicates are taken out last and only from the returned list.
QCoro::Task<QList<Path>> HostCreatorDataSynchronizer::synchronize(QList<Path> paths, QList<int> hostIndexes, HostCreatorDataInvoker invoker,
                                                                  bool, ModuleRepositoryPtr lastModuleDragged,
                                                                  const StereoSubscriptionMap &moduleIsStereoSubscriptions, bool reorder,
                                                                  SubscribeToModuleIsStereo subscribe,
                                                                  UnsubscribeToModuleIsStereo unsubscribe)
{
    // 1. A single-width dual-channel module dropped on the placeholder
    // stands in its slot's host path alone, as the placement put it: there
    // is no right half to take out of the next host path.
    m_present.reset();
    // 2. A pass over many hosts lets the loop in between two hosts once the
    // turn has used its time; what the hosts have is read again after.
    for (int hostIndex : hostIndexes) {
        if (morvi::turnIsOver()) {
            co_await morvi::nextTurn();
            m_present.reset();
        }
        // The order of the hosts counts: each merge starts from the columns the one before it
        // left.
        co_await _processHostData(paths, hostIndex, invoker);
    }
    // 3.
    if (reorder)
        _reorderPaths(paths);
    // 4.
    if (invoker == HostCreatorDataInvoker::moduleDrag)
        _updateOutputPort(paths, lastModuleDragged);
    // 5.
    _subscribeToModuleStreams(paths, moduleIsStereoSubscriptions, subscribe);
    // 6.
    _updateCreatorPathsDetails(paths, hostIndexes);
    // 7.
    co_await _restoreStereoStateForRemovedModules(paths, moduleIsStereoSubscriptions, unsubscribe);
    // 8.
    _syncStereoModulesCreatorState(paths, HostRepositoryExtension::moduleRepositories(hosts()));
    // 9.
    co_return _dropDuplicates(paths);
}

QCoro::Task<void> HostCreatorDataSynchronizer::_processHostData(QList<Path> &paths, int hostIndex, HostCreatorDataInvoker invoker)
{
    const QList<HostRepositoryPtr> all = hosts();
    const HostRepositoryPtr host = hostAt(all, hostIndex);
    // A missing host is logged and skipped, and the pass goes on with the next one.
    if (!host) {
        Log::w(QStringLiteral("HostCreatorDataSynchronizer: no host at %1").arg(hostIndex));
        co_return;
    }
    // Taken before any change: what every host has now.
    const QList<DeviceUrl> present = presentModules();
    // Copied after presentModules() has filled the set. Both copies stay as they are while the
    // cleanup below is suspended.
    const QSet<const ModuleRepository *> presentNow = m_presentModules;
    // The steps build on each other. The host's paths come in first, and a two-column module in
    // the last column gets its second column before pairs are moved together. Outdated instances
    // are replaced before the cleanup clears modules that are gone, and the padding comes before
    // the rows are evened out, which brings the other columns to the new length.
    _syncHostPaths(paths, *host);
    _checkStereoModsHaveOtherPartsLoaded(paths);
    _alignStereoModulePaths(paths);
    _removeStaleCreatorPaths(paths, *host);
    _initializeEmptyPaths(paths);
    _takeListedInstances(paths, *host);
    // A write into the host may have let other work change the modules.
    if (co_await _cleanupModuleRepositories(paths, *host, present, presentNow, invoker))
        m_present.reset();
    _addPaddingSlotToFullPaths(paths);
    _normalizePaths(paths);
    _synchronizeModuleSplitParts(paths);
}

void HostCreatorDataSynchronizer::_syncHostPaths(QList<Path> &paths, HostRepository &host)
{
    // A working copy, so that new column numbers can be written into it during the loop.
    QList<Path> hostPaths = host.hostCreatorData().paths;
    const int hostIndex = host.index();
    for (int c = 0; c < hostPaths.size(); ++c) {
        const Path hostPath = hostPaths[c];
        const int k = hostPath.creatorPathIndex;
        if (k != -1) {
            if (k < paths.size()) {
                // Kept before the column is overwritten: the right halves beside it are judged by
                // what it held until now.
                const ModuleCells was = paths[k].moduleRepositories;
                paths[k] = hostPath;
                dropStaleRightHalves(paths, k, was);
            } else if (!paths.contains(hostPath))
                paths.append(hostPath);
            continue;
        }
        // 1. Inputs eight apart share a column pair.
        const int partner = c >= 8 ? c - 8 : c + 8;
        // Index 3 has the partner 11 and 11 has 3. While the partner is on show, the empty column
        // of this path is not removed below.
        const bool partnerShown = partner >= 0 && partner < hostPaths.size() && hostPaths[partner].creatorPathIndex != -1;
        // 2.
        int same = -1;
        // The host path names no column, so a column already showing it is found by host, input
        // and output; the first match counts.
        for (int i = 0; i < paths.size() && same < 0; ++i)
            if (paths[i].hostPathIndex == hostIndex && paths[i].input == hostPath.input && paths[i].output == hostPath.output)
                same = i;
        // 3.
        if (same >= 0 && !partnerShown && !hasModule(paths[same]) && !hasModule(hostPath))
            paths.removeAt(same);
        // 4.
        if (!hasModule(hostPath))
            continue;
        // Only a free column without a single row is reused. One that has rows, even empty ones,
        // is passed over, and the path is appended instead.
        int freeAt = -1;
        for (int i = 0; i < paths.size() && freeAt < 0; ++i)
            if (paths[i].hostPathIndex == -1 && paths[i].moduleRepositories.isEmpty())
                freeAt = i;
        if (freeAt >= 0) {
            paths[freeAt] = hostPath.copyWith({.creatorIndex = freeAt});
            continue;
        }
        const Path shown = hostPath.copyWith({.creatorIndex = static_cast<int>(paths.size())});
        paths.append(shown);
        if (shown.pathIndex >= 0 && shown.pathIndex < hostPaths.size()) {
            // The host's path now names its column, so a later merge updates that column and does
            // not append another.
            hostPaths[shown.pathIndex] = shown;
            setHostPaths(host, hostPaths);
        }
    }
}

void HostCreatorDataSynchronizer::_checkStereoModsHaveOtherPartsLoaded(QList<Path> &paths)
{
    // Only the last column can lack the column its two-column modules need:
    // any other has a next one, which stays as it is, present or not.
    if (paths.isEmpty())
        return;
    const int i = static_cast<int>(paths.size()) - 1;
    // A copy, since appending a column below can move the list's storage.
    const ModuleCells cells = paths[i].moduleRepositories;
    for (int j = 0; j < cells.size(); ++j) {
        const ModuleRepositoryPtr &m = cells[j];
        // When the column before holds the same id, this one is the module's right half and needs
        // no further column.
        if (!m || !ModuleRepositoryExtension::spansTwoColumns(*m) || (i > 0 && holdsId(paths[i - 1], m->id())))
            continue;
        // Its other half already stands in this row of another column (a
        // host path shown before its partner was): the alignment joins
        // the two, and a new column would hold a third copy.
        if (heldInRowElsewhere(paths, i, j, m->id()))
            continue;
        Path right = freePath(-1, static_cast<int>(cells.size()));
        // The right half takes the same row as the left one, because a two-column module reaches
        // across a single row.
        right.moduleRepositories[j] = m;
        paths.append(right);
    }
}

void HostCreatorDataSynchronizer::_alignStereoModulePaths(QList<Path> &paths)
{
    // With fewer than three columns the halves of a pair can only be side by side.
    if (paths.size() < 3)
        return;
    QSet<int> handled;
    bool moved = false;
    for (int i = 0; i + 1 < paths.size(); ++i) {
        // Only modules in the first row cause columns to be moved.
        const ModuleRepository *m = firstCell(std::as_const(paths)[i]);
        if (!m || !ModuleRepositoryExtension::spansTwoColumns(*m) || handled.contains(m->id()))
            continue;
        const ModuleRepository *next = firstCell(std::as_const(paths)[i + 1]);
        if (next && next->id() == m->id()) {
            // Marked so that the right half, met in the next round, is not taken for a left half
            // that still lacks its partner.
            handled.insert(m->id());
            continue;
        }
        int partnerAt = -1;
        for (int p = 0; p < paths.size() && partnerAt < 0; ++p) {
            const ModuleRepository *f = firstCell(std::as_const(paths)[p]);
            // This column does not count as its own partner, neither by its place nor by the index
            // it carries.
            if (p != i && paths[p].creatorPathIndex != i && f && f->id() == m->id())
                partnerAt = p;
        }
        if (partnerAt < 0)
            continue;
        // The partner is the host path before this one: the left half goes
        // left, unless that would part a pair that reaches into this column.
        if (isHostPathBefore(paths[partnerAt], paths[i]) && (i == 0 || !sharesLowerRows(paths[i - 1], paths[i]))) {
            Path partner = paths.takeAt(partnerAt);
            // Taking out an earlier column moves this one down by one. With the partner at 0 and
            // this column at 3, this one is now at 2, and inserting at 2 puts the partner right
            // before it; with the partner at 5, inserting at 3 does the same.
            paths.insert(partnerAt < i ? i - 1 : i, partner);
            handled << m->id();
            moved = true;
            continue;
        }
        Path partner = paths.takeAt(partnerAt);
        // Where this column stands once the partner is taken out.
        const int left = partnerAt < i ? i - 1 : i;
        if (left + 1 < paths.size()) {
            ModuleCells &cells = paths[left + 1].moduleRepositories;
            // The partner is about to go between this column and the next. Two-column modules in
            // the next column's lower rows move into the partner, so that they stay beside this
            // column.
            for (int row = 1; row < cells.size(); ++row) {
                if (!cells[row] || !ModuleRepositoryExtension::spansTwoColumns(*cells[row]))
                    continue;
                // Row 2 needs at least three cells, so a partner with one cell gets two nulls
                // first.
                while (partner.moduleCount() <= row)
                    partner.moduleRepositories.append(nullptr);
                partner.moduleRepositories[row] = cells[row];
                cells[row] = nullptr;
            }
        }
        paths.insert(left + 1, partner);
        handled.insert(m->id());
        moved = true;
    }
    if (moved)
        _updatePathCreatorIndices(paths);
}

void HostCreatorDataSynchronizer::_updatePathCreatorIndices(QList<Path> &paths)
{
    const QList<HostRepositoryPtr> all = hosts();
    // Each host's list is written once, and only when one of its paths
    // moved: a host-list change renumbers every column.
    QHash<int, QList<Path>> moved;
    for (int i = 0; i < paths.size(); ++i) {
        // Checked before it is written, since write access can make a shared list copy itself.
        if (std::as_const(paths)[i].creatorPathIndex != i)
            paths[i].creatorPathIndex = i;
        const int h = paths[i].hostPathIndex;
        const HostRepositoryPtr host = hostAt(all, h);
        if (!host)
            continue;
        const int p = paths[i].pathIndex;
        const auto at = moved.find(h);
        // Numbers changed earlier in this loop are still waiting in the local list and not yet in
        // the host, so that list is read first when there is one.
        const QList<Path> &now = at != moved.end() ? *at : host->hostCreatorData().paths;
        if (p < 0 || p >= now.size() || now[p].creatorPathIndex == i)
            continue;
        QList<Path> &hostPaths = at != moved.end() ? *at : *moved.insert(h, host->hostCreatorData().paths);
        hostPaths[p].creatorPathIndex = i;
    }
    // Lists were gathered only for hosts that were found, so the lookup gives no null here.
    for (auto it = moved.cbegin(); it != moved.cend(); ++it)
        setHostPaths(*hostAt(all, it.key()), it.value());
}

void HostCreatorDataSynchronizer::_removeStaleCreatorPaths(QList<Path> &paths, const HostRepository &host)
{
    const QList<Path> hostPaths = host.hostCreatorData().paths;
    // Iterates over a copy because columns are removed from the list on the way.
    const QList<Path> before = paths;
    for (const auto &path : before) {
        if (path.hostPathIndex != host.index() || !hasModule(path) || path.pathIndex < 0 || path.pathIndex >= hostPaths.size())
            continue;
        // The column is stale when it shows a module while the host's path of the same index holds
        // none.
        if (hasModule(hostPaths[path.pathIndex]))
            continue;
        // Earlier removals have shifted the places, so the column is looked up again by value.
        const qsizetype at = paths.indexOf(path);
        if (at >= 0)
            paths.removeAt(at);
    }
}

void HostCreatorDataSynchronizer::_initializeEmptyPaths(QList<Path> &paths)
{
    // One column with a row is enough to leave all as they are. Only when none has a row does each
    // get one empty cell.
    for (const auto &p : paths)
        if (!p.moduleRepositories.isEmpty())
            return;
    for (auto &p : paths)
        p.moduleRepositories = ModuleCells(1, nullptr);
}

void HostCreatorDataSynchronizer::_takeListedInstances(QList<Path> &paths, const HostRepository &host)
{
    const QList<ModuleRepositoryPtr> listed = host.moduleRepositories();
    const DeviceUrl hostUrl = host.url();
    // Address and slot must both match, so that a module is not replaced by one from another slot.
    const auto listedFor = [&](const ModuleRepository &m) -> ModuleRepositoryPtr {
        for (const auto &l : listed)
            if (l->deviceUrl() == m.deviceUrl() && l->slotNumber() == m.slotNumber())
                return l;
        return nullptr;
    };
    const QList<HostRepositoryPtr> all = hosts();
    for (int i = 0; i < paths.size(); ++i) {
        bool taken = false;
        for (int row = 0; row < std::as_const(paths)[i].moduleRepositories.size(); ++row) {
            // Every cell of every column on each host's merge: read without
            // taking a reference.
            const ModuleRepository *m = std::as_const(paths)[i].moduleRepositories[row].get();
            // Only this host's modules are looked at, and an instance the host still lists is the
            // right one already.
            if (!m || m->hostUrl() != hostUrl || std::any_of(listed.cbegin(), listed.cend(), [m](const auto &l) { return l.get() == m; }))
                continue;
            const ModuleRepositoryPtr now = listedFor(*m);
            if (!now)
                continue;
            paths[i].moduleRepositories[row] = now;
            // The new instance has a state of its own, so the flag is set on it; for stereo
            // modules _syncStereoModulesCreatorState reads it later.
            now->updateStateData(now->stateData().copyWith({.isLoadedInCreator = true}));
            taken = true;
        }
        // A column of another host keeps that host's own copy in step.
        const HostRepositoryPtr owner = taken ? hostAt(all, paths[i].hostPathIndex) : nullptr;
        // This host's own paths are stored in step 6. Another host may not be part of the pass, so
        // its copy is written here.
        if (!owner || owner.get() == &host)
            continue;
        QList<Path> ownerPaths = owner->hostCreatorData().paths;
        const int p = paths[i].pathIndex;
        if (p < 0 || p >= ownerPaths.size())
            continue;
        ownerPaths[p].moduleRepositories = paths[i].moduleRepositories;
        setHostPaths(*owner, ownerPaths);
    }
}

QCoro::Task<bool> HostCreatorDataSynchronizer::_cleanupModuleRepositories(QList<Path> &paths, HostRepository &host,
                                                                          QList<DeviceUrl> present,
                                                                          QSet<const ModuleRepository *> presentModules,
                                                                          HostCreatorDataInvoker invoker)
{
    const DeviceUrl hostUrl = host.url();
    bool wrote = false;
    // Read without copying: every host update passes over every path, and
    // only a path that loses a module is written.
    for (int i = 0; i < paths.size(); ++i) {
        for (int row = 0; row < std::as_const(paths)[i].moduleRepositories.size(); ++row) {
            const ModuleRepositoryPtr &m = std::as_const(paths)[i].moduleRepositories[row];
            // The module stays if its instance is present, if it belongs to another host, or if
            // its address is still in use. The pointer test comes first and spares most address
            // comparisons.
            if (!m || presentModules.contains(m.get()) || m->hostUrl() != hostUrl || present.contains(m->deviceUrl()))
                continue;
            // A module the host no longer has.
            paths[i].moduleRepositories[row] = nullptr;
            // Taken after the cell was cleared, so that the host stores the path without the
            // module.
            const Path path = paths[i];
            HostCreatorData data = host.hostCreatorData();
            if (path.hostPathIndex == host.index() && path.pathIndex >= 0 && path.pathIndex < data.paths.size()) {
                data.paths[path.pathIndex] = path;
                co_await host.updateCreatorData(data, invoker, false);
                // Tells the caller that the method was suspended and the cached list of modules
                // may be out of date.
                wrote = true;
            }
        }
    }
    co_return wrote;
}

void HostCreatorDataSynchronizer::_addPaddingSlotToFullPaths(QList<Path> &paths)
{
    if (paths.isEmpty())
        return;
    // With columns of 3 and 2 rows, the one with 3 gets a fourth, empty cell if its last is
    // filled; evening out then brings the other to 4. A longest column thus ends in an empty cell.
    const int n = PathListExtension::maxModuleCount(paths);
    for (auto &p : paths)
        if (p.moduleCount() == n && n > 0 && p.moduleRepositories.last())
            p.moduleRepositories.append(nullptr);
}

void HostCreatorDataSynchronizer::_normalizePaths(QList<Path> &paths)
{
    equalizeModuleRepositoriesLength(paths);
}

void HostCreatorDataSynchronizer::_synchronizeModuleSplitParts(const QList<Path> &paths)
{
    for (int i = 0; i < paths.size(); ++i) {
        const int p = paths[i].pathIndex;
        const ModuleCells &cells = paths[i].moduleRepositories;
        for (int j = 0; j < cells.size(); ++j) {
            ModuleRepository *m = cells[j].get();
            if (!m || !m->canSplit())
                continue;
            // Works on a copy of the state, which takes effect only through updateStateData below.
            auto state = m->stateData();
            if (state.splitParts.isEmpty())
                continue;
            // A free column has no path index, so none is passed on and the part is looked up
            // without it.
            const int at = SplitPartListExtension::findSplitPartIndex(state.splitParts, i, j,
                                                                      p != -1 ? std::optional<int>(p) : std::nullopt);
            // A part already at its column is left, so that its module's
            // listeners hear nothing on every merge.
            if (at < 0 || state.splitParts[at].creatorIndex == i)
                continue;
            state.splitParts[at] = state.splitParts[at].copyWith({.creatorIndex = i});
            m->updateStateData(state);
        }
    }
}

void HostCreatorDataSynchronizer::_reorderPaths(QList<Path> &paths)
{
    // Already in order after most host-list changes: no moves then.
    const bool sorted = std::is_sorted(std::as_const(paths).begin(), std::as_const(paths).end(), [](const Path &a, const Path &b) {
        // Host first, then path within the host: path 5 of host 0 comes before path 2 of host 1.
        return a.hostPathIndex != b.hostPathIndex ? a.hostPathIndex < b.hostPathIndex : a.pathIndex < b.pathIndex;
    });
    if (!sorted)
        PathListExtension::sortByHostPathIndices(paths);
    // Needed even when nothing was moved: columns removed during the merge leave the later ones
    // with numbers that no longer fit.
    _updatePathCreatorIndices(paths);
}

void HostCreatorDataSynchronizer::_updateOutputPort(QList<Path> &paths, const ModuleRepositoryPtr &dragged)
{
    if (!dragged)
        return;
    const QList<HostRepositoryPtr> all = hosts();
    for (auto &path : paths) {
        const HostRepositoryPtr host = hostAt(all, path.hostPathIndex);
        // Only columns of the dragged module's own host change, and only when that host is
        // digital.
        if (!host || dragged->stateData().hostIndex != path.hostPathIndex || !host->isDigitalHost())
            continue;
        // The lowest module in the column decides its output; empty cells below it do not count.
        ModuleRepositoryPtr last;
        for (const auto &m : path.moduleRepositories)
            if (m)
                last = m;
        if (!last || last->stateData().hostIndex != path.hostPathIndex)
            continue;
        std::optional<int> slot = last->slotNumber();
        // A linked module stands in two columns, and the label tells which one this is. The second
        // takes the next slot, so slot 3 gives 4. A single-width module has no next slot, and the
        // column's output stays unchanged.
        if (last->isStereo() && path.label == last->stateData().secondSlotPathLabel)
            slot = last->isSingleWidthDualChannel() ? std::nullopt : std::optional<int>(last->slotNumber() + 1);
        if (!slot)
            continue;
        // Slots up to 6 become digits and higher ones letters: 7 + 58 is 65, the code of A, and
        // slot 8 gives B.
        path.output = *slot <= 6 ? QString::number(*slot) : QString(QChar(*slot + 58));
    }
}

void HostCreatorDataSynchronizer::_subscribeToModuleStreams(const QList<Path> &paths, const StereoSubscriptionMap &subscriptions,
                                                            const SubscribeToModuleIsStereo &subscribe)
{
    for (const auto &m : PathListExtension::moduleRepositories(paths)) {
        // Unlinked modules that were linked before are included, so that linking them again is
        // noticed too.
        if (!m->isStereo() && !m->previousIsStereo())
            continue;
        // A key already in the map is not subscribed a second time on the next merge.
        const auto key = StereoSubscriptionKey::of(*m);
        if (!subscriptions.contains(key) && subscribe)
            subscribe(m, key);
    }
}

void HostCreatorDataSynchronizer::_updateCreatorPathsDetails(QList<Path> &paths, const QList<int> &hostIndexes)
{
    // 1. The dashboard hears of the columns with the creator's state.
    const bool changed = CreatorHelper().updatePathsDetails(paths);
    const QList<HostRepositoryPtr> all = hosts();
    // 2. An empty creator leaves no module with a label.
    if (!changed && paths.isEmpty()) {
        // Checked first, so that modules whose labels are already empty are not updated on each
        // merge of an empty creator.
        const QList<ModuleRepositoryPtr> modules = HostRepositoryExtension::moduleRepositories(all);
        if (!ModuleRepositoryListExtension::arePathLabelsCleared(modules)) {
            for (const auto &m : modules) {
                m->updatePathLabel(QString());
                m->updateStateData(m->stateData().copyWith({.pathLabel = QString(), .secondSlotPathLabel = QString()}));
            }
        }
    }
    // 3.
    for (const auto &path : paths) {
        // Hosts outside this pass keep their stored paths. Free columns belong to no host and are
        // not stored.
        if (!hostIndexes.contains(path.hostPathIndex))
            continue;
        const HostRepositoryPtr host = hostAt(all, path.hostPathIndex);
        if (!host)
            continue;
        QList<Path> hostPaths = host->hostCreatorData().paths;
        if (path.pathIndex < 0 || path.pathIndex >= hostPaths.size())
            continue;
        // The column replaces the host's path as a whole, with its label, its index and its padded
        // rows.
        hostPaths[path.pathIndex] = path;
        setHostPaths(*host, hostPaths);
    }
}

QCoro::Task<void> HostCreatorDataSynchronizer::_restoreStereoStateForRemovedModules(const QList<Path> &paths,
                                                                                    const StereoSubscriptionMap &subscriptions,
                                                                                    const UnsubscribeToModuleIsStereo &unsubscribe)
{
    // Gathered before the first switch, because each one suspends and the hosts' modules may
    // change meanwhile.
    QList<ModuleRepositoryPtr> restore;
    // Picks live modules that are unlinked now but were linked before. Only the half in the first
    // slot counts, so that a pair is linked again once and not twice.
    for (const auto &m : HostRepositoryExtension::moduleRepositories(hosts())) {
        // A stand-in takes no switch: its module is relinked once it is back.
        if (!m->isLive() || m->isStereo() || !m->previousIsStereo() || !inFirstSlot(*m))
            continue;
        bool placed = false;
        // Either half on show keeps the pair unlinked, since both have the same id.
        for (const auto &p : paths)
            placed = placed || holdsId(p, m->id());
        if (!placed)
            restore << m;
    }
    for (const auto &m : restore) {
        // The second half's subscription is ended before the switch, which joins the two halves
        // again.
        const auto second = StereoSubscriptionKey::second(m->id());
        if (subscriptions.contains(second) && unsubscribe)
            unsubscribe(second);
        m->updateStateData(m->stateData().copyWith({.isSecondSlotLoadedInCreator = false}));
        // One module that fails its switch leaves the others' and the merge's.
        const auto linked = co_await morvi::capture(m->setIsStereo(true, true, false));
        if (!linked)
            Log::w(QStringLiteral("HostCreatorDataSynchronizer._restoreStereoStateForRemovedModules: %1 not linked again: %2")
                       .arg(m->deviceUrl().url(), exceptionText(linked.error())));
    }
}

void HostCreatorDataSynchronizer::_syncStereoModulesCreatorState(const QList<Path> &paths, const QList<ModuleRepositoryPtr> &modules)
{
    for (const auto &m : modules) {
        // Linked modules and the first halves of unlinked pairs are handled; a right half is
        // covered by its first one.
        if (!m->isStereo() && !(m->previousIsStereo() && inFirstSlot(*m)))
            continue;
        bool present = false;
        bool secondLoaded = false;
        for (const auto &p : paths) {
            for (const auto &cell : p.moduleRepositories) {
                if (!cell || cell->id() != m->id())
                    continue;
                present = true;
                // A cell in another slot than the original holds the right half. The two cells of
                // a linked module hold one instance in its original slot, so they do not set this.
                secondLoaded = secondLoaded || cell->slotNumber() != m->originalOrOwnSlotNumber();
            }
        }
        // A module in no column keeps its count and its label.
        if (!present)
            continue;
        const bool loaded = m->stateData().isLoadedInCreator;
        // Counts the halves on show: both flags give 2, neither gives 0, and just one gives 1,
        // whichever it is.
        m->setMonosCount(loaded && secondLoaded ? 2 : (!loaded && !secondLoaded ? 0 : 1));
        m->updateStateData(m->stateData().copyWith(
            {.secondSlotPathLabel = PathListExtension::getSecondSlotPathLabel(paths, *m), .isSecondSlotLoadedInCreator = secondLoaded}));
    }
}

QList<Path> HostCreatorDataSynchronizer::_dropDuplicates(const QList<Path> &paths)
{
    // Kept host paths by host, as places in `paths`: a path is only compared
    // with its own host's. The list is copied only once a duplicate is met.
    std::optional<QList<Path>> kept;
    QHash<int, QList<qsizetype>> keptOfHost;
    // The first of several equal columns stays. Input, label and bus are compared and the output
    // is not, so columns that differ only in output count as duplicates.
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const Path &p = paths[i];
        // Free paths are never duplicates: two given one label keep their modules.
        if (p.hostPathIndex != -1) {
            QList<qsizetype> &ofHost = keptOfHost[p.hostPathIndex];
            const bool duplicate = std::any_of(ofHost.cbegin(), ofHost.cend(), [&](qsizetype at) {
                const Path &k = paths[at];
                return k.input == p.input && k.label == p.label && k.bus == p.bus;
            });
            if (duplicate) {
                // With columns A, B, a second A, and C, the first two are copied when the
                // duplicate is met at index 2, and C is added after them.
                if (!kept)
                    kept = paths.mid(0, i);
                continue;
            }
            ofHost.append(i);
        }
        if (kept)
            kept->append(p);
    }
    return kept ? *kept : paths;
}
