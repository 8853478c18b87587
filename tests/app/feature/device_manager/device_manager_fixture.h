/*
 * Provides the shared parts of the device manager tests: a factory of fake hosts that can be
 * steered and counted by address, settings with short delays, and helpers to start a manager and
 * to list its hosts as keys. A test fills in modes and serials, hands factory() to a manager, and
 * then looks at what was made.
 */
#pragma once

#include "core/log/log_capture.h"
#include "core/platform/platform_services.h"
#include "fakes/fake_dns_sd.h"
#include "fakes/fake_host.h"
#include "feature/device_manager/device_manager.h"
#include "support/run_task.h"

#include <QHash>

#include <memory>
#include <vector>

using namespace std::chrono_literals;

// Makes a FakeHost per request, with the mode and serial number set per
// "address:port" (default: connects, serial "SN-address:port").
struct HostFarm {
    QHash<QString, FakeHost::Mode> modes;
    QHash<QString, QString> serials;
    QList<std::shared_ptr<FakeHost>> made;

    HostRepositoryFactory factory()
    {
        // The lambda keeps a plain pointer to the farm, so the farm must outlive the manager that
        // uses it.
        return [this](const HostRepositoryArgs &args) -> HostRepositoryPtr {
            const QString key = args.address + QLatin1Char(':') + QString::number(args.port);
            auto host = std::make_shared<FakeHost>(args, serials.value(key, QStringLiteral("SN-") + key),
                                                   modes.value(key, FakeHost::Mode::succeed));
            // Hosts are kept even after the manager drops them, so count() sees the failed
            // attempts too.
            made << host;
            return host;
        };
    }
    int count(const QString &key) const
    {
        int n = 0;
        for (const auto &h : made)
            n += (h->address() + QLatin1Char(':') + QString::number(h->port())) == key ? 1 : 0;
        return n;
    }
    std::shared_ptr<FakeHost> last(const QString &key) const
    {
        // Searched from the end, because a retried address has several hosts and the newest is
        // wanted; null if there is none.
        for (auto it = made.crbegin(); it != made.crend(); ++it)
            if (((*it)->address() + QLatin1Char(':') + QString::number((*it)->port())) == key)
                return *it;
        return nullptr;
    }
};

inline DeviceManagerSettings fastSettings()
{
    DeviceManagerSettings s;
    s.reconnectInterval = 20ms;
    s.retryDelayFirst = 20ms;
    s.retryDelayMax = 80ms;
    return s;
}

inline QStringList hostKeys(const QList<HostRepositoryPtr> &hosts)
{
    QStringList out;
    for (const auto &h : hosts)
        out << h->address() + QLatin1Char(':') + QString::number(h->port());
    return out;
}

inline bool runInit(DeviceManager &manager)
{
    // The comma drops the result of runTask, so the value is true whenever runTask returns.
    return testing_support::runTask(manager.init(), 5s), true;
}
