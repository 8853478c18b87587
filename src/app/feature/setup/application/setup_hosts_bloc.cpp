/*
 * Keeps one record per host serial number and turns host lists, typed addresses, apply and retry
 * requests and expiries into new states. The device manager's streams and the scheduler feed in as
 * events; a handler copies the records from state(), changes the copy and hands it to publish.
 * Handlers that wait can overlap with others, so they check the lifetime token after a wait and
 * read state() afresh before writing records back. A retry also sleeps on a completer kept in
 * m_retryAttempts, which a matching host list, an expiry, the connection callbacks or close()
 * completes.
 */
#include "feature/setup/application/setup_hosts_bloc.h"

#include "core/log/log.h"

#include <QHostAddress>
#include <QSet>

#include <algorithm>

namespace {

// Brackets around an IPv6 address are cut off first, as QHostAddress does not parse them: "[::1]"
// becomes "::1", which is loopback. Text that is no address gives false.
bool isOnLoopback(const QString &address)
{
    QString a = address;
    if (a.startsWith(QLatin1Char('[')) && a.endsWith(QLatin1Char(']')))
        a = a.mid(1, a.size() - 2);
    return QHostAddress(a).isLoopback();
}

// The address a record asks for; empty when none is wanted.
QString wantedAddress(const SetupHostRecord &record)
{
    return record.desiredIpAddress.value_or(QString());
}

QString invalidAddressMessage(const QString &serialNumber, const QString &typed)
{
    return QStringLiteral("Invalid IP address for host ") + serialNumber + QStringLiteral(": ") + typed +
        QStringLiteral(". Nothing was sent.");
}

// Passes over null entries; null when no listed host has the serial number.
HostRepositoryPtr hostWithSerial(const QList<HostRepositoryPtr> &hosts, const QString &serial)
{
    for (const auto &h : hosts)
        if (h && h->serialNumber() == serial)
            return h;
    return nullptr;
}

}  // namespace

SetupHostsBloc::SetupHostsBloc(DeviceManager &deviceManager, SetupHostsSettings settings)
    : Bloc(SetupHostsState{deviceManager.hosts(), {}, {}}, morvi::EventPolicy::concurrent), m_deviceManager(deviceManager),
      m_settings(std::move(settings))
{
    // Handlers are registered before the subscriptions and the first add below, so that no event
    // arrives without one.
    onSync<SetupHostsHostRepositoriesChanged>(
        [this](const SetupHostsHostRepositoriesChanged &e, EmitterT &emit) { _onHostRepositoriesChanged(e, emit); });
    onSync<SetupHostsUnconnectableHostsChanged>(
        [this](const SetupHostsUnconnectableHostsChanged &e, EmitterT &emit) { _onUnconnectableHostsChanged(e, emit); });
    onSync<SetupHostsDesiredIpChanged>([this](const SetupHostsDesiredIpChanged &e, EmitterT &emit) { _onDesiredIpChanged(e, emit); });
    on<SetupHostsApplyRequested>([this](const SetupHostsApplyRequested &, EmitterT &emit) { return _onApplyRequested(emit); });
    on<SetupHostsPendingExpired>([this](const SetupHostsPendingExpired &e, EmitterT &emit) { return _onPendingExpired(e, emit); });
    on<SetupHostsRetryRequested>([this](const SetupHostsRetryRequested &e, EmitterT &emit) { return _onRetryRequested(e, emit); });
    onSync<SetupHostsModuleRepositoriesUpdated>(
        [this](const SetupHostsModuleRepositoriesUpdated &e, EmitterT &emit) { _onModuleRepositoriesUpdated(e, emit); });

    m_hostsSub = m_deviceManager.hostRepositoriesStream().listen(
        [this](const QList<HostRepositoryPtr> &hosts) { add(SetupHostsHostRepositoriesChanged(hosts)); });
    m_unconnectableSub = m_deviceManager.unconnectableHostsStream().listen(
        [this](const QList<HostIdentity> &ids) { add(SetupHostsUnconnectableHostsChanged(ids)); });

    m_scheduler = std::make_unique<SetupHostsPendingExpiryScheduler>(
        m_settings.pendingExpiry, m_settings.clock, [this](QStringList serials) { _handlePendingExpired(std::move(serials)); });
    m_moduleSubscriptions = std::make_unique<SetupHostsModuleSubscriptionManager>(
        [this](QString serial) { add(SetupHostsModuleRepositoriesUpdated(serial)); });
    // Needs the scheduler to exist, and has to exist itself before the event added below, whose
    // handler publishes through it.
    m_emitter = std::make_unique<SetupHostsStateEmitter>(m_statusHelper, *m_scheduler);
    notifyCreate();
    // The initial state has the hosts but no records, so the hosts present at the start take the
    // same path as a later change.
    add(SetupHostsHostRepositoriesChanged(m_deviceManager.hosts()));
}

SetupHostsBloc::~SetupHostsBloc()
{
    close();
}

void SetupHostsBloc::close()
{
    // The destructor calls this again after an explicit close, and the second call must do
    // nothing.
    if (isClosed())
        return;
    // Closed before the attempts are ended, so that a retry resumed by its completer finds its
    // token dead. The predicate below accepts every attempt, so none is left asleep.
    m_lifetime.close();
    endRetryAttempts([](const QString &, const QString &, int) { return true; });
    m_hostsSub.cancel();
    m_unconnectableSub.cancel();
    m_moduleSubscriptions->dispose();
    m_scheduler->dispose();
    Bloc::close();
}

void SetupHostsBloc::publish(EmitterT &emit, const SetupHostRecords &records, std::optional<QList<HostRepositoryPtr>> hosts,
                             std::optional<QMap<QString, int>> ticks)
{
    // A handler that comes back from a wait may find its emitter finished; nothing is published
    // then.
    if (emit.isDone())
        return;
    emit(m_emitter->emitWithStatus(state(), records, m_unconnectableHosts, std::move(hosts), std::move(ticks)));
}

void SetupHostsBloc::_handlePendingExpired(QStringList serialNumbers)
{
    if (isClosed() || serialNumbers.isEmpty())
        return;
    add(SetupHostsPendingExpired(std::move(serialNumbers)));
}

void SetupHostsBloc::_onHostRepositoriesChanged(const SetupHostsHostRepositoriesChanged &e, EmitterT &emit)
{
    // The address and port count as well as the serial number, so a device that answers there
    // under another serial number also ends the retry's wait.
    endRetryAttempts([&](const QString &serial, const QString &address, int port) {
        return std::any_of(e.hostRepositories.begin(), e.hostRepositories.end(), [&](const HostRepositoryPtr &h) {
            return h && (h->serialNumber() == serial || (h->address() == address && h->port() == port));
        });
    });
    const auto records = m_recordsUpdater.updateForHostRepositories(state().records, e.hostRepositories, m_settings.clock());
    publish(emit, records, e.hostRepositories);
    m_moduleSubscriptions->sync(e.hostRepositories);
}

void SetupHostsBloc::_onUnconnectableHostsChanged(const SetupHostsUnconnectableHostsChanged &e, EmitterT &emit)
{
    // Only the hosts new to the list are looked at (and a skipped one told):
    // those listed before were taken in by an earlier list, and a range of
    // silent addresses sends the list again and again as it grows.
    QSet<QString> listed;
    listed.reserve(e.unconnectableHosts.size());
    QList<HostIdentity> added;
    for (const auto &id : e.unconnectableHosts) {
        // The null character keeps the two parts apart: address "a" with serial "bc" and address
        // "ab" with serial "c" give different keys.
        const QString key = id.address + QChar(0) + id.serialNumber;
        listed.insert(key);
        if (!m_unconnectableKeys.contains(key))
            added << id;
    }
    // The old keys and the added ones add up to the new count when nothing has left. From {A, B}
    // to {A, B, C}, 2 + 1 equals 3; from {A, B} to {B, C}, 2 + 1 differs from 2, so A is gone.
    const bool removed = m_unconnectableKeys.size() + added.size() != listed.size();
    // Stored even when nothing is published now, because publish passes this list on with every
    // later state.
    m_unconnectableHosts = e.unconnectableHosts;
    m_unconnectableKeys = std::move(listed);
    if (added.isEmpty() && !removed)
        return;
    // Also reached with nothing added, so that a list that only got shorter still makes it into
    // the state.
    publish(emit, m_recordsUpdater.addUnconnectableHosts(state().records, added));
}

void SetupHostsBloc::_onDesiredIpChanged(const SetupHostsDesiredIpChanged &e, EmitterT &emit)
{
    // Trimmed once, here: the blanks a user types around an address reach
    // neither the pending check, nor the unconnectable check, nor a retry.
    const QString typed = e.desiredIpAddress.trimmed();
    SetupHostRecords records = state().records;
    // Editing a record that has not failed ends its wait: without a pendingSince, an expiry that
    // still arrives for it leaves the record alone.
    if (const auto *r = records.find(e.serialNumber)) {
        // A failed change is edited for its retry: it stays failed.
        if (r->connectionStatus == SetupHostConnectionStatus::updateIpFailed)
            records.put(r->copyWith({.desiredIpAddress = typed}));
        else
            records.put(r->copyWith(
                {.desiredIpAddress = typed, .isPendingExpired = false, .clearPendingSince = true, .clearConnectionStatus = true}));
    } else {
        // No record for this serial number yet, so one is made from the event, with the host taken
        // as missing.
        records.put(SetupHostRecord{.serialNumber = e.serialNumber,
                                    .oldIpAddress = e.oldIpAddress,
                                    .presence = SetupHostPresence::missing,
                                    .desiredIpAddress = typed});
    }
    publish(emit, records);
}

// Sends the typed addresses one host at a time, each awaited before the next. A refused or failed
// host gets a prompt and the loop goes on; the hosts that took their address are published
// together at the end.
QCoro::Task<> SetupHostsBloc::_onApplyRequested(EmitterT &emit)
{
    const auto token = m_lifetime.token();
    const SetupTime requestTime = m_settings.clock();
    // A snapshot, so that edits made while a send is awaited do not alter what this request sends.
    const SetupHostRecords requested = state().records;
    QList<std::pair<SetupHostRecord, HostRepositoryPtr>> changed;

    // Addresses typed for more than one host of this request go nowhere;
    // cards of hosts that are not connected are not sent to, so not counted.
    QMap<QString, int> typedCount;
    // If A and B are both connected and ask for X, the count for X is 2 and neither is sent; if B
    // is not connected it is 1, and A may go ahead.
    const auto connected = m_deviceManager.hosts();
    for (const auto &r : requested)
        if (const QString wanted = wantedAddress(r);
            !wanted.isEmpty() && wanted != r.oldIpAddress && hostWithSerial(connected, r.serialNumber))
            ++typedCount[wanted];

    for (const auto &record : requested) {
        const QString desired = wantedAddress(record);
        if (desired.isEmpty() || desired == record.oldIpAddress)
            continue;
        // Read again for each record, since the list may have changed during the previous send.
        const auto hosts = m_deviceManager.hosts();
        const auto host = hostWithSerial(hosts, record.serialNumber);
        if (!host) {
            Log::w(QStringLiteral("SetupHostsBloc._onApplyRequested: host not found for serial ") + record.serialNumber +
                   QStringLiteral(" (desired: ") + desired + QStringLiteral(")."));
            continue;
        }
        // An empty address from here on means refused: by the check itself, as a duplicate within
        // the request, or because another host has it.
        auto address = checkedIpAddress(desired, isOnLoopback(host->address()));
        if (address && typedCount.value(desired) > 1)
            address.reset();
        // Compares with the addresses hosts have now, not those they are to get. Two hosts
        // therefore cannot swap addresses in one request, as each finds its wanted address still
        // taken by the other.
        for (const auto &other : hosts)
            if (address && other && other != host && other->address() == *address)
                address.reset();
        if (!address) {
            m_deviceManager.promptRepository().addPrompt(Prompt{invalidAddressMessage(record.serialNumber, desired), PromptType::error});
            continue;
        }
        // Pending with the address sent, so that the retry and the
        // unconnectable check use it as well.
        const SetupHostRecord pending{
            record.serialNumber,    record.oldIpAddress, record.port, SetupHostPresence::missing, desired, requestTime, false,
            record.connectionStatus};
        // Carried out of the catch block so that the token is checked first on both outcomes,
        // before any member is used again.
        std::exception_ptr failure;
        try {
            co_await host->changeIpAddress(*address);
        } catch (...) {
            failure = std::current_exception();
        }
        token.check();
        if (!failure) {
            changed << std::make_pair(pending, host);
            continue;
        }
        // The record keeps its typed address and its old status, so the same change can be sent
        // again.
        const QString what = QStringLiteral("failed to change IP from ") + record.oldIpAddress + QStringLiteral(" to ") + desired;
        Log::e(QStringLiteral("SetupHostsBloc._onApplyRequested: ") + what + QLatin1Char('.'), errorText(failure));
        m_deviceManager.promptRepository().addPrompt(Prompt{QStringLiteral("Failed to change IP from ") + record.oldIpAddress +
                                                                QStringLiteral(" to ") + desired + QStringLiteral(". Please try again."),
                                                            PromptType::error});
    }
    if (changed.isEmpty())
        co_return;
    // Into the records as they are now: only the changed hosts become
    // pending, unless a new connection of the host is listed meanwhile.
    SetupHostRecords records = state().records;
    const auto hosts = m_deviceManager.hosts();
    for (const auto &[pending, sentTo] : changed) {
        // Another repository under this serial number means the host is already back, and the
        // pending record would mark it as missing. The repository sent to, or none at all, means
        // the wait goes on.
        const auto listed = hostWithSerial(hosts, pending.serialNumber);
        if (listed && listed != sentTo)
            continue;
        records.put(pending);
    }
    publish(emit, records);
}

QCoro::Task<> SetupHostsBloc::_onPendingExpired(SetupHostsPendingExpired e, EmitterT &emit)
{
    const auto token = m_lifetime.token();
    SetupHostRecords records = state().records;
    bool changed = false;
    for (const auto &serial : e.serialNumbers) {
        const auto *r = records.find(serial);
        // The record may have been removed or edited between the scheduler's call and this
        // handler.
        if (!r || !r->pendingSince) {
            Log::w(QStringLiteral("SetupHostsBloc._onPendingExpired: missing record or pendingSince for serial ") + serial +
                   QLatin1Char('.'));
            continue;
        }
        // Already marked, so there is nothing to publish for it, but discovery is still restarted
        // below.
        if (r->isPendingExpired)
            continue;
        records.put(r->copyWith({.isPendingExpired = true}));
        changed = true;
    }
    // Published before the wait below, so the expiry shows without waiting for discovery.
    if (changed)
        publish(emit, records);
    if (e.serialNumbers.isEmpty())
        co_return;
    endRetryAttempts([&](const QString &serial, const QString &, int) { return e.serialNumbers.contains(serial); });
    // A failure is the device manager's to log (it does, once): caught here
    // so that it ends nothing else.
    try {
        co_await m_deviceManager.restartDiscovery();
    } catch (...) {
    }
    token.check();
}

// Marks the record as reconnecting, starts one connection attempt and sleeps until something ends
// it, then restarts discovery.
QCoro::Task<> SetupHostsBloc::_onRetryRequested(SetupHostsRetryRequested e, EmitterT &emit)
{
    const auto token = m_lifetime.token();
    SetupHostRecords records = state().records;
    const auto *found = records.find(e.serialNumber);
    if (!found) {
        Log::w(QStringLiteral("SetupHostsBloc._onRetryRequested: missing record for serial ") + e.serialNumber + QLatin1Char('.'));
        co_return;
    }
    // Copied out, because the pointer leads into records, which change below, and the values are
    // needed again after the wait.
    const SetupHostRecord record = *found;
    const QString address = _resolveRetryAddress(record, e.ipAddress);
    // After a failed change the field takes what the user types: only an
    // address is tried, not text the device manager would retry for ever.
    if (address != record.oldIpAddress && address == wantedAddress(record) &&
        !checkedIpAddress(address, isOnLoopback(record.oldIpAddress))) {
        Log::w(QStringLiteral("SetupHostsBloc._onRetryRequested: not an address for ") + e.serialNumber + QStringLiteral(": ") + address +
               QLatin1Char('.'));
        m_deviceManager.promptRepository().addPrompt(Prompt{invalidAddressMessage(record.serialNumber, address), PromptType::error});
        co_return;
    }
    // A new pendingSince gives the retry its own full waiting time, and clearing the expired flag
    // lets that wait run out in its turn.
    records.put(record.copyWith(
        {.pendingSince = m_settings.clock(), .isPendingExpired = false, .connectionStatus = SetupHostConnectionStatus::reconnecting}));
    publish(emit, records);

    Log::i(QStringLiteral("SetupHostsBloc._onRetryRequested: adding host for ") + e.serialNumber + QStringLiteral(" at ") + address +
           QLatin1Char(':') + QString::number(e.port) + QLatin1Char('.'));
    // Discovery restarts once the attempt is over, not while it connects.
    morvi::Completer<void> ended;
    // Listed before addHost is called, so that a host list arriving during the call can already
    // end the attempt. The entry, both callbacks and this coroutine hold copies of the one
    // completer, and whichever source completes it first ends the wait.
    m_retryAttempts.append(RetryAttempt{record.serialNumber, address, e.port, ended});
    try {
        m_deviceManager.addHost(
            address, e.port, record.serialNumber, [ended]() mutable { ended.complete(); },
            [ended](std::exception_ptr) mutable { ended.complete(); });
    } catch (...) {
        // Completed before the exception goes on, so that the next endRetryAttempts call removes
        // the entry.
        ended.complete();
        throw;
    }
    // Success, failure and expiry all end the wait alike; how it went is found out below by
    // looking for the host in the list.
    co_await ended;
    token.check();
    // A host that is listed already (the attempt found it connected) joins
    // the list no second time: the card is that host's again now, not
    // "Reconnecting" until its time runs out.
    if (const auto listed = hostWithSerial(m_deviceManager.hosts(), record.serialNumber)) {
        // Read afresh, as the wait may have been long. If the user edited the address meanwhile,
        // the status was cleared, and the test below leaves that record alone.
        SetupHostRecords now = state().records;
        const auto *r = now.find(record.serialNumber);
        if (r && r->connectionStatus == SetupHostConnectionStatus::reconnecting) {
            // A whole new record instead of a copyWith, so the pending time and the wanted address
            // are dropped along with the status.
            now.put(SetupHostRecord{.serialNumber = record.serialNumber,
                                    .oldIpAddress = listed->address(),
                                    .port = listed->port(),
                                    .presence = SetupHostPresence::present});
            publish(emit, now);
        }
    }
    co_await m_deviceManager.restartDiscovery();
    token.check();
}

// Removes the attempts that are over or that the predicate accepts. Callbacks only complete an
// attempt, so its entry stays in the list until the next call here.
void SetupHostsBloc::endRetryAttempts(const std::function<bool(const QString &, const QString &, int)> &answered)
{
    for (auto it = m_retryAttempts.begin(); it != m_retryAttempts.end();) {
        if (it->ended.isCompleted() || answered(it->serialNumber, it->address, it->port)) {
            // Also called for attempts that have ended already, so completing twice must do no
            // harm.
            it->ended.complete();
            it = m_retryAttempts.erase(it);
        } else {
            ++it;
        }
    }
}

// With old address A and wanted address B, a record whose change failed gives B and one in any
// other status gives A. The card's address is used only when neither applies.
QString SetupHostsBloc::_resolveRetryAddress(const SetupHostRecord &record, const QString &cardAddress)
{
    if (record.hasDesiredAddress() && record.connectionStatus == SetupHostConnectionStatus::updateIpFailed)
        return *record.desiredIpAddress;
    if (!record.oldIpAddress.isEmpty())
        return record.oldIpAddress;
    return cardAddress;
}

void SetupHostsBloc::_onModuleRepositoriesUpdated(const SetupHostsModuleRepositoriesUpdated &e, EmitterT &emit)
{
    auto ticks = state().moduleUpdateTickBySerialNumber;
    // The count starts from 0, so the first update gives 1 and the next 2. Each update thus
    // changes the state even when the host list holds the same repositories as before.
    ticks[e.serialNumber] = ticks.value(e.serialNumber, 0) + 1;
    publish(emit, state().records, m_deviceManager.hosts(), ticks);
}
