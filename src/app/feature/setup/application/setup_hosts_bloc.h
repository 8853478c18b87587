#pragma once

#include "async/completer.h"
#include "async/detached.h"
#include "feature/device_manager/device_manager.h"
#include "feature/setup/application/setup_hosts_helpers.h"
#include "state/bloc.h"

#include <QSet>

#include <chrono>
#include <functional>
#include <memory>

struct SetupHostsSettings {
    // How long a sent address or a retry may take before it counts as failed.
    std::chrono::milliseconds pendingExpiry{std::chrono::seconds(60)};
    // Monotonic; tests move it.
    std::function<SetupTime()> clock = [] { return SetupClock::now(); };
};

// One record per host serial number behind the host setup page: typed
// addresses, "Send IPs to Host", the wait for a changed host, retries, and
// hosts the device manager could not connect. Concurrent: each handler
// starts as its event arrives.
class SetupHostsBloc : public morvi::Bloc<SetupHostsEvent, SetupHostsState> {
public:
    explicit SetupHostsBloc(DeviceManager &deviceManager, SetupHostsSettings settings = {});
    ~SetupHostsBloc() override;

    void close() override;
    const SetupHostsPendingExpiryScheduler &scheduler() const { return *m_scheduler; }
    // Where a retry connects: the wanted address after a failed change, else
    // the last known one, else the card's.
    static QString _resolveRetryAddress(const SetupHostRecord &record, const QString &cardAddress);

private:
    void publish(EmitterT &emit, const SetupHostRecords &records, std::optional<QList<HostRepositoryPtr>> hosts = std::nullopt,
                 std::optional<QMap<QString, int>> ticks = std::nullopt);
    void _handlePendingExpired(QStringList serialNumbers);

    void _onHostRepositoriesChanged(const SetupHostsHostRepositoriesChanged &e, EmitterT &emit);
    void _onUnconnectableHostsChanged(const SetupHostsUnconnectableHostsChanged &e, EmitterT &emit);
    void _onDesiredIpChanged(const SetupHostsDesiredIpChanged &e, EmitterT &emit);
    QCoro::Task<> _onApplyRequested(EmitterT &emit);
    QCoro::Task<> _onPendingExpired(SetupHostsPendingExpired e, EmitterT &emit);
    QCoro::Task<> _onRetryRequested(SetupHostsRetryRequested e, EmitterT &emit);
    void _onModuleRepositoriesUpdated(const SetupHostsModuleRepositoriesUpdated &e, EmitterT &emit);
    // Ends the running retry attempts that these hosts answer: listed by
    // serial number or at the address and port tried.
    void endRetryAttempts(const std::function<bool(const QString &serial, const QString &address, int port)> &answered);

    // A retry's connection attempt; its end (joined, failed, already
    // connecting, or the record's time run out) lets discovery restart.
    struct RetryAttempt {
        QString serialNumber;
        QString address;
        int port = 0;
        morvi::Completer<void> ended;
    };

    DeviceManager &m_deviceManager;
    SetupHostsSettings m_settings;
    QList<HostIdentity> m_unconnectableHosts;
    QSet<QString> m_unconnectableKeys;  // address and serial number of each, as taken in
    morvi::Subscription m_hostsSub;
    morvi::Subscription m_unconnectableSub;
    SetupHostsRecordsUpdater m_recordsUpdater;
    SetupHostsConnectionStatusHelper m_statusHelper;
    std::unique_ptr<SetupHostsPendingExpiryScheduler> m_scheduler;
    std::unique_ptr<SetupHostsModuleSubscriptionManager> m_moduleSubscriptions;
    std::unique_ptr<SetupHostsStateEmitter> m_emitter;
    QList<RetryAttempt> m_retryAttempts;
    morvi::Lifetime m_lifetime;
};
