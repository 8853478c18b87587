#pragma once

#include "async/broadcast.h"
#include "feature/setup/application/setup_hosts_state.h"

#include <QObject>
#include <QSet>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <vector>

// Record maps for host-list and unconnectable-host changes; each returns a
// new map and leaves its input alone. The state holder hands
// addUnconnectableHosts the hosts new to the list only, so a skipped one is
// told once while it stays listed.
class SetupHostsRecordsUpdater {
public:
    SetupHostRecords updateForHostRepositories(const SetupHostRecords &records, const QList<HostRepositoryPtr> &hosts, SetupTime now) const;
    SetupHostRecords addUnconnectableHosts(const SetupHostRecords &records, const QList<HostIdentity> &unconnectableHosts) const;
};

// The unconnectable hosts' non-empty addresses and serial numbers, looked up
// per record: a scanned range lists hundreds.
struct UnconnectableHostIndex {
    UnconnectableHostIndex(const QList<HostIdentity> &unconnectableHosts);
    QSet<QString> addresses;
    QSet<QString> serialNumbers;
};

class SetupHostsConnectionStatusHelper {
public:
    SetupHostRecords applyStatus(const SetupHostRecords &records, const QList<HostIdentity> &unconnectableHosts) const;
    static std::optional<SetupHostConnectionStatus> _resolveStatus(const SetupHostRecord &record, bool unconnectable);
    static bool _isUnconnectableHost(const SetupHostRecord &record, const UnconnectableHostIndex &unconnectableHosts);
};

// One one-shot timer per pendingSince value: all hosts of one request share
// it, and the deadline stays pendingSince + the expiry time.
class SetupHostsPendingExpiryScheduler {
public:
    using Callback = std::function<void(QStringList)>;
    SetupHostsPendingExpiryScheduler(std::chrono::milliseconds expiry, std::function<SetupTime()> clock, Callback callback);
    ~SetupHostsPendingExpiryScheduler();

    void sync(const SetupHostRecords &records);
    void dispose();
    int runningTimers() const { return static_cast<int>(m_timers.size()); }

private:
    std::chrono::milliseconds m_expiry;
    std::function<SetupTime()> m_clock;
    Callback m_callback;
    std::map<SetupTime, std::unique_ptr<QTimer>> m_timers;
};

class SetupHostsModuleSubscriptionManager {
public:
    explicit SetupHostsModuleSubscriptionManager(std::function<void(QString)> callback) : m_callback(std::move(callback)) {}
    void sync(const QList<HostRepositoryPtr> &hosts);
    void dispose() { m_subscriptions.clear(); }

private:
    std::function<void(QString)> m_callback;
    std::vector<morvi::Subscription> m_subscriptions;
};

// Every publication: statuses recomputed, then the timers follow.
class SetupHostsStateEmitter {
public:
    SetupHostsStateEmitter(SetupHostsConnectionStatusHelper &statusHelper, SetupHostsPendingExpiryScheduler &scheduler)
        : m_statusHelper(statusHelper), m_scheduler(scheduler)
    {
    }
    // Returns the state to publish.
    SetupHostsState emitWithStatus(const SetupHostsState &current, const SetupHostRecords &records,
                                   const QList<HostIdentity> &unconnectable,
                                   std::optional<QList<HostRepositoryPtr>> hostRepositories = std::nullopt,
                                   std::optional<QMap<QString, int>> ticks = std::nullopt);

private:
    SetupHostsConnectionStatusHelper &m_statusHelper;
    SetupHostsPendingExpiryScheduler &m_scheduler;
};

// A typed address that may be sent: trimmed, four decimal numbers 0 to 255
// without leading zeros, unicast; a loopback address only for a host now on
// loopback. nullopt otherwise.
std::optional<QString> checkedIpAddress(const QString &typed, bool hostIsOnLoopback);
