/*
 * Lets the module dialog work against an interface while the real data stays with the device
 * manager and the creator. The adapter stores no copies of modules or hosts; its own state is one
 * stream and the subscription that feeds it.
 */
#pragma once

#include "async/broadcast.h"
#include "feature/module/presentation/dialog/module_dialog_context.h"

class CreatorBloc;
class DeviceManager;

// The module dialog's view of the editor: the device manager's modules and
// hosts, the creator's state, and the two creator events the dialog sends.
class CreatorModuleDialogAdapter : public ModuleDialogCreator {
public:
    CreatorModuleDialogAdapter(DeviceManager &deviceManager, CreatorBloc &creatorBloc);
    ~CreatorModuleDialogAdapter() override;
    // The creator listener captures this, so a copy would have no listener of its own.
    CreatorModuleDialogAdapter(const CreatorModuleDialogAdapter &) = delete;
    CreatorModuleDialogAdapter &operator=(const CreatorModuleDialogAdapter &) = delete;

    QList<ModuleRepositoryPtr> modules() const override;
    morvi::Broadcast<QList<ModuleRepositoryPtr>> &moduleListStream() override;
    QList<HostRepositoryPtr> hosts() const override;
    QList<HostRepositoryPtr> editorHosts() const override;
    QList<Path> editorPaths() const override;
    // The stream belongs to the adapter, so the reference is valid only during its lifetime.
    morvi::Broadcast<bool> &moduleIsStereoUpdatedStream() override { return m_stereoUpdated; }
    void moduleRemoved(const ModuleRepositoryPtr &module, int hostPathIndex, int hostIndex, int creatorPathIndex, int row) override;
    void moduleSideChainUpdated(const DeviceUrl &deviceUrl, std::optional<std::pair<int, qint64>> first,
                                std::optional<std::pair<int, qint64>> second) override;

private:
    // Held by reference: both objects must outlive the adapter.
    DeviceManager &m_deviceManager;
    CreatorBloc &m_creatorBloc;
    morvi::Broadcast<bool> m_stereoUpdated;
    morvi::Subscription m_creatorSubscription;
};
