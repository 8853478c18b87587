#pragma once

#include "feature/creator/application/stereo_subscriptions.h"
#include "feature/host/domain/host_repository.h"

#include <QList>
#include <QSet>

#include <optional>

#include <qcoro/qcorotask.h>

class DeviceManager;

// Merges the named hosts' editor data into the creator's columns. Built for
// one merge; writes back into the hosts only through the silent setter or
// updateCreatorData with listeners off, so a merge never triggers another
// through host data.
class HostCreatorDataSynchronizer {
public:
    explicit HostCreatorDataSynchronizer(DeviceManager &deviceManager) : m_deviceManager(deviceManager) {}

    QCoro::Task<QList<Path>> synchronize(QList<Path> paths, QList<int> hostIndexes, HostCreatorDataInvoker invoker,
                                         bool isLastDragFromPlaceHolder, ModuleRepositoryPtr lastModuleDragged,
                                         const StereoSubscriptionMap &moduleIsStereoSubscriptions, bool reorder,
                                         SubscribeToModuleIsStereo subscribe, UnsubscribeToModuleIsStereo unsubscribe);

    // The steps, in the order synchronize runs them.
    QCoro::Task<void> _updateSingleWidthDualChannelPlaceHolderDrags(bool isLastDragFromPlaceHolder, ModuleRepositoryPtr lastModuleDragged,
                                                                    HostCreatorDataInvoker invoker);
    QCoro::Task<void> _processHostData(QList<Path> &paths, int hostIndex, HostCreatorDataInvoker invoker);
    void _reorderPaths(QList<Path> &paths);
    void _updateOutputPort(QList<Path> &paths, const ModuleRepositoryPtr &lastModuleDragged);
    static void _subscribeToModuleStreams(const QList<Path> &paths, const StereoSubscriptionMap &subscriptions,
                                          const SubscribeToModuleIsStereo &subscribe);
    void _updateCreatorPathsDetails(QList<Path> &paths, const QList<int> &hostIndexes);
    QCoro::Task<void> _restoreStereoStateForRemovedModules(const QList<Path> &paths, const StereoSubscriptionMap &subscriptions,
                                                           const UnsubscribeToModuleIsStereo &unsubscribe);
    static void _syncStereoModulesCreatorState(const QList<Path> &paths, const QList<ModuleRepositoryPtr> &modules);
    // Host paths alike in host, input, label and output bus collapse into one.
    static QList<Path> _dropDuplicates(const QList<Path> &paths);

    // The sub-steps of one host's merge.
    void _syncHostPaths(QList<Path> &paths, HostRepository &host);
    static void _checkStereoModsHaveOtherPartsLoaded(QList<Path> &paths);
    void _alignStereoModulePaths(QList<Path> &paths);
    static void _removeStaleCreatorPaths(QList<Path> &paths, const HostRepository &host);
    static void _initializeEmptyPaths(QList<Path> &paths);
    // A cell holding one of this host's modules that the host no longer
    // lists takes the instance the host lists for that slot and half (the
    // module back in a stand-in's place, or a stand-in for one that left),
    // in free columns and other hosts' columns too: a place stands for a slot.
    void _takeListedInstances(QList<Path> &paths, const HostRepository &host);
    // True when it wrote into the host (and so may have let others run).
    // A module in `presentModules` (those `present` was read from) is known
    // to stay without comparing its addresses.
    static QCoro::Task<bool> _cleanupModuleRepositories(QList<Path> &paths, HostRepository &host, QList<DeviceUrl> present,
                                                        QSet<const ModuleRepository *> presentModules, HostCreatorDataInvoker invoker);
    static void _addPaddingSlotToFullPaths(QList<Path> &paths);
    static void _normalizePaths(QList<Path> &paths);
    static void _synchronizeModuleSplitParts(const QList<Path> &paths);

    // Every column takes its position; host paths tell their hosts.
    void _updatePathCreatorIndices(QList<Path> &paths);

private:
    QList<HostRepositoryPtr> hosts() const;
    // Every host's modules as they are now: read once per merge while
    // nothing else ran in between.
    const QList<DeviceUrl> &presentModules();

    DeviceManager &m_deviceManager;
    std::optional<QList<DeviceUrl>> m_present;
    QList<ModuleRepositoryPtr> m_presentHeld;  // read with m_present
    QSet<const ModuleRepository *> m_presentModules;
};
