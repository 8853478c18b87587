#pragma once

#include "async/broadcast.h"
#include "async/detached.h"
#include "core/aes70/custom/transport_failure.h"
#include "feature/device/domain/device_url.h"
#include "feature/device/domain/host_identity.h"
#include "feature/device_manager/async_method_queue.h"
#include "feature/device_manager/device_manager_settings.h"
#include "feature/device_manager/discovery_service.h"
#include "feature/snapshot/application/snapshot_notifier.h"
#include "feature/host/domain/host_repository.h"
#include "feature/host/domain/path.h"
#include "feature/prompt/prompt_manager.h"
#include "feature/rive/rive_manager.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <vector>
#include <optional>
#include <stdexcept>

class QTimer;
struct PendingHost;

// A host's serial number and the hold on its module-list stream.
class HostModuleListener {
public:
    HostModuleListener(QString serialNumber, morvi::Subscription subscription)
        : serialNumber(std::move(serialNumber)), subscription(std::move(subscription))
    {
    }
    QString serialNumber;
    morvi::Subscription subscription;
    void close() { subscription.cancel(); }
};

// The hub of all hosts and modules: discovery, the connection queue,
// reconnection, the sorted host list, the module list and their broadcasts.
class DeviceManager {
public:
    using OnComplete = std::function<void()>;
    using OnError = std::function<void(std::exception_ptr)>;

    // Without a host factory, HostRepositoryOnline; without a discovery
    // factory, DNS-SD through the registry's service.
    explicit DeviceManager(HostRepositoryFactory hostFactory = {}, DeviceManagerSettings settings = {},
                           DiscoveryServiceFactory discoveryFactory = {});
    ~DeviceManager();
    DeviceManager(const DeviceManager &) = delete;
    DeviceManager &operator=(const DeviceManager &) = delete;

    // Start-up steps; never fails (errors are logged).
    QCoro::Task<void> init();
    QCoro::Task<void> startDiscovery();
    QCoro::Task<void> restartDiscovery();

    void addHost(const QString &address, int port, std::optional<QString> serialNumber = std::nullopt, OnComplete onComplete = {},
                 OnError onError = {});
    // The host at this address and port closed.
    void removeHost(const QString &deviceAddress, int port, bool forIpChange = false);
    bool isSerialNumberPresentInTheList(const QString &serialNumber) const;
    // Whether the user was told of the last failed attempt at this address
    // and port, so that whoever asked for it does not tell it a second time.
    bool lastFailureWasTold(const QString &address, int port) const;
    void updateCreatorPaths(const QList<Path> &paths);

    QList<DeviceUrl> currentlyConnectedHosts() const;
    QList<DeviceUrl> disconnecteddHosts() const;
    QStringList moduleSerialNumbers() const;

    void storeState();
    void reInit();
    void completeHostInitialization();

    // Called by discovery for every service it presents.
    void _onDiscover(const QString &address, int port, const QString &name);

    // Lists.
    const QList<HostRepositoryPtr> &hosts() const { return m_hosts; }
    const QList<ModuleRepositoryPtr> &moduleRepositories() const { return m_moduleRepositories; }
    const QList<DeviceUrl> &knownHosts() const { return m_knownHosts; }
    const QList<DeviceUrl> &connectingHosts() const { return m_connectingHosts; }
    const QList<HostIdentity> &unconnectableHosts() const { return m_unconnectableHosts; }
    bool isInitializing() const { return m_isInitializing; }
    int pendingDiscoveries() const { return m_pendingDiscoveries; }
    const AsyncMethodQueue &queue() const { return m_queue; }
    const DeviceManagerSettings &settings() const { return m_settings; }
    // Hosts handed over by discovery that are not in the host list yet.
    static QStringList &_hostInitList();

    // Broadcasts.
    morvi::Broadcast<QList<HostRepositoryPtr>> &hostRepositoriesStream() { return m_hostRepositoriesStream; }
    morvi::Broadcast<QList<HostIdentity>> &unconnectableHostsStream() { return m_unconnectableHostsStream; }
    morvi::Broadcast<HostRepositoryPtr> &infiniteHostStream() { return m_infiniteHostStream; }
    morvi::Broadcast<QList<Path>> &creatorPathStream() { return m_creatorPathStream; }
    morvi::Broadcast<QList<ModuleRepositoryPtr>> &moduleRepositoriesStream() { return m_moduleRepositoriesStream; }
    morvi::Broadcast<QStringList> &moduleSerialNumbersStream() { return m_moduleSerialNumbersStream; }

    SnapshotNotifier &snapshotNotifier() { return m_snapshotNotifier; }
    PromptManager &promptRepository() { return m_promptManager; }
    RiveManager &riveManager() { return m_riveManager; }

private:
    struct Retry {
        int failures = 0;
        std::chrono::steady_clock::time_point notBefore;
        bool told = false;  // the user was prompted in this episode
        bool lastTold = false;  // ... and by its last failure
    };

    std::unique_ptr<DiscoveryService> _getDiscoveryService();
    void onReconnectTick();
    void _enqueueHostInitialization(std::shared_ptr<PendingHost> pending);
    void onHostInitialized(PendingHost &pending);
    void onHostInitFailed(PendingHost &pending, std::exception_ptr error);
    void _addUnconnectableHost(const QString &address, const QString &serialNumber);
    void _processHostRepositories();
    void _hostRepositoriesUpdated(const QList<HostRepositoryPtr> &hosts);
    void _hostModulesUpdated();
    bool isConnected(const DeviceUrl &url) const;
    static void addUnique(QList<DeviceUrl> &list, const DeviceUrl &url);
    static QCoro::Task<void> closeQuietly(HostRepositoryPtr host);

    HostRepositoryFactory m_hostFactory;
    DeviceManagerSettings m_settings;
    DiscoveryServiceFactory m_discoveryFactory;

    morvi::Broadcast<QList<HostRepositoryPtr>> m_hostRepositoriesStream;
    morvi::Broadcast<QList<HostIdentity>> m_unconnectableHostsStream;
    morvi::Broadcast<HostRepositoryPtr> m_infiniteHostStream;
    morvi::Broadcast<QList<Path>> m_creatorPathStream;
    morvi::Broadcast<QList<ModuleRepositoryPtr>> m_moduleRepositoriesStream;
    morvi::Broadcast<QStringList> m_moduleSerialNumbersStream;

    QList<HostRepositoryPtr> m_hosts;
    QList<ModuleRepositoryPtr> m_moduleRepositories;
    std::vector<std::unique_ptr<HostModuleListener>> m_hostModuleListeners;
    QHash<const HostModuleListener *, const HostRepository *> m_listenedHosts;
    QList<DeviceUrl> m_knownHosts;
    QList<DeviceUrl> m_connectingHosts;
    // Every host made, listed or not yet: the hosts and their modules point
    // into this manager (its Rive and prompt managers), so it closes them all
    // when it goes, and none of them starts anything afterwards.
    std::vector<std::weak_ptr<HostRepository>> m_madeHosts;
    QList<HostIdentity> m_unconnectableHosts;
    QHash<DeviceUrl, QString> m_serialByAddress;
    // Per host that left: the modules it ran unlinked, handed to it when it is back.
    QHash<DeviceUrl, QList<UnlinkedModule>> m_unlinkedModules;
    QHash<DeviceUrl, Retry> m_retries;
    bool m_isInitializing = true;
    int m_pendingDiscoveries = 0;

    AsyncMethodQueue m_queue;
    std::unique_ptr<DiscoveryService> m_discoveryService;
    SnapshotNotifier m_snapshotNotifier;
    PromptManager m_promptManager;
    RiveManager m_riveManager;

    morvi::Subscription m_ownHostListener;
    std::unique_ptr<QTimer> m_reconnectTimer;
    morvi::Lifetime m_lifetime;
};
