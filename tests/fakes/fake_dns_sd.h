/*
 * Stands in for network discovery: tests push service lists through publish(), and starts and
 * stops are merely counted.
 */
#pragma once

#include "async/broadcast.h"
#include "core/platform/platform_services.h"

#include <QCoroTask>

#include <stdexcept>
#include <vector>

// The discovery feed: a DNS-SD service whose list the test sets.
class FakeDnsSd : public DnsSdService {
public:
    // When set, startDiscovery() still counts the call and then throws, which the caller sees when
    // it awaits the task.
    bool failStart = false;
    int starts = 0;
    int stops = 0;
    QCoro::Task<> startDiscovery(QString) override
    {
        ++starts;
        if (failStart)
            throw std::runtime_error("avahi: Daemon not running");
        co_return;
    }
    QCoro::Task<> stopDiscovery() override
    {
        ++stops;
        co_return;
    }
    morvi::Broadcast<std::vector<DnsSdServiceInfo>> &services() override { return m_services; }
    void publish(std::vector<DnsSdServiceInfo> list) { m_services.add(std::move(list)); }

private:
    morvi::Broadcast<std::vector<DnsSdServiceInfo>> m_services;
};

// Builds an entry with the service type already filled in, so a test gives just name, port and
// addresses.
inline DnsSdServiceInfo service(QString name, int port, QStringList addresses)
{
    DnsSdServiceInfo s;
    s.name = std::move(name);
    s.type = QStringLiteral("_ocaws._tcp");
    s.port = port;
    s.addresses = std::move(addresses);
    return s;
}
