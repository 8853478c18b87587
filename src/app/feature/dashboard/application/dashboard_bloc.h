#pragma once

#include "async/detached.h"
#include "feature/dashboard/application/dashboard_bloc_state.h"
#include "feature/dashboard/domain/chain_repository.h"
#include "feature/device_manager/device_manager.h"
#include "state/bloc.h"

#include <memory>
#include <vector>

// Turns the hosts' paths into the dashboard's columns, grouped by label in
// the stored title order. Follows the host list, the creator's path list,
// each host's editor labels, module list and routing changes: a column shows
// the module its host has in that path, also after a stereo split or join,
// a swap, or a live module filling a stand-in's place. Concurrent: each
// handler starts as its event arrives.
class DashboardBloc : public morvi::Bloc<DashboardBlocEvent, DashboardBlocState> {
public:
    DashboardBloc(DeviceManager &deviceManager, std::shared_ptr<ChainRepository> chainRepository);
    ~DashboardBloc() override;

    void close() override;

    // The paths whose label is a non-empty title, title by title, each group
    // in the order of `paths`.
    static QList<Path> _getOrderedPaths(const QStringList &titles, const QList<Path> &paths);
    // Moves the title at oldIndex to newIndex (counted after the removal) and
    // drops empty titles; throws "reOrderTitles - Invalid index".
    static void _reOrderTitles(int newIndex, int oldIndex, QStringList &titles);

private:
    QCoro::Task<void> initialize();
    // Follows the host list: a host that joined gets its listeners, one that
    // left loses them, the others keep theirs.
    void _resetListeners(const QList<HostRepositoryPtr> &hosts);
    void _clearListeners();
    struct HostListeners;
    HostListeners _listenTo(const HostRepositoryPtr &host);
    // Whether the host lists other module instances than its paths were
    // last resolved with (or none were).
    bool _modulesChanged(const HostRepository &host) const;
    // One resolution of every host per turn, however many hosts signalled.
    void _requestListen();
    QList<HostRepositoryPtr> _listenedHostList() const;
    QCoro::Task<void> _listen(QList<HostRepositoryPtr> hosts);

    QCoro::Task<> _updatePaths(const DashboardBlocUpdatePaths &event, EmitterT &emit);
    void _updateTitles(const DashboardBlocUpdateTitles &event, EmitterT &emit);
    void _updateOrder(const DashboardBlocUpdateOrder &event, EmitterT &emit);
    void _onReordered(const DashboardBlocReordered &event, EmitterT &emit);
    void emitState(EmitterT &emit, DashboardBlocState next);
    void storeTitles(const QStringList &titles);

    DeviceManager &m_deviceManager;
    std::shared_ptr<ChainRepository> m_chainRepository;
    morvi::Subscription _hostReposStreamSub;
    morvi::Subscription _creatorPathsStreamSub;
    struct HostListeners {
        // Its host while it lives: an address alone could be a new host's.
        std::weak_ptr<HostRepository> host;
        morvi::Subscription hostCreatorData;
        morvi::Subscription moduleList;
        morvi::Subscription updateDashboard;
    };
    std::vector<HostListeners> m_hostListeners;
    std::vector<std::weak_ptr<HostRepository>> m_listenedHosts;
    bool m_listenPosted = false;
    DashboardCacheOwners m_cacheOwners;
    quint64 m_emissions = 0;
    // Resolution runs: a run's result is dropped once a later-started run
    // has delivered.
    quint64 m_runsStarted = 0;
    quint64 m_lastDeliveredRun = 0;
    morvi::Lifetime m_lifetime;
};
