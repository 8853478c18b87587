#pragma once

#include "core/platform/platform_services.h"

#include <memory>

namespace morvi::dnssd {
class ServiceBrowser;
struct ServiceInfo;
}  // namespace morvi::dnssd

// DNS-SD discovery through the avahi daemon.
class AvahiDnsSdService : public DnsSdService {
public:
    AvahiDnsSdService();
    ~AvahiDnsSdService() override;

    // Throws std::runtime_error when the daemon cannot be reached; a running
    // browse is replaced.
    QCoro::Task<> startDiscovery(QString serviceType) override;
    QCoro::Task<> stopDiscovery() override;
    morvi::Broadcast<std::vector<DnsSdServiceInfo>> &services() override { return m_services; }

    static DnsSdServiceInfo toServiceInfo(const morvi::dnssd::ServiceInfo &service);

private:
    std::unique_ptr<morvi::dnssd::ServiceBrowser> m_browser;
    morvi::Broadcast<std::vector<DnsSdServiceInfo>> m_services;
};
