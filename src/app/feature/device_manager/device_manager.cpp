/*
 * Finds hosts, connects them and keeps the list of connected ones. An address comes from
 * discovery, a caller, the stored list or the reconnect timer, and each route ends in addHost(),
 * which makes a repository and queues its initialisation. The queue then leads to
 * onHostInitialized(), which puts the host into m_hosts, or to onHostInitFailed(), which sets the
 * time of the next retry. Changes of m_hosts go out on a stream; init() must have run for the
 * manager to hear them itself and rebuild the module list. Queue and discovery callbacks carry a
 * lifetime token because they may outlive the manager.
 */
#include "feature/device_manager/device_manager.h"

#include "async/capture.h"
#include "core/helpers/ip_address/ip_address_sort_helper.h"
#include "core/log/log.h"
#include "core/services/hive/hive_service.h"
#include "feature/host/application/repository/host_repository_online.h"
#include "feature/module/domain/module_repository.h"

#include <QMultiHash>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcorotimer.h>

namespace {

QString hostPort(const DeviceUrl &url)
{
    return url.address + QLatin1Char(':') + QString::number(url.port);
}

// Rethrowing is how an exception_ptr reveals its type, and a type derived from E counts as well.
// The pointer must not be null.
template<typename E>
bool holds(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const E &) {
        return true;
    } catch (...) {
        return false;
    }
}

// Gives a queue item a task to await when there is nothing to initialise, so it still goes on to
// onSuccess.
QCoro::Task<void> nothingToDo()
{
    co_return;
}

const QString hostBoxName = QStringLiteral("hostBox");

}  // namespace

// What the queue's three actions share about one connection.
struct PendingHost {
    DeviceUrl url;
    HostRepositoryPtr host;
    QString serialNumber;
    DeviceManager::OnError onError;
    bool skipped = false;  // a host with this URL was already connected
    // Set once the host is in the host list.
    std::shared_ptr<std::weak_ptr<HostRepository>> joined;
};

// A function-local static: all managers in the process share one list, made on first use.
// _onDiscover() adds URL texts to it.
QStringList &DeviceManager::_hostInitList()
{
    static QStringList list;
    return list;
}

DeviceManager::DeviceManager(HostRepositoryFactory hostFactory, DeviceManagerSettings settings, DiscoveryServiceFactory discoveryFactory)
    : m_hostFactory(hostFactory ? std::move(hostFactory) : HostRepositoryOnline::factory()), m_settings(settings),
      m_discoveryFactory(discoveryFactory ? std::move(discoveryFactory) : DiscoveryServiceNsd::factory()), m_queue(settings.queueLimit),
      m_snapshotNotifier(morvi::Broadcast<Snapshot>())
{
    // Made in the body, after all members exist, because its callback takes a token from
    // m_lifetime.
    m_discoveryService = _getDiscoveryService();
}

DeviceManager::~DeviceManager()
{
    // Closed first: callbacks holding a token test it, so work that ends during the shutdown no
    // longer reaches this object.
    m_lifetime.close();
    // Covers the hosts made, not just those in m_hosts, so one that is still connecting is closed
    // too.
    for (const auto &made : m_madeHosts)
        if (const auto host = made.lock())
            morvi::spawn(host->close(), "DeviceManager closing its hosts");
    m_ownHostListener.cancel();
    for (auto &l : m_hostModuleListeners)
        l->close();
    if (m_reconnectTimer)
        m_reconnectTimer->stop();
}

std::unique_ptr<DiscoveryService> DeviceManager::_getDiscoveryService()
{
    auto token = m_lifetime.token();
    return m_discoveryFactory([this, token](const QString &address, int port, const QString &name) {
        if (token.isAlive())
            _onDiscover(address, port, name);
    });
}

QCoro::Task<void> DeviceManager::init()
{
    m_isInitializing = true;
    auto token = m_lifetime.token();
    // Subscribed before discovery starts, so a host found at once is not missed.
    m_ownHostListener = m_hostRepositoriesStream.listen([this](const QList<HostRepositoryPtr> &hosts) {
        _hostRepositoriesUpdated(hosts);
        // One pass over the pending list, not one per listed host.
        if (!_hostInitList().isEmpty()) {
            // A listed host has finished joining, so its URL leaves the pending list and no longer
            // blocks discovery. The pending entries are url() texts and must equal deviceUrl() for
            // this to work.
            QSet<QString> listed;
            listed.reserve(hosts.size());
            for (const auto &host : hosts)
                listed.insert(host->deviceUrl());
            _hostInitList().removeIf([&](const QString &url) { return listed.contains(url); });
        }
    });
    try {
        co_await morvi::guard(token, startDiscovery());
    } catch (const morvi::OwnerClosed &) {
        co_return;
    } catch (...) {
        // Machines without a DNS-SD daemon still reconnect and take hosts typed in.
        Log::e(QStringLiteral("DeviceManager.init() error: ") + errorText(std::current_exception()));
    }
    m_reconnectTimer = std::make_unique<QTimer>();
    m_reconnectTimer->setInterval(m_settings.reconnectInterval);
    QObject::connect(m_reconnectTimer.get(), &QTimer::timeout, m_reconnectTimer.get(), [this] { onReconnectTick(); });
    m_reconnectTimer->start();
    try {
        co_await morvi::guard(token, QCoro::sleepFor(m_settings.firstHostListDelay));
    } catch (const morvi::OwnerClosed &) {
        co_return;
    }
    if (m_pendingDiscoveries == 0 && m_isInitializing)
        m_hostRepositoriesStream.add(m_hosts);
    m_isInitializing = false;
}

// Logs a failure and throws it again so that the caller decides: init() carries on without
// discovery. OwnerClosed passes unlogged, since it means shutdown and not a failed service.
QCoro::Task<void> DeviceManager::startDiscovery()
{
    try {
        if (!m_discoveryService)
            throw std::runtime_error("no discovery service");
        co_await m_discoveryService->initialize();
    } catch (const morvi::OwnerClosed &) {
        throw;
    } catch (...) {
        Log::e(QStringLiteral("DeviceManager.startDiscovery() error: ") + errorText(std::current_exception()));
        throw;
    }
}

QCoro::Task<void> DeviceManager::restartDiscovery()
{
    Log::i(QStringLiteral("DeviceManager.restartDiscovery() called."));
    auto token = m_lifetime.token();
    // The new service takes the member's place before the wait, so m_discoveryService is not left
    // empty meanwhile. The local keeps the old service alive until its dispose() is done.
    std::unique_ptr<DiscoveryService> old = std::move(m_discoveryService);
    m_discoveryService = _getDiscoveryService();
    if (old) {
        const auto disposed = co_await morvi::capture(old->dispose());
        if (!disposed)
            Log::w(QStringLiteral("DeviceManager.restartDiscovery() dispose error: ") + errorText(disposed.error()));
    }
    // The wait may have outlasted the manager, so the token is asked before any member is used
    // again.
    token.check();
    co_await morvi::guard(token, startDiscovery());
}

// Retries known hosts that are neither connected nor connecting. One that failed waits for its
// notBefore; one without a retry entry, such as a host that was connected and then lost, is tried
// on the next tick. Exceptions end here because Qt does not support throwing out of a slot.
void DeviceManager::onReconnectTick()
{
    try {
        const auto now = std::chrono::steady_clock::now();
        for (const auto &url : disconnecteddHosts()) {
            const auto retry = m_retries.constFind(url);
            if (retry != m_retries.constEnd() && now < retry->notBefore)
                continue;
            Log::console(QStringLiteral("Reconnecting to disconnected host: ") + hostPort(url));
            addHost(url.address, url.port);
        }
    } catch (...) {
        Log::e(QStringLiteral("DeviceManager reconnect timer error: ") + errorText(std::current_exception()));
    }
}

void DeviceManager::_onDiscover(const QString &address, int port, const QString &name)
{
    const DeviceUrl url(address, port);
    const QString text = url.url();
    Log::console(QStringLiteral("Discovered device at ") + text);
    // Hosts are told from other services by the last digit of the port: 50010 passes, 50011 is
    // logged and ignored.
    if (!QString::number(port).endsWith(QLatin1Char('0'))) {
        Log::w(QStringLiteral("DeviceManager._onDiscover(L502): Discovered service is not a host: ") + text + QLatin1Char('.'));
        return;
    }
    // Stored before the duplicate check, so a repeated announcement still refreshes the serial
    // number that addHost() falls back on.
    if (!name.isEmpty())
        m_serialByAddress[url] = name;
    if (isConnected(url) || _hostInitList().contains(text)) {
        Log::w(QStringLiteral("DeviceManager._onDiscover(L519): Host already exists or is initializing: ") + text + QLatin1Char('.'));
        return;
    }
    // Entered before addHost(), so an announcement repeated while the host is being set up stops
    // at the check above.
    _hostInitList().append(text);
    ++m_pendingDiscoveries;
    auto token = m_lifetime.token();
    auto done = [this, token, text] {
        if (!token.isAlive())
            return;
        _hostInitList().removeAll(text);
        --m_pendingDiscoveries;
    };
    auto failed = [done, text](std::exception_ptr error) {
        if (holds<HostInstanceDuplicatedException>(error))
            Log::w(errorText(error));
        else
            Log::e(QStringLiteral("Error adding host ") + text + QStringLiteral(": ") + errorText(error));
        done();
    };
    try {
        // A failing host factory throws straight out of addHost(), before anything is queued and
        // without calling onError, so failed() is called from the catch.
        addHost(address, port, name, done, failed);
    } catch (...) {
        failed(std::current_exception());
    }
}

// Makes the repository now and queues its initialisation. Failures in making it are thrown to the
// caller; failures in initialising it go to onError.
void DeviceManager::addHost(const QString &address, int port, std::optional<QString> serialNumber, OnComplete onComplete, OnError onError)
{
    const DeviceUrl url(address, port);
    // A missing serial number is taken from an earlier discovery or connection of this URL, and is
    // empty when there was none.
    const QString serial = serialNumber ? *serialNumber : m_serialByAddress.value(url);
    // Allows one attempt per URL at a time. The entry made below blocks further calls until
    // onHostInitialized() or onHostInitFailed() removes it.
    if (m_connectingHosts.contains(url) || currentlyConnectedHosts().contains(url)) {
        Log::w(QStringLiteral("DeviceManager.addHost: Host is already connecting or connected: ") + hostPort(url) + QLatin1Char('.'));
        if (onComplete)
            onComplete();
        return;
    }
    addUnique(m_connectingHosts, url);

    auto token = m_lifetime.token();
    HostRepositoryArgs args;
    args.address = address;
    args.port = port;
    args.isSerialNumberPresentInTheList = [this, token](const QString &s) { return token.isAlive() && isSerialNumberPresentInTheList(s); };
    // A host that never joined the list has nothing to remove; its port keeps
    // two hosts on one address apart.
    auto joined = std::make_shared<std::weak_ptr<HostRepository>>();
    args.removeHost = [this, token, port, joined](const QString &deviceAddress, bool forIpChange) {
        if (!token.isAlive() || joined->expired())
            return;
        removeHost(deviceAddress, port, forIpChange);
    };
    args.promptManager = &m_promptManager;
    args.riveManager = &m_riveManager;
    args.moduleInitCallback = [](int) {};
    args.connection = m_settings.connection.value_or(ConnectionSettings::current());
    // Links that removeHost() kept when this URL was lost. They are dropped only after a
    // successful connection, so a failed attempt does not lose them.
    args.unlinkedModules = m_unlinkedModules.value(url);
    HostRepositoryPtr host;
    try {
        if (!m_hostFactory)
            throw std::logic_error("DeviceManager without a host factory");
        host = m_hostFactory(args);
        if (!host)
            throw std::runtime_error("the host factory made no host");
        // Dropping the entries of destroyed hosts here keeps the list from growing with every
        // retry.
        std::erase_if(m_madeHosts, [](const std::weak_ptr<HostRepository> &h) { return h.expired(); });
        m_madeHosts.push_back(host);
    } catch (...) {
        // The URL must leave the connecting list, or the check at the top would refuse it from
        // then on.
        m_connectingHosts.removeAll(url);
        throw;
    }
    auto pending = std::make_shared<PendingHost>();
    pending->url = url;
    pending->host = std::move(host);
    pending->serialNumber = serial;
    pending->onError = std::move(onError);
    pending->joined = joined;
    _enqueueHostInitialization(std::move(pending));
}

// The three actions share `pending`, which keeps the host alive until the queue lets go of the
// item. Each tests the token before it touches the manager, since running items can outlast it.
void DeviceManager::_enqueueHostInitialization(std::shared_ptr<PendingHost> pending)
{
    auto token = m_lifetime.token();
    AsyncMedthod item;
    item.run = [this, token, pending]() -> QCoro::Task<void> {
        if (!token.isAlive())
            return nothingToDo();
        // Checked again when the item's turn comes, since another host may have joined under this
        // URL while it waited.
        if (isConnected(pending->url) && !_hostInitList().contains(pending->url.url())) {
            Log::w(QStringLiteral("DeviceManager._enqueueHostInitialization: Host already exists: ") + hostPort(pending->url) +
                   QLatin1Char('.'));
            pending->skipped = true;
            return nothingToDo();
        }
        return morvi::guard(token, pending->host->init());
    };
    item.onSuccess = [this, token, pending] {
        if (token.isAlive())
            onHostInitialized(*pending);
    };
    item.onError = [this, token, pending](std::exception_ptr error) {
        if (token.isAlive() && !holds<morvi::OwnerClosed>(error))
            onHostInitFailed(*pending, error);
    };
    m_queue.add(std::move(item));
}

void DeviceManager::onHostInitialized(PendingHost &pending)
{
    // Thrown from onSuccess, this makes the queue call onError, so a skipped item ends in
    // onHostInitFailed() and leaves the connecting list there.
    if (pending.skipped)
        throw std::runtime_error(("Host already exists: " + hostPort(pending.url)).toStdString());
    const auto &url = pending.url;
    const QString serial = pending.host->serialNumber();
    m_unlinkedModules.remove(url);

    const auto before = m_unconnectableHosts.size();
    // Either match clears an entry, so a host that failed at one address and came back at another
    // with the same serial number leaves the list too.
    m_unconnectableHosts.removeIf([&](const HostIdentity &id) { return id.matches(url.address, serial); });
    if (m_unconnectableHosts.size() != before)
        m_unconnectableHostsStream.add(m_unconnectableHosts);

    // onReconnectTick() works from the known hosts, so a host that connected once is tried again
    // after it is lost.
    addUnique(m_knownHosts, url);
    m_connectingHosts.removeAll(url);
    // Ends the episode: the failure count, the waiting time and the told flag start afresh with
    // the next failure.
    m_retries.remove(url);
    completeHostInitialization();

    // Inserted in order: sorting the whole list on every arrival parsed every
    // address again, n log n times per host.
    const auto at = std::upper_bound(m_hosts.begin(), m_hosts.end(), pending.host,
                                     [](const HostRepositoryPtr &x, const HostRepositoryPtr &y) {
                                         // Address first, then port, so two hosts on one address
                                         // stand as 50010 before 50020. The search relies on
                                         // m_hosts being sorted by this same rule.
                                         const int c = IpAddressSortHelper::compare(x->address(), y->address());
                                         return c != 0 ? c < 0 : x->port() < y->port();
                                     });
    m_hosts.insert(at, pending.host);
    *pending.joined = pending.host;
    m_serialByAddress[url] = serial;
    // Published only when the host is in the list and marked as joined, because a listener may ask
    // for its removal at once.
    _processHostRepositories();
    m_promptManager.addPrompt(Prompt{QStringLiteral("Successfully connected to ") + url.url() + QLatin1Char('.'), PromptType::success});
}

void DeviceManager::onHostInitFailed(PendingHost &pending, std::exception_ptr error)
{
    const auto &url = pending.url;
    Log::e(QStringLiteral("DeviceManager._enqueueHostInitialization failed for ") + hostPort(url) + QStringLiteral(" (serial: ") +
           pending.serialNumber + QStringLiteral("). Error: ") + errorText(error));
    // A host that is in the list under this URL is reachable, whatever this
    // second attempt says; and a serial number that a connected host carries
    // stays off the unconnectable list.
    const bool alreadyConnected = isConnected(url);
    if (!alreadyConnected) {
        // An empty serial number never matches in HostIdentity, so the entry then stands for the
        // address alone.
        const QString identitySerial = isSerialNumberPresentInTheList(pending.serialNumber) ? QString() : pending.serialNumber;
        _addUnconnectableHost(url.address, identitySerial);
        auto &retry = m_retries[url];
        ++retry.failures;
        // The delay follows from the count including this failure; onReconnectTick() leaves the
        // URL alone until then.
        retry.notBefore = std::chrono::steady_clock::now() + m_settings.retryDelay(retry.failures);
        // A device that answered and then failed is told once per episode (until
        // it connects); an address nobody answers on is not (ranges are scanned).
        retry.lastTold = false;
        if (pending.host->reachedDevice() && !retry.told) {
            // told lasts as long as the retry entry, while lastTold speaks of the latest attempt
            // only. If a device answers and fails twice, the first failure sets both; after the
            // second, told is still true and lastTold is false.
            retry.told = true;
            retry.lastTold = true;
            const QString message = QStringLiteral("Unable to connect to ") + url.url() + QStringLiteral(": ") + errorText(error);
            Log::e(QStringLiteral("DeviceManager.onHostInitFailed: ") + message);
            m_promptManager.addPrompt(Prompt{message, PromptType::error});
        }
    }
    // A name that does not resolve is as often a slip of typing as a host
    // away: it is told once, by whoever asked for it, and not tried every
    // two seconds for the rest of the run. Like a host that timed out, it
    // stays known if it connected before.
    const bool unresolved = transportFailureKind(error) == TransportFailureKind::unresolved;
    // After any other error the URL counts as known, and the reconnect timer goes on trying it.
    if (!holds<TimeoutException>(error) && !unresolved)
        addUnique(m_knownHosts, url);
    m_connectingHosts.removeAll(url);
    completeHostInitialization();
    // Its connection may be open already (a failure after connecting).
    if (!pending.skipped)
        morvi::spawn(closeQuietly(pending.host), "DeviceManager closing a host that failed");
    // Called last, when the lists and the retry entry are settled, so the handler can ask
    // lastFailureWasTold() or call addHost() for the same URL.
    if (pending.onError)
        pending.onError(error);
}

// Takes the host by value: the coroutine's own copy keeps it alive until close() is done.
QCoro::Task<void> DeviceManager::closeQuietly(HostRepositoryPtr host)
{
    const auto closed = co_await morvi::capture(host->close());
    if (!closed)
        Log::w(QStringLiteral("DeviceManager: closing a host that failed its initialisation: ") + errorText(closed.error()));
}

void DeviceManager::_addUnconnectableHost(const QString &address, const QString &serialNumber)
{
    // One shared value is enough to count as known, so a repeated failure at the same address adds
    // no second entry. The list is published either way.
    const bool known = std::any_of(m_unconnectableHosts.cbegin(), m_unconnectableHosts.cend(),
                                   [&](const HostIdentity &id) { return id.matches(address, serialNumber); });
    if (!known)
        m_unconnectableHosts.append(HostIdentity(address, serialNumber));
    m_unconnectableHostsStream.add(m_unconnectableHosts);
}

namespace {

// Keeps the first of each URL, in order, in one pass.
void removeDuplicates(QList<DeviceUrl> &list)
{
    QSet<DeviceUrl> seen;
    seen.reserve(list.size());
    list.removeIf([&](const DeviceUrl &u) {
        if (seen.contains(u))
            return true;
        seen.insert(u);
        return false;
    });
}

}  // namespace

void DeviceManager::completeHostInitialization()
{
    // Both lists stay free of duplicates.
    removeDuplicates(m_knownHosts);
    removeDuplicates(m_connectingHosts);
}

// Renumbers the hosts and publishes the list. With A at 0 and B at 1, a host inserted between them
// gets 1, B is told 2 and A hears nothing.
void DeviceManager::_processHostRepositories()
{
    // m_hosts is kept in address order where hosts join; only hosts whose
    // place moved hear of it.
    for (int i = 0; i < m_hosts.size(); ++i)
        if (m_hosts[i]->index() != i)
            m_hosts[i]->setIndex(i);
    m_hostRepositoriesStream.add(m_hosts);
}

void DeviceManager::_hostRepositoriesUpdated(const QList<HostRepositoryPtr> &hosts)
{
    // A listener belongs to one host object: the same serial number coming
    // back as a new repository gets a new listener.
    // Looked up by serial number: a scan of all hosts per listener made every
    // arrival cost the square of the list.
    QMultiHash<QString, const HostRepository *> bySerial;
    bySerial.reserve(hosts.size());
    for (const auto &h : hosts)
        bySerial.insert(h->serialNumber(), h.get());
    std::erase_if(m_hostModuleListeners, [&](const std::unique_ptr<HostModuleListener> &l) {
        // The stored host pointer is only compared, never followed, since the host behind it may
        // already be gone.
        const bool present = bySerial.contains(l->serialNumber, m_listenedHosts.value(l.get()));
        if (!present) {
            l->close();
            m_listenedHosts.remove(l.get());
        }
        return !present;
    });
    auto token = m_lifetime.token();
    // Built after the erase, so a serial number whose listener was just closed counts as free. If
    // two hosts carry the same number, only the first in the list gets a listener.
    QSet<QString> listened;
    listened.reserve(static_cast<qsizetype>(m_hostModuleListeners.size()));
    for (const auto &l : m_hostModuleListeners)
        listened.insert(l->serialNumber);
    for (const auto &host : hosts) {
        const QString serial = host->serialNumber();
        if (listened.contains(serial))
            continue;
        listened.insert(serial);
        auto sub = host->moduleRepositoriesStream().listen([this, token](const QList<ModuleRepositoryPtr> &) {
            if (token.isAlive())
                _hostModulesUpdated();
        });
        auto listener = std::make_unique<HostModuleListener>(serial, std::move(sub));
        m_listenedHosts.insert(listener.get(), host.get());
        m_hostModuleListeners.push_back(std::move(listener));
    }
    // Called directly as well, since a host that joins or leaves changes the module list without
    // any module stream firing.
    _hostModulesUpdated();
}

void DeviceManager::_hostModulesUpdated()
{
    // Set before moduleSerialNumbers() is called below, which reads this member.
    m_moduleRepositories = HostRepositoryExtension::moduleRepositories(m_hosts);
    m_moduleRepositoriesStream.add(m_moduleRepositories);
    m_moduleSerialNumbersStream.add(moduleSerialNumbers());
}

// Takes the host off the list. Normally its URL stays known, so the reconnect timer brings it
// back; with forIpChange the URL and its retry entry are dropped and discovery starts afresh.
void DeviceManager::removeHost(const QString &deviceAddress, int port, bool forIpChange)
{
    const DeviceUrl url(deviceAddress, port);
    const auto it = std::find_if(m_hosts.begin(), m_hosts.end(), [&](const HostRepositoryPtr &h) { return h->url() == url; });
    if (it == m_hosts.end()) {
        Log::w(QStringLiteral("DeviceManager.removeHost: host not found for address ") + deviceAddress + QLatin1Char('.'));
    } else {
        // The user's links are not the device's: kept for the host's return.
        QList<UnlinkedModule> unlinked;
        for (const auto &m : (*it)->moduleRepositories())
            if (m->isLive() && ModuleRepositoryExtension::isUnlinked(*m) && !ModuleRepositoryExtension::isSecondSlot(*m))
                unlinked << UnlinkedModule{m->slotNumber(), m->serialNumber(), m->modelGuid(), m->portNames()};
        // Handed to the next repository made for this URL, through args.unlinkedModules in
        // addHost().
        if (!unlinked.isEmpty() && !forIpChange)
            m_unlinkedModules.insert(url, unlinked);
        // Done after the links are read: it drops this list's hold on the host and makes `it`
        // invalid.
        m_hosts.erase(it);
        _processHostRepositories();
    }
    if (forIpChange) {
        if (!m_knownHosts.removeOne(url))
            Log::w(QStringLiteral("DeviceManager.removeHost: host not found for address ") + deviceAddress +
                   QStringLiteral(". Removing from unconnectable hosts. ") + deviceAddress + QStringLiteral(" (for IP change)."));
        m_retries.remove(url);
        morvi::spawn(restartDiscovery(), "DeviceManager.restartDiscovery");
    }
}

bool DeviceManager::lastFailureWasTold(const QString &address, int port) const
{
    const auto retry = m_retries.constFind(DeviceUrl(address, port));
    return retry != m_retries.constEnd() && retry->lastTold;
}

bool DeviceManager::isSerialNumberPresentInTheList(const QString &serialNumber) const
{
    return std::any_of(m_hosts.cbegin(), m_hosts.cend(), [&](const HostRepositoryPtr &h) { return h->serialNumber() == serialNumber; });
}

void DeviceManager::updateCreatorPaths(const QList<Path> &paths)
{
    m_creatorPathStream.add(paths);
}

QList<DeviceUrl> DeviceManager::currentlyConnectedHosts() const
{
    QList<DeviceUrl> out;
    for (const auto &h : m_hosts)
        out << DeviceUrl(h->address(), h->port());
    return out;
}

// Known hosts less the connected and the connecting ones, in the order of m_knownHosts: with A, B
// and C known, A connected and B connecting, only C is returned.
QList<DeviceUrl> DeviceManager::disconnecteddHosts() const
{
    // Looked up in sets: the reconnect timer asks every two seconds, and a
    // scan of the lists per known host took tens of milliseconds at 1,000.
    QSet<DeviceUrl> busy;
    busy.reserve(m_hosts.size() + m_connectingHosts.size());
    for (const auto &h : m_hosts)
        busy.insert(DeviceUrl(h->address(), h->port()));
    for (const auto &u : m_connectingHosts)
        busy.insert(u);
    QList<DeviceUrl> out;
    for (const auto &u : m_knownHosts)
        if (!busy.contains(u))
            out << u;
    return out;
}

QStringList DeviceManager::moduleSerialNumbers() const
{
    QStringList out;
    for (const auto &m : m_moduleRepositories) {
        // An unlinked second slot gets its slot number appended: serial number A7 in slot 4 gives
        // "A7-4", which tells it apart from another module listed as "A7".
        if (ModuleRepositoryExtension::isSecondSlot(*m) && ModuleRepositoryExtension::isUnlinked(*m))
            out << m->serialNumber() + QLatin1Char('-') + QString::number(m->slotNumber());
        else
            out << m->serialNumber();
    }
    return out;
}

bool DeviceManager::isConnected(const DeviceUrl &url) const
{
    return std::any_of(m_hosts.cbegin(), m_hosts.cend(), [&](const HostRepositoryPtr &h) { return h->url() == url; });
}

void DeviceManager::addUnique(QList<DeviceUrl> &list, const DeviceUrl &url)
{
    if (!list.contains(url))
        list.append(url);
}

// Replaces the box's content with the URLs of the hosts connected now, in the form that reInit()
// parses. A failure is logged and not passed on.
void DeviceManager::storeState()
{
    try {
        auto box = HiveService::instance().openBox(hostBoxName);
        box->clear();
        for (const auto &h : m_hosts)
            box->add(morvi::box::Value(h->deviceUrl()));
        box->flush();
    } catch (...) {
        Log::e(QStringLiteral("DeviceManager.storeState error: ") + errorText(std::current_exception()));
    }
}

void DeviceManager::reInit()
{
    try {
        auto box = HiveService::instance().openBox(hostBoxName);
        const auto connected = HostRepositoryExtension::deviceUrls(m_hosts);
        for (const auto &value : box->values()) {
            const QString text = value.toText();
            if (connected.contains(text))
                continue;
            const QUrl url(text);
            QString address = url.host();
            // QUrl gives an IPv6 host without its brackets; hosts carry them.
            if (address.contains(QLatin1Char(':')))
                address = QLatin1Char('[') + address + QLatin1Char(']');
            // port() gives -1 when the text names no port, which the range test below catches.
            const int port = url.port();
            if (address.isEmpty() || port < 1 || port > 65535) {
                Log::w(QStringLiteral("DeviceManager.reInit: stored host is not a device URL: ") + text);
                continue;
            }
            addHost(address, port);
        }
        // Emptied after the pass, so the stored hosts are offered once. If addHost() throws, this
        // is skipped and the box keeps its entries.
        box->clear();
        box->flush();
    } catch (...) {
        Log::e(QStringLiteral("DeviceManager.reInit error: ") + errorText(std::current_exception()));
    }
}
