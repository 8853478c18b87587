/*
 * Turns host lists, unconnectable-host lists and the passing of time into the records and statuses
 * behind the setup cards. A record update yields new records; emitWithStatus then runs them
 * through applyStatus, puts them into a new state and hands them to the expiry scheduler, in that
 * order. The field pendingSince ties these steps together: the update starts it, the status rules
 * read it and the scheduler reports through a callback when it has run too long. The module
 * subscriptions and the address check stand apart from this path.
 */
#include "feature/setup/application/setup_hosts_helpers.h"

#include "core/helpers/ip_address/ip_address_sort_helper.h"
#include "core/log/log.h"

#include <QSet>

#include <algorithm>

// ---- state

QList<SetupHostRecord> SetupHostsState::hosts() const
{
    // The sort works on a copy, so the insertion order on which findByOldAddress bases its first
    // match stays as it is.
    QList<SetupHostRecord> out = records.list();
    std::stable_sort(out.begin(), out.end(), [](const SetupHostRecord &a, const SetupHostRecord &b) {
        const int c = IpAddressSortHelper::compare(a.oldIpAddress, b.oldIpAddress);
        if (c != 0)
            return c < 0;
        return a.serialNumber < b.serialNumber;
    });
    return out;
}

SetupHostsState SetupHostsState::copyWith(QList<HostRepositoryPtr> hosts, SetupHostRecords r, std::optional<QMap<QString, int>> ticks) const
{
    // Hosts and records are replaced even by empty lists; without ticks the copy keeps this
    // state's counts.
    SetupHostsState s = *this;
    s.hostRepositories = std::move(hosts);
    s.records = std::move(r);
    if (ticks)
        s.moduleUpdateTickBySerialNumber = *ticks;
    return s;
}

QString SetupHostsState::toString() const
{
    QStringList lines;
    for (const auto &r : records)
        lines << r.toString();
    // The count is filled in first: a number cannot contain a place marker, while the joined
    // record text might.
    return QStringLiteral("SetupHostsState(hosts: %1, records: [%2])").arg(hostRepositories.size()).arg(lines.join(QStringLiteral(", ")));
}

// ---- records

SetupHostRecords SetupHostsRecordsUpdater::updateForHostRepositories(const SetupHostRecords &records, const QList<HostRepositoryPtr> &hosts,
                                                                     SetupTime now) const
{
    SetupHostRecords out = records;
    QSet<QString> seenSerials, seenAddresses;
    for (const auto &host : hosts) {
        if (!host)
            continue;
        const QString serial = host->serialNumber();
        const QString address = host->address();
        Log::d(QStringLiteral("SetupHostsBloc._onHostRepositoriesChanged: processing host ") + serial + QStringLiteral(" at ") + address +
               QLatin1Char('.'));
        // Both sets feed the second pass, which can judge absence only after the whole host list
        // has been read.
        seenSerials.insert(serial);
        seenAddresses.insert(address);
        SetupHostRecord listed{
            .serialNumber = serial, .oldIpAddress = address, .port = host->port(), .presence = SetupHostPresence::present};
        // A record already under this serial number is replaced whole by the plain listed one, so
        // its wanted address, pending time and status end here. Failing that, a record at the same
        // address hands its wanted address over to the new serial number.
        if (out.find(serial)) {
            out.put(listed);
        } else if (const auto *atAddress = out.findByOldAddress(address)) {
            // A card follows a host whose serial number changed at the same address.
            listed.desiredIpAddress = atAddress->desiredIpAddress;
            out.remove(atAddress->serialNumber);
            out.put(listed);
        } else {
            out.put(listed);
        }
    }
    for (auto &r : out) {
        // A record counts as missing when neither its serial number nor its address was listed.
        if (!seenSerials.contains(r.serialNumber) && !seenAddresses.contains(r.oldIpAddress)) {
            std::optional<SetupTime> pending = r.pendingSince;
            if (!pending && r.hasDesiredAddress() && *r.desiredIpAddress != r.oldIpAddress)
                pending = now;
            // An expired change stays expired while the host is away, so it is
            // not reported (and rediscovered) again.
            const bool expired = r.pendingSince ? r.isPendingExpired : false;
            r = SetupHostRecord{r.serialNumber,     r.oldIpAddress, r.port,  SetupHostPresence::missing,
                                r.desiredIpAddress, pending,        expired, r.connectionStatus};
        } else if (r.presence != SetupHostPresence::present || r.pendingSince || r.connectionStatus) {
            // Taken before r is overwritten: a record coming back from missing keeps its wanted
            // address, one already present loses it.
            const auto desired = r.presence != SetupHostPresence::present ? r.desiredIpAddress : std::nullopt;
            r = SetupHostRecord{r.serialNumber, r.oldIpAddress, r.port, SetupHostPresence::present,
                                desired,        std::nullopt,   false,  std::nullopt};
        }
    }
    return out;
}

SetupHostRecords SetupHostsRecordsUpdater::addUnconnectableHosts(const SetupHostRecords &records,
                                                                 const QList<HostIdentity> &unconnectable) const
{
    SetupHostRecords out = records;
    for (const auto &id : unconnectable) {
        if (!id.serialNumber.isEmpty()) {
            // The check runs against out, not records, so two entries of one list with the same
            // address add a single record.
            if (out.find(id.serialNumber) || out.findByOldAddress(id.address))
                continue;
            // No port is known here, so it stays unset and retryPort has to fall back. The status
            // is left to applyStatus, which finds this serial number among the unconnectable ones.
            out.put(SetupHostRecord{.serialNumber = id.serialNumber, .oldIpAddress = id.address, .presence = SetupHostPresence::missing});
        } else if (!out.findByOldAddress(id.address)) {
            Log::w(QStringLiteral("SetupHostsBloc._onUnconnectableHostsChanged: skipping unconnectable host with empty serial for ") +
                   id.address + QLatin1Char('.'));
        }
    }
    return out;
}

// ---- status

UnconnectableHostIndex::UnconnectableHostIndex(const QList<HostIdentity> &unconnectable)
{
    addresses.reserve(unconnectable.size());
    for (const auto &id : unconnectable) {
        if (!id.address.isEmpty())
            addresses.insert(id.address);
        // An entry without a serial number can still match through its address.
        if (!id.serialNumber.isEmpty())
            serialNumbers.insert(id.serialNumber);
    }
}

bool SetupHostsConnectionStatusHelper::_isUnconnectableHost(const SetupHostRecord &record, const UnconnectableHostIndex &unconnectable)
{
    // The wanted address counts once it was sent (or is retried): what is
    // only typed into a connected host's field is not that host's state.
    if (record.hasDesiredAddress() && record.pendingSince && unconnectable.addresses.contains(*record.desiredIpAddress))
        return true;
    return !record.serialNumber.isEmpty() && unconnectable.serialNumbers.contains(record.serialNumber);
}

std::optional<SetupHostConnectionStatus> SetupHostsConnectionStatusHelper::_resolveStatus(const SetupHostRecord &record, bool unconnectable)
{
    using S = SetupHostConnectionStatus;
    // The rules below are tried in order and the first match wins. A missing host with a wanted
    // address and a fresh pendingSince gives updatingIp; once isPendingExpired is set, or the
    // wanted address is reported unconnectable, the same record gives updateIpFailed.
    const bool changing = record.hasDesiredAddress() && record.pendingSince.has_value();
    const bool expired = record.isPendingExpired;
    const bool wasReconnecting = record.connectionStatus == S::reconnecting;
    // A retry in progress outlasts an unconnectable report until its time is up.
    if (wasReconnecting && !expired)
        return S::reconnecting;
    if (wasReconnecting && expired && changing)
        return S::updateIpFailed;
    // A failed change stays failed while its address is edited for the
    // retry; the retry or the host's return ends it.
    if (record.connectionStatus == S::updateIpFailed && record.pendingSince)
        return S::updateIpFailed;
    if (!wasReconnecting && changing && (expired || unconnectable))
        return S::updateIpFailed;
    if (!wasReconnecting && changing)
        return S::updatingIp;
    // Also reached by an expired retry that had no address change behind it.
    if (unconnectable)
        return S::ipUnconnected;
    return std::nullopt;
}

SetupHostRecords SetupHostsConnectionStatusHelper::applyStatus(const SetupHostRecords &records,
                                                               const QList<HostIdentity> &unconnectable) const
{
    SetupHostRecords out = records;
    const UnconnectableHostIndex index(unconnectable);
    for (auto &r : out) {
        const auto status = _resolveStatus(r, _isUnconnectableHost(r, index));
        // In copyWith an empty optional means "keep", so removing a status needs the separate
        // clear flag.
        if (status != r.connectionStatus)
            r = status ? r.copyWith({.connectionStatus = *status}) : r.copyWith({.clearConnectionStatus = true});
    }
    return out;
}

// ---- expiry

SetupHostsPendingExpiryScheduler::SetupHostsPendingExpiryScheduler(std::chrono::milliseconds expiry, std::function<SetupTime()> clock,
                                                                   Callback callback)
    : m_expiry(expiry), m_clock(std::move(clock)), m_callback(std::move(callback))
{
}

SetupHostsPendingExpiryScheduler::~SetupHostsPendingExpiryScheduler()
{
    dispose();
}

void SetupHostsPendingExpiryScheduler::sync(const SetupHostRecords &records)
{
    std::map<SetupTime, QStringList> groups;
    for (const auto &r : records)
        if (r.pendingSince && !r.isPendingExpired)
            groups[*r.pendingSince] << r.serialNumber;
    // Timers whose pendingSince no record carries any more are deleted, which cancels them.
    for (auto it = m_timers.begin(); it != m_timers.end();)
        it = groups.contains(it->first) ? std::next(it) : m_timers.erase(it);
    const SetupTime now = m_clock();
    for (const auto &[since, serials] : groups) {
        // The timer is made anew because the serial numbers in its group may have changed. Its
        // deadline does not move: with an expiry of 10000 ms, a sync 4000 ms after the start sets
        // 6000 ms.
        m_timers.erase(since);
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(m_expiry - (now - since));
        // The cast drops fractions, so less than one millisecond left counts as past. The callback
        // then runs inside sync, not from the event loop.
        if (remaining.count() <= 0) {
            m_callback(serials);
            continue;
        }
        auto timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        // The time and serial numbers are captured by value, since the names refer to entries of
        // the local map, which is gone when the timer fires.
        QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [this, since = since, serials = serials] {
            // The timer is done: hand it to the event loop for deletion.
            if (auto it = m_timers.find(since); it != m_timers.end()) {
                // Released before the erase, which would otherwise delete the timer while its own
                // timeout signal is being delivered. The entry is gone before the callback, so a
                // sync made from there finds a consistent map.
                it->second.release()->deleteLater();
                m_timers.erase(it);
            }
            m_callback(serials);
        });
        timer->start(remaining);
        m_timers.emplace(since, std::move(timer));
    }
}

void SetupHostsPendingExpiryScheduler::dispose()
{
    m_timers.clear();
}

// ---- module lists

void SetupHostsModuleSubscriptionManager::sync(const QList<HostRepositoryPtr> &hosts)
{
    // Rebuilt in full, so the list holds subscriptions for the hosts given last and no others.
    m_subscriptions.clear();
    for (const auto &host : hosts) {
        if (!host || host->serialNumber().isEmpty())
            continue;
        const QString serial = host->serialNumber();
        m_subscriptions.push_back(
            host->moduleRepositoriesStream().listen([this, serial](const QList<ModuleRepositoryPtr> &) { m_callback(serial); }));
    }
}

// ---- publication

SetupHostsState SetupHostsStateEmitter::emitWithStatus(const SetupHostsState &current, const SetupHostRecords &records,
                                                       const QList<HostIdentity> &unconnectable,
                                                       std::optional<QList<HostRepositoryPtr>> hosts,
                                                       std::optional<QMap<QString, int>> ticks)
{
    const SetupHostRecords withStatus = m_statusHelper.applyStatus(records, unconnectable);
    SetupHostsState next = current.copyWith(hosts ? *hosts : current.hostRepositories, withStatus, std::move(ticks));
    // Uses the same records as the returned state; overdue ones are reported before this method
    // returns.
    m_scheduler.sync(withStatus);
    return next;
}

// ---- the address check

std::optional<QString> checkedIpAddress(const QString &typed, bool hostIsOnLoopback)
{
    const QString text = typed.trimmed();
    // Empty parts are kept, so "1.2..4" has four parts and fails on the empty one below.
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    int octets[4];
    for (int i = 0; i < 4; ++i) {
        const QString &p = parts[i];
        // Three characters at most keep toInt far from overflow; "0" passes, "01" does not.
        if (p.isEmpty() || p.size() > 3 || (p.size() > 1 && p[0] == QLatin1Char('0')))
            return std::nullopt;
        // Checked by hand because toInt would also take a sign, as in "+5".
        for (QChar c : p)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        octets[i] = p.toInt();
        if (octets[i] > 255)
            return std::nullopt;
    }
    // Refuses a first number of 0 as well as multicast and reserved addresses, which start at 224.
    if (octets[0] == 0 || octets[0] >= 224)
        return std::nullopt;
    if (octets[0] == 127 && !hostIsOnLoopback)
        return std::nullopt;
    return text;
}
