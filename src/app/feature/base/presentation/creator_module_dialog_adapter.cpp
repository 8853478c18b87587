/*
 * Answers the module dialog's reads from the device manager and the creator's current state, and
 * turns its two requests into creator events. In the other direction, a subscription made in the
 * constructor turns matching creator states into items on a stream the adapter owns.
 */
#include "feature/base/presentation/creator_module_dialog_adapter.h"

#include "feature/creator/application/creator_bloc.h"
#include "feature/device_manager/device_manager.h"

CreatorModuleDialogAdapter::CreatorModuleDialogAdapter(DeviceManager &deviceManager, CreatorBloc &creatorBloc)
    : m_deviceManager(deviceManager), m_creatorBloc(creatorBloc)
{
    // Each stereo-updated state is a new item, also when the data repeats.
    m_creatorSubscription = m_creatorBloc.listen([this](const CreatorState &state) {
        if (state.is(CreatorStateKind::moduleIsStereoUpdatedData))
            m_stereoUpdated.add(true);
    });
}

CreatorModuleDialogAdapter::~CreatorModuleDialogAdapter()
{
    // Cancelled before the stream closes, so no creator state can add an item to a closed stream.
    m_creatorSubscription.cancel();
    m_stereoUpdated.close();
}

QList<ModuleRepositoryPtr> CreatorModuleDialogAdapter::modules() const
{
    return m_deviceManager.moduleRepositories();
}

morvi::Broadcast<QList<ModuleRepositoryPtr>> &CreatorModuleDialogAdapter::moduleListStream()
{
    return m_deviceManager.moduleRepositoriesStream();
}

QList<HostRepositoryPtr> CreatorModuleDialogAdapter::hosts() const
{
    return m_deviceManager.hosts();
}

// Reads the creator's state at the time of the call; hosts() asks the device manager instead.
QList<HostRepositoryPtr> CreatorModuleDialogAdapter::editorHosts() const
{
    return m_creatorBloc.state().data.hosts;
}

QList<Path> CreatorModuleDialogAdapter::editorPaths() const
{
    return m_creatorBloc.state().data.paths;
}

void CreatorModuleDialogAdapter::moduleRemoved(const ModuleRepositoryPtr &module, int hostPathIndex, int hostIndex, int creatorPathIndex,
                                               int row)
{
    m_creatorBloc.add(CreatorModuleRemoved(module, hostPathIndex, hostIndex, creatorPathIndex, row));
}

// Sends at most one event: first wins when both are given, and neither sends nothing. A second of
// {2, 40} goes out with the first pair left empty.
void CreatorModuleDialogAdapter::moduleSideChainUpdated(const DeviceUrl &deviceUrl, std::optional<std::pair<int, qint64>> first,
                                                        std::optional<std::pair<int, qint64>> second)
{
    if (first)
        m_creatorBloc.add(CreatorModuleSideChainUpdated(deviceUrl, first->first, first->second));
    else if (second)
        m_creatorBloc.add(CreatorModuleSideChainUpdated(deviceUrl, std::nullopt, std::nullopt, second->first, second->second));
}
