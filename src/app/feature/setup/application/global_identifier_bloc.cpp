/*
 * Watches the identify flag of the listed hosts and keeps m_allOn true only while the list is not
 * empty and all its flags are on. When the list changes, the subscriptions are rebuilt, and the
 * flag computed for the old list decides whether the hosts of the new one are switched on.
 */
#include "feature/setup/application/global_identifier_bloc.h"

#include <memory>

GlobalIdentifierBloc::GlobalIdentifierBloc(DeviceManager &deviceManager)
{
    _setHosts(deviceManager.hosts());
    m_hostsSub = deviceManager.hostRepositoriesStream().listen([this](const QList<HostRepositoryPtr> &hosts) { _setHosts(hosts); });
}

GlobalIdentifierBloc::~GlobalIdentifierBloc()
{
    close();
}

void GlobalIdentifierBloc::close()
{
    m_hostsSub.cancel();
    _cancelHostSubscriptions();
    m_hosts.clear();
}

void GlobalIdentifierBloc::_cancelHostSubscriptions()
{
    m_hostSubs.clear();
}

void GlobalIdentifierBloc::_setHosts(const QList<HostRepositoryPtr> &hosts)
{
    _cancelHostSubscriptions();
    m_hosts = hosts;
    if (m_hosts.isEmpty())
        m_allOn = false;
    for (const auto &host : m_hosts) {
        if (!host)
            continue;
        // Each subscription has its own last value, empty at first, so the first value counts and
        // repeats are skipped.
        auto last = std::make_shared<std::optional<bool>>();
        m_hostSubs.push_back(host->isIdentifierActiveStream().listen([this, last](bool value) {
            if (*last == value)
                return;
            *last = value;
            _emitStateFromHosts();
        }));
    }
    // The flag as computed for the previous list.
    if (m_allOn)
        for (const auto &host : m_hosts)
            if (host)
                host->setIsIdentifierActive(true);
    _emitStateFromHosts();
}

void GlobalIdentifierBloc::_emitStateFromHosts()
{
    // A null entry counts as off.
    bool all = !m_hosts.isEmpty();
    for (const auto &host : m_hosts)
        all = all && host && host->isIdentifierActive();
    m_allOn = all;
}
