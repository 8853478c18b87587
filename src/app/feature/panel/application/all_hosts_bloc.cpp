#include "feature/panel/application/all_hosts_bloc.h"

#include "core/log/log.h"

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
        _followHosts(m_deviceManager.hosts());
        publish(emit, m_deviceManager.hosts());
    });
    onSync<AllHostsUpdateHosts>([this](const AllHostsUpdateHosts &e, EmitterT &emit) { publish(emit, e.hosts); });
    m_ownStates = listen([](const AllHostsState &) { Log::console(QStringLiteral("AllHostsBloc state updated")); });
    notifyCreate();
    add(AllHostsHostRepositoriesUpdated());
}

AllHostsBloc::~AllHostsBloc()
{
    close();
}

void AllHostsBloc::close()
{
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
    // A host keeps its listener while it stays in the list: listening to
    // every host again on each change cost the square of the list as hosts
    // joined.
    QHash<const HostRepository *, std::size_t> kept;
    kept.reserve(static_cast<qsizetype>(m_moduleSubs.size()));
    for (std::size_t i = 0; i < m_moduleSubs.size(); ++i)
        if (const auto h = m_moduleSubs[i].host.lock())
            kept.insert(h.get(), i);
    std::vector<ModuleListener> next;
    next.reserve(static_cast<std::size_t>(hosts.size()));
    for (const auto &host : hosts) {
        if (!host)
            continue;
        const auto at = kept.constFind(host.get());
        if (at != kept.constEnd() && m_moduleSubs[*at].host.lock() == host) {
            next.push_back(std::move(m_moduleSubs[*at]));
            m_moduleSubs[*at].host.reset();
            continue;
        }
        next.push_back(ModuleListener{host, host->moduleRepositoriesStream().listen([this](const QList<ModuleRepositoryPtr> &) {
                                          add(AllHostsUpdateHosts(m_deviceManager.hosts()));
                                      })});
    }
    m_moduleSubs = std::move(next);
}

void AllHostsBloc::publish(EmitterT &emit, QList<HostRepositoryPtr> hosts)
{
    emit(AllHostsState{std::move(hosts), ++m_emissions});
}
