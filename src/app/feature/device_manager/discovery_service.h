#pragma once

#include "async/broadcast.h"
#include "async/detached.h"

#include <QCoroTask>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class DnsSdService;
struct DnsSdServiceInfo;

// Finds hosts on the network and reports each service found.
class DiscoveryService {
public:
    // address (IPv6 in brackets), port, service name ("" when none)
    using OnDiscover = std::function<void(const QString &address, int port, const QString &name)>;

    virtual ~DiscoveryService() = default;
    // Throws when browsing cannot start.
    virtual QCoro::Task<void> initialize() = 0;
    virtual QCoro::Task<void> dispose() = 0;
};

using DiscoveryServiceFactory = std::function<std::unique_ptr<DiscoveryService>(DiscoveryService::OnDiscover onDiscover)>;

// DNS-SD browse for "_ocaws._tcp" through the platform's DNS-SD service.
class DiscoveryServiceNsd : public DiscoveryService {
public:
    static constexpr const char *serviceType = "_ocaws._tcp";

    // Without a service, the registry's one is used when initialising.
    explicit DiscoveryServiceNsd(OnDiscover onDiscover, DnsSdService *dnsSd = nullptr);
    ~DiscoveryServiceNsd() override;

    QCoro::Task<void> initialize() override;
    QCoro::Task<void> dispose() override;

    // Every change presents the whole list again. Services are reported in
    // order, a few milliseconds' worth per event-loop turn.
    void serviceListener(const std::vector<DnsSdServiceInfo> &services);

    static DiscoveryServiceFactory factory(DnsSdService *dnsSd = nullptr);

private:
    struct Found {
        QString address;
        int port;
        QString name;
    };
    void reportBacklog();

    std::deque<Found> m_backlog;
    OnDiscover m_onDiscover;
    DnsSdService *m_dnsSd;
    DnsSdService *_serviceDiscovery = nullptr;  // set by initialize
    morvi::Subscription m_subscription;
    morvi::Lifetime m_lifetime;
};
