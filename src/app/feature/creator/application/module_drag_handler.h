#pragma once

#include "feature/creator/application/stereo_subscriptions.h"
#include "feature/host/domain/host_repository.h"

#include <QList>

#include <qcoro/qcorotask.h>

#include <optional>

class DeviceManager;
class HostCreatorHelper;

// One accepted module drop: prepares the module, makes room, places it on
// its host or in the creator's columns and writes the touched hosts back.
// Built for one drop. `knownHosts` is the host list the columns' host
// indexes count in (the creator's as last seen); a column is written to that
// host, known by its URL, while the device manager still holds it.
class ModuleDragHandler {
public:
    ModuleDragHandler(DeviceManager &deviceManager, QList<HostRepositoryPtr> knownHosts, HostCreatorHelper &hostCreatorHelper,
                      const StereoSubscriptionMap &subscriptions, SubscribeToModuleIsStereo subscribe)
        : m_deviceManager(deviceManager), m_knownHosts(std::move(knownHosts)), m_hostCreatorHelper(hostCreatorHelper),
          m_subscriptions(subscriptions), m_subscribe(std::move(subscribe))
    {
    }

    // The new columns.
    QCoro::Task<QList<Path>> handleModuleDragAccepted(QList<Path> paths, ModuleRepositoryPtr module, bool isOnStereoRightHalf,
                                                      std::optional<int> fromModuleRepoIndex, std::optional<int> fromPathIndex,
                                                      bool isFromPlaceHolder, int toModuleRepoIndex, int toPathIndex);

    // The instance to drop; nullptr ends the drop.
    ModuleRepositoryPtr _prepareModule(const QList<Path> &paths, ModuleRepositoryPtr module, std::optional<int> fromModuleRepoIndex);
    void _handleStereoSubscription(const ModuleRepositoryPtr &module);
    // Whether the drop is complete (placed on its host, or ended).
    QCoro::Task<bool> _handlePlaceholderDrag(ModuleRepositoryPtr module, std::optional<int> fromModuleRepoIndex,
                                             std::optional<int> fromPathIndex, QList<Path> &paths);
    QCoro::Task<void> _removeModuleFromCreator(ModuleRepositoryPtr module, std::optional<int> fromModuleRepoIndex,
                                               std::optional<int> fromPathIndex, QList<Path> &paths);
    static void _addNewPaths(QList<Path> &paths, bool isStereo);
    QCoro::Task<void> _syncHostRepositories(const QList<Path> &paths);

private:
    ModuleRepositoryPtr _handlePreviouslyStereoModule(const QList<Path> &paths, const ModuleRepositoryPtr &module);

    DeviceManager &m_deviceManager;
    QList<HostRepositoryPtr> m_knownHosts;
    HostCreatorHelper &m_hostCreatorHelper;
    const StereoSubscriptionMap &m_subscriptions;
    SubscribeToModuleIsStereo m_subscribe;
};
