#pragma once

#include "feature/device_manager/device_manager.h"

#include <vector>

// While every host has identify on, a host that joins gets it on too. Lives
// as long as the setup tab's bar action; publishes no state of its own.
class GlobalIdentifierBloc {
public:
    explicit GlobalIdentifierBloc(DeviceManager &deviceManager);
    ~GlobalIdentifierBloc();
    GlobalIdentifierBloc(const GlobalIdentifierBloc &) = delete;
    GlobalIdentifierBloc &operator=(const GlobalIdentifierBloc &) = delete;

    bool allOn() const { return m_allOn; }
    void close();

private:
    void _setHosts(const QList<HostRepositoryPtr> &hosts);
    void _cancelHostSubscriptions();
    void _emitStateFromHosts();

    QList<HostRepositoryPtr> m_hosts;
    std::vector<morvi::Subscription> m_hostSubs;
    morvi::Subscription m_hostsSub;
    bool m_allOn = false;
};
