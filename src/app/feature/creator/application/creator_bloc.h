#pragma once

#include "async/broadcast.h"
#include "async/detached.h"
#include "feature/creator/application/creator_event.h"
#include "feature/creator/application/creator_state.h"
#include "feature/creator/application/snapshot_creator_loader.h"
#include "feature/creator/application/stereo_subscriptions.h"
#include "state/bloc.h"

#include <QList>

#include <memory>
#include <unordered_map>
#include <vector>

class DeviceManager;
class HostCreatorHelper;

// The one state holder of the signal-chain creator: its columns, merged from
// every host's editor data, and every edit of the Creator tab. Events are
// handled strictly one at a time in arrival order: a slow host delays every
// later creator event. Made once by the root after the DeviceManager and
// kept for the whole run.
class CreatorBloc : public morvi::Bloc<CreatorEvent, CreatorState> {
public:
    // Without a loader factory a snapshot cannot be applied: its load fails
    // and the system is cleared.
    explicit CreatorBloc(DeviceManager &deviceManager, SnapshotCreatorLoaderFactory snapshotLoaderFactory = {});
    ~CreatorBloc() override;

    // Stops following the device manager, the hosts and the modules, then closes.
    void close() override;

    DeviceManager &deviceManager() const { return m_deviceManager; }
    HostCreatorHelper &hostCreatorHelper() const { return *m_hostCreatorHelper; }
    const StereoSubscriptionMap &moduleIsStereoSubscriptions() const { return m_moduleIsStereoSubscriptions; }

private:
    using Changes = CreatorData::Changes;

    QCoro::Task<> handle(const CreatorEvent &event, EmitterT &emit);
    // Emits, and hands the columns to the dashboard when a label or a module
    // of one differs from what it was last handed.
    void emitState(EmitterT &emit, CreatorStateKind kind, const Changes &changes);
    // Adds the event after what is already queued for delivery, so that host
    // publications of the running handler are handled first.
    void addLater(std::shared_ptr<const CreatorEvent> event);

    // Queues a merge of the given hosts. While the last queued merge is still
    // the last event in line and has not started, a request of the same
    // invoker joins it (a sorting one joins a non-sorting one, not the other
    // way round): consecutive merges become one pass over their hosts.
    void _requestMerge(const QList<int> &hostIndexes, bool reorder, HostCreatorDataInvoker invoker);
    // Follows every host of the list (a merge of one on each publication).
    void _updateHostSubscription(const QList<HostRepositoryPtr> &hosts);
    void _subscribeToModuleLists(const QList<HostRepositoryPtr> &hosts);
    void _listnerCloser();
    void _subscribeToModuleIsStereoStream(ModuleRepositoryPtr module, std::optional<StereoSubscriptionKey> key);
    void _unsubscribeToModuleIsStereoStream(StereoSubscriptionKey key);
    SubscribeToModuleIsStereo subscribeCallback();
    UnsubscribeToModuleIsStereo unsubscribeCallback();

    QCoro::Task<> _snapshotLoadStarted(EmitterT &emit);
    QCoro::Task<> _pathsRemoved(const CreatorCleared &event, EmitterT &emit);
    QCoro::Task<> _emptyPathAdded(EmitterT &emit);
    QCoro::Task<> _pathDetailsProccessed(const CreatorPathDetailsProccessed &event);
    QCoro::Task<> _hostCreatorDataUpdated(const CreatorHostCreatorDataUpdated &event, EmitterT &emit);
    QCoro::Task<> _snapshotLoaded(const CreatorSnapshotLoaded &event, EmitterT &emit);
    QCoro::Task<> _creatorModuleRemoved(const CreatorModuleRemoved &event, EmitterT &emit);
    QCoro::Task<> _creatorModuleSideChainUpdated(const CreatorModuleSideChainUpdated &event);
    QCoro::Task<> _creator48VEnabledChanged(const Creator48VMuteChanged &event);
    QCoro::Task<> _creatorModuleDragAccepted(const CreatorModuleDragAccepted &event, EmitterT &emit);
    void _assignDigitalInputOnPlaceholderDrag(const ModuleRepositoryPtr &module, int toPathIndex);
    QCoro::Task<> _creatorModuleIsStereoUpdated(const CreatorModuleIsStereoUpdated &event, EmitterT &emit);
    QCoro::Task<> _creatorPathTitleChanged(const CreatorPathTitleChanged &event, EmitterT &emit);
    QCoro::Task<> _hostRepositoriesUpdated(EmitterT &emit);

    DeviceManager &m_deviceManager;
    SnapshotCreatorLoaderFactory m_snapshotLoaderFactory;
    std::unique_ptr<HostCreatorHelper> m_hostCreatorHelper;
    morvi::Subscription m_hostRepositoriesStreamSubscription;
    morvi::Subscription m_snapshotStreamSubscription;
    std::vector<morvi::Subscription> m_hostCreatorDataSubscriptions;
    std::vector<morvi::Subscription> m_moduleRepositoriesSubscriptions;
    StereoSubscriptionMap m_moduleIsStereoSubscriptions;
    QList<Path> m_dashboardPaths;  // as last handed to the dashboard
    // The hosts as last followed: a host-list change merges only those that
    // joined since; the others' columns are taken from the hosts as they are.
    std::vector<std::weak_ptr<HostRepository>> m_followedHosts;
    // The hosts and sorting of every queued merge made by _requestMerge, by
    // its event, and the one that may still take more.
    struct MergeFold {
        QList<int> hostIndexes;
        bool reorder = false;
        HostCreatorDataInvoker invoker = HostCreatorDataInvoker::others;
    };
    std::unordered_map<const CreatorEvent *, MergeFold> m_queuedMerges;
    const CreatorEvent *m_openMerge = nullptr;
    std::uint64_t m_openMergeAt = 0;  // eventsAdded() once it was added
    morvi::Lifetime m_lifetime;
};
