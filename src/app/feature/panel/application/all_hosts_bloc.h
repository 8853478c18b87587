#pragma once

#include "feature/device_manager/device_manager.h"
#include "state/bloc.h"

#include <vector>

// The device manager's host list (its own list, not a copy), published again
// on every host-list change and every module-list change of any host. Not
// compared by content: each state has its own sequence number.
class AllHostsState {
public:
    QList<HostRepositoryPtr> hosts;
    quint64 sequence = 0;

    friend bool operator==(const AllHostsState &, const AllHostsState &) = default;
    QString toString() const;
};

class AllHostsEvent {
public:
    virtual ~AllHostsEvent() = default;
};

class AllHostsHostRepositoriesUpdated : public AllHostsEvent {};

class AllHostsUpdateHosts : public AllHostsEvent {
public:
    explicit AllHostsUpdateHosts(QList<HostRepositoryPtr> hosts) : hosts(std::move(hosts)) {}
    QList<HostRepositoryPtr> hosts;
};

// Concurrent: handlers start as their events arrive.
class AllHostsBloc : public morvi::Bloc<AllHostsEvent, AllHostsState> {
public:
    explicit AllHostsBloc(DeviceManager &deviceManager);
    ~AllHostsBloc() override;

    void close() override;

private:
    void _subCanceller();
    void _followHosts(const QList<HostRepositoryPtr> &hosts);
    void publish(EmitterT &emit, QList<HostRepositoryPtr> hosts);

    DeviceManager &m_deviceManager;
    morvi::Subscription m_hostsSub;
    morvi::Subscription m_ownStates;
    struct ModuleListener {
        std::weak_ptr<HostRepository> host;  // an address alone could be a new host's
        morvi::Subscription sub;
    };
    std::vector<ModuleListener> m_moduleSubs;
    quint64 m_emissions = 0;
};
