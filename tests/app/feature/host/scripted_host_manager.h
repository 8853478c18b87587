#pragma once

#include "feature/device_manager/device_manager.h"
#include "scripted_host.h"
#include "support/run_task.h"

#include <QHash>

#include <chrono>
#include <memory>

// A device manager whose hosts are ScriptedHosts, made when the test
// connects an address; the serial number is set per "address:port".
class ScriptedHostManager {
public:
    ScriptedHostManager()
    {
        DeviceManager::_hostInitList().clear();
        manager = std::make_unique<DeviceManager>([this](const HostRepositoryArgs &args) -> HostRepositoryPtr {
            const QString key = args.address + QLatin1Char(':') + QString::number(args.port);
            auto host = std::make_shared<ScriptedHost>(args.address, args.port, serials.value(key, QStringLiteral("SN-") + key));
            if (prepare)
                prepare(*host);
            made << host;
            m_args.insert(host.get(), args);
            return host;
        });
    }
    ~ScriptedHostManager()
    {
        manager.reset();
        DeviceManager::_hostInitList().clear();
    }

    // Connects a host and waits until it is in the list.
    std::shared_ptr<ScriptedHost> connect(const QString &address, int port = 65000)
    {
        manager->addHost(address, port);
        std::shared_ptr<ScriptedHost> host;
        testing_support::waitUntil(
            [&] {
                for (const auto &h : manager->hosts())
                    if (h->address() == address && h->port() == port)
                        host = std::static_pointer_cast<ScriptedHost>(h);
                return host != nullptr;
            },
            std::chrono::seconds(5));
        return host;
    }
    // The host closes, as after an IP change: the manager drops it.
    void drop(const std::shared_ptr<ScriptedHost> &host, bool forIpChange = false)
    {
        const auto args = m_args.value(host.get());
        if (args.removeHost)
            args.removeHost(host->address(), forIpChange);
    }

    QHash<QString, QString> serials;
    std::function<void(ScriptedHost &)> prepare;
    QList<std::shared_ptr<ScriptedHost>> made;
    std::unique_ptr<DeviceManager> manager;

private:
    QHash<const ScriptedHost *, HostRepositoryArgs> m_args;
};
