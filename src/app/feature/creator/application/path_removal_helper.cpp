/*
 * Takes columns out of the creator's list and carries the loss over to the hosts. removePaths runs
 * its steps in a fixed order: it picks copies of the columns to go, empties and removes them from
 * the list, writes the new positions of the remaining ones into their hosts, and then clears host
 * data. Removing a cell also frees the other half of a stereo module, which may stand in a column
 * that stays. Hosts touched that way are gathered in m_changedHosts and stored by the last step.
 */
#include "feature/creator/application/path_removal_helper.h"

#include "async/detached.h"
#include "core/aes70/helper/oca_error.h"
#include "core/log/log.h"
#include "feature/creator/application/creator_lookups.h"
#include "feature/device_manager/device_manager.h"
#include "feature/host/application/helper/host_creator/host_creator_helper.h"
#include "feature/host/domain/path_list_extension.h"

using namespace CreatorLookups;

QCoro::Task<QList<Path>> PathRemovalHelper::removePaths(CreatorClearType clearType, std::optional<int> creatorPathIndex, QList<Path> paths)
{
    // 1. to 6.
    const PathsToRemoveResult chosen = _determinePathsToRemove(clearType, creatorPathIndex, paths);
    // Has to run before the renumbering, which takes the positions from the shortened list, and
    // before the host clear, which reads the hosts gathered here.
    co_await _removeSelectedPaths(chosen, paths);
    _updateRemainingPathIndices(paths);
    co_await _clearCorrespondingHostData(clearType, chosen);
    co_return paths;
}

PathsToRemoveResult PathRemovalHelper::_determinePathsToRemove(CreatorClearType clearType, std::optional<int> creatorPathIndex,
                                                               const QList<Path> &paths)
{
    PathsToRemoveResult result;
    if (clearType != CreatorClearType::path) {
        result.pathsToRemove = paths;
        return result;
    }
    // A missing or out-of-range index gives an empty result with both indexes at -1, so no column
    // is removed and no host path cleared.
    if (!creatorPathIndex || *creatorPathIndex < 0 || *creatorPathIndex >= paths.size())
        return result;
    const Path &path = paths[*creatorPathIndex];
    result.pathsToRemove = {path};
    result.hostIndex = path.hostPathIndex;
    result.pathIndex = path.pathIndex;
    return result;
}

QCoro::Task<void> PathRemovalHelper::_removeSelectedPaths(const PathsToRemoveResult &chosen, QList<Path> &paths)
{
    // Each removal shifts the columns behind it, so the position is searched anew by the three
    // indexes. With columns 0, 1 and 2 all chosen, column 1 stands at position 0 once column 0 is
    // gone. A column that is not found is skipped.
    for (const auto &path : chosen.pathsToRemove) {
        int position = -1;
        for (int i = 0; i < paths.size() && position < 0; ++i)
            if (paths[i].hostPathIndex == path.hostPathIndex && paths[i].creatorPathIndex == path.creatorPathIndex &&
                paths[i].pathIndex == path.pathIndex)
                position = i;
        if (position < 0)
            continue;
        // The cells are emptied while the column still stands in the list, because the search for
        // a stereo module's other half starts from this position.
        co_await _processPathModules(path, position, paths);
        paths.removeAt(position);
    }
}

QCoro::Task<void> PathRemovalHelper::_processPathModules(const Path &chosen, int position, QList<Path> &paths)
{
    // Walks the chosen copy, not the list, whose cells are emptied while the loop runs.
    for (int row = 0; row < chosen.moduleRepositories.size(); ++row)
        if (chosen.moduleRepositories[row])
            co_await _processModuleRemoval(chosen, chosen.moduleRepositories[row], row, position, paths);
}

QCoro::Task<void> PathRemovalHelper::_processModuleRemoval(const Path &chosen, ModuleRepositoryPtr module, int row, int position,
                                                           QList<Path> &paths)
{
    // The other half is found first: emptying a free cell empties the other
    // half in the list too, and its host would then keep it.
    const int other = _otherStereoHalf(module, row, position, paths);
    // 1. A host path's modules go with the host's own clear.
    if (chosen.hostPathIndex == -1)
        co_await m_hostCreatorHelper.processModuleRemoval(row, position, paths);
    // 2.
    co_await _handleStereoModuleRemoval(row, other, paths);
}

int PathRemovalHelper::_otherStereoHalf(const ModuleRepositoryPtr &module, int row, int position, const QList<Path> &paths)
{
    if (!module || !module->isStereo() || paths.size() < 2)
        return -1;
    const int other = PathListExtension::getOtherStereoPartPathIndex(paths, row, position);
    return other >= 0 && other < paths.size() ? other : -1;
}

QCoro::Task<void> PathRemovalHelper::_handleStereoModuleRemoval(int row, int other, QList<Path> &paths)
{
    if (other < 0 || other >= paths.size())
        co_return;
    if (const HostRepositoryPtr host = hostAt(m_deviceManager.hosts(), paths[other].hostPathIndex)) {
        // The host is recorded once, however many halves it loses, so that the last step stores
        // its data a single time. A column without a host goes straight on to the creator's list.
        co_await host->removeModule(row, paths[other].pathIndex, false);
        if (!m_changedHosts.contains(host))
            m_changedHosts << host;
    }
    co_await m_hostCreatorHelper.processModuleRemoval(row, other, paths);
}

void PathRemovalHelper::_updateRemainingPathIndices(const QList<Path> &paths)
{
    const QList<HostRepositoryPtr> hosts = m_deviceManager.hosts();
    // i is the new position: with column 1 of four removed, the former columns 2 and 3 are written
    // as 1 and 2. Only the hosts' records change here, the list itself is just read.
    for (int i = 0; i < paths.size(); ++i) {
        const HostRepositoryPtr host = hostAt(hosts, paths[i].hostPathIndex);
        if (!host)
            continue;
        HostCreatorData data = host->hostCreatorData();
        const int p = paths[i].pathIndex;
        if (p < 0 || p >= data.paths.size())
            continue;
        data.paths[p].creatorPathIndex = i;
        host->setHostCreatorData(data.copyWith({.paths = data.paths}));
    }
}

QCoro::Task<void> PathRemovalHelper::_clearCorrespondingHostData(CreatorClearType clearType, const PathsToRemoveResult &chosen)
{
    const QList<HostRepositoryPtr> hosts = m_deviceManager.hosts();
    if (clearType == CreatorClearType::system || clearType == CreatorClearType::systemLabel) {
        // A host that fails is named to the user; the others are still cleared.
        for (const auto &host : hosts) {
            const HostRepositoryPtr hold = host;
            // OwnerClosed must be caught ahead of std::exception: clauses are tried in order, and
            // the general one would report it as a failed clear if the type derives from it.
            // Passed on, it ends the whole removal.
            try {
                co_await hold->clearGrid(clearType == CreatorClearType::systemLabel);
            } catch (const morvi::OwnerClosed &) {
                throw;
            } catch (const std::exception &e) {
                _reportFailedClear(*hold, e);
            }
        }
        co_return;
    }
    HostRepositoryPtr cleared;
    if (clearType == CreatorClearType::path && chosen.hostIndex != -1 && chosen.pathIndex != -1) {
        if (const HostRepositoryPtr host = hostAt(hosts, chosen.hostIndex)) {
            // Set before the attempt, so the loop below leaves this host out even if its clear
            // fails.
            cleared = host;
            try {
                co_await host->clearPath(chosen.pathIndex);
            } catch (const morvi::OwnerClosed &) {
                throw;
            } catch (const std::exception &e) {
                _reportFailedClear(*host, e);
            }
        }
    }
    // A host that lost the other half of a stereo module and is not cleared
    // stores its data as the module dialog's remove does: its can-push flag
    // follows and the merges see the change.
    const QList<HostRepositoryPtr> changed = m_changedHosts;
    // hosts was read when this step began; a recorded host absent from it is left out.
    for (const auto &host : changed)
        if (host != cleared && hosts.contains(host))
            co_await host->updateCreatorData(host->hostCreatorData());
}

void PathRemovalHelper::_reportFailedClear(const HostRepository &host, const std::exception &error)
{
    Log::e(QStringLiteral("PathRemovalHelper: clearing host ") + host.serialNumber() + QStringLiteral(" failed: ") + exceptionText(error));
    m_deviceManager.promptRepository().addPrompt(
        Prompt{QStringLiteral("Unable to clear host ") + host.serialNumber() + QStringLiteral("."), PromptType::error});
}
