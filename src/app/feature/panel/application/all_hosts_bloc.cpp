/*
 * Republishes the device manager's host list as numbered states. A host-list change becomes an
 * event whose handler renews the per-host module listeners and then publishes; a module-list
 * change at a host publishes the current hosts directly.
 */
#include "feature/panel/application/all_hosts_bloc.h"

#include "core/log/log.h"
#include "feature/host/domain/host_listeners.h"

QString AllHostsState::toString() const
{
    QStringList serials;
    for (const auto &h : hosts)
        serials << (h ? h->serialNumber() : QString());
    return QStringLiteral("AllHostsState(hosts: [%1])").arg(serials.join(QStringLiteral(", ")));
}

AllHostsBloc::AllHostsBloc(DeviceManager &deviceManager)
    : Bloc(AllHostsState{deviceManager.hosts(), 0}, morvi::EventPolicy::concurrent), m_deviceManager(deviceManager)
{
    m_hostsSub = m_deviceManager.hostRepositoriesStream().listen(
        [this](const QList<HostRepositoryPtr> &) { add(AllHostsHostRepositoriesUpdated()); });
    onSync<AllHostsHostRepositoriesUpdated>([this](const AllHostsHostRepositoriesUpdated &, EmitterT &emit) {
        // The list is read when the event is handled, not taken from the stream's value.
        _followHosts(m_deviceManager.hosts());
        publish(emit, m_deviceManager.hosts());
    });
    onSync<AllHostsUpdateHosts>([this](const AllHostsUpdateHosts &e, EmitterT &emit) { publish(emit, e.hosts); });
    m_ownStates = listen([](const AllHostsState &) { Log::console(QStringLiteral("AllHostsBloc state updated")); });
    notifyCreate();
    // Starts following the modules of hosts already present, without waiting for a host-list
    // change.
    add(AllHostsHostRepositoriesUpdated());
}

AllHostsBloc::~AllHostsBloc()
{
    close();
}

void AllHostsBloc::close()
{
    // The listeners add events to this bloc, so they go before the base closes.
    _subCanceller();
    m_hostsSub.cancel();
    m_ownStates.cancel();
    Bloc::close();
}

void AllHostsBloc::_subCanceller()
{
    m_moduleSubs.clear();
}

void AllHostsBloc::_followHosts(const QList<HostRepositoryPtr> &hosts)
{
    followHostList(m_moduleSubs, hosts, [this](const HostRepositoryPtr &host) {
        // The captured host is stored weakly, so following does not keep it alive.
        return ModuleListener{host, host->moduleRepositoriesStream().listen(
                                        [this](const QList<ModuleRepositoryPtr> &) { add(AllHostsUpdateHosts(m_deviceManager.hosts())); })};
    });
}

void AllHostsBloc::publish(EmitterT &emit, QList<HostRepositoryPtr> hosts)
{
    // The first emission has sequence 1, the initial state 0, so an unchanged host list still
    // compares as a new state.
    emit(AllHostsState{std::move(hosts), ++m_emissions});
}
