#pragma once

#include "feature/creator/application/snapshot_creator_loader.h"
#include "feature/host/domain/host_repository.h"

#include <QList>

// Writes a snapshot into the present hosts, host by host: busses, module
// state (split parts, stereo linking, control values, side chain), routing,
// labels, phantom power. Works on copies of the snapshot's records; built
// for one snapshot and dropped after it.
class DefaultSnapshotCreatorLoader : public SnapshotCreatorLoader {
public:
    explicit DefaultSnapshotCreatorLoader(SnapshotCreatorLoaderArgs args);

    QCoro::Task<bool> loadSnapshot(Snapshot snapshot) override;

    // The factory CreatorBloc takes.
    static SnapshotCreatorLoaderFactory factory();

private:
    struct _ModulePreparationData {
        QList<ModuleRepositoryPtr> moduleRepositories;  // in preparation order; paths take them out
    };
    struct _StereoTrack {
        int row = -1;
        int pathIndex = -1;  // both -1: the other half stands right after the first
    };

    QCoro::Task<> _processSnapshotCreators(const QList<SnapshotHost> &hosts);
    HostRepositoryPtr _findHostIndex(const QString &hostName) const;
    // A record whose module's model is unknown (never seen when the snapshot
    // was taken, or never seen now) takes the module in its slot: the device
    // routes the slot. Its values are not restored, and the user is told.
    void _adoptModulesOfUnknownModel(const HostRepositoryPtr &host, SnapshotHost &snapshotHost) const;
    QCoro::Task<_ModulePreparationData> _prepareModuleRepositoriesForInsertion(HostRepositoryPtr host, const SnapshotHost &snapshotHost);
    QCoro::Task<ModuleRepositoryPtr> _configureStereoSettings(HostRepositoryPtr host, ModuleRepositoryPtr module,
                                                              const PresetModule &record);
    QCoro::Task<QList<Path>> _buildPathsFromSnapshotData(HostRepositoryPtr host, _ModulePreparationData &prepared,
                                                         const QList<Path> &snapshotPaths);
    void _processAllPaths(_ModulePreparationData &prepared, QList<Path> &paths);
    ModuleRepositoryPtr _resolveModuleRepository(_ModulePreparationData &prepared, const ModuleCells &rowsSoFar, const PresetModule &record,
                                                 QList<Path> &paths);
    static ModuleRepositoryPtr _findExistingModule(const ModuleCells &rowsSoFar, int id, const QList<Path> &paths);
    QCoro::Task<> _checkStereoModules(HostRepositoryPtr host, QList<Path> &paths);
    static std::optional<_StereoTrack> _getCounterpartInOtherPaths(const QList<Path> &paths, int pathIndex, int id);
    static void _addModuleToPath(QList<Path> &paths, int pathIndex, int row, ModuleRepositoryPtr module);
    QCoro::Task<> _processStereoUnlinking(HostRepositoryPtr host, ModuleRepositoryPtr module, QList<Path> &paths, _StereoTrack track);
    QCoro::Task<> _processModulePlacement(HostRepositoryPtr host, const QList<Path> &paths);
    QCoro::Task<> _updatePathLabel(HostRepositoryPtr host, const QList<Path> &paths);
    QCoro::Task<> _updatePhantomPower(HostRepositoryPtr host, const QList<Path> &paths);
    static void _initializeRiveControls(const ModuleRepositoryPtr &module, const PresetModule &record);
    static void _updateModulesWithSnapshotDataSideChain(const ModuleRepositoryPtr &module, const PresetModule &record);
    // The instance of the module's second slot; throws when the host has none.
    static ModuleRepositoryPtr rightHalfOf(const HostRepositoryPtr &host, const ModuleRepositoryPtr &module);

    SnapshotCreatorLoaderArgs m_args;
};
