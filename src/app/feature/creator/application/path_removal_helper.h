#pragma once

#include "feature/host/domain/host_enums.h"
#include "feature/host/domain/host_repository.h"
#include "feature/host/domain/path.h"

#include <QList>

#include <qcoro/qcorotask.h>

#include <optional>

class DeviceManager;
class HostCreatorHelper;

// The columns one clear removes.
struct PathsToRemoveResult {
    QList<Path> pathsToRemove;
    int hostIndex = -1;  // the host of the one removed column, else -1
    int pathIndex = -1;  // that column's index within its host, else -1
};

// Removes columns from the creator and clears what the hosts hold of them.
// Built for one clear.
class PathRemovalHelper {
public:
    PathRemovalHelper(DeviceManager &deviceManager, HostCreatorHelper &hostCreatorHelper)
        : m_deviceManager(deviceManager), m_hostCreatorHelper(hostCreatorHelper)
    {
    }

    // The remaining columns; creatorPathIndex is needed for path only.
    QCoro::Task<QList<Path>> removePaths(CreatorClearType clearType, std::optional<int> creatorPathIndex, QList<Path> paths);

    static PathsToRemoveResult _determinePathsToRemove(CreatorClearType clearType, std::optional<int> creatorPathIndex,
                                                       const QList<Path> &paths);
    QCoro::Task<void> _removeSelectedPaths(const PathsToRemoveResult &chosen, QList<Path> &paths);
    QCoro::Task<void> _processPathModules(const Path &chosen, int position, QList<Path> &paths);
    QCoro::Task<void> _processModuleRemoval(const Path &chosen, ModuleRepositoryPtr module, int row, int position, QList<Path> &paths);
    // The column of the other half of a stereo module at (row, position), else -1.
    static int _otherStereoHalf(const ModuleRepositoryPtr &module, int row, int position, const QList<Path> &paths);
    // Frees the other half's column `other` (-1: none), on its host too.
    QCoro::Task<void> _handleStereoModuleRemoval(int row, int other, QList<Path> &paths);
    void _updateRemainingPathIndices(const QList<Path> &paths);
    QCoro::Task<void> _clearCorrespondingHostData(CreatorClearType clearType, const PathsToRemoveResult &chosen);
    void _reportFailedClear(const HostRepository &host, const std::exception &error);

private:
    DeviceManager &m_deviceManager;
    HostCreatorHelper &m_hostCreatorHelper;
    // Hosts whose data a stereo half's removal changed without publishing.
    QList<HostRepositoryPtr> m_changedHosts;
};
