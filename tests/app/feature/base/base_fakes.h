#pragma once

#include "core/platform/platform_services.h"

#include <QMap>

#include <optional>

// The machine's network as the test sets it.
class FakeConnectivity : public ConnectivityService {
public:
    QStringList current{QStringLiteral("wifi")};
    int checks = 0;
    int failingChecks = 0;  // the next ones throw
    QCoro::Task<QStringList> checkConnectivity() override
    {
        ++checks;
        // The call is counted before it can fail, so checks includes the failed ones.
        if (failingChecks > 0) {
            --failingChecks;
            throw std::runtime_error("connectivity check failed");
        }
        co_return current;
    }
    morvi::Broadcast<QStringList> &onConnectivityChanged() override { return m_changes; }
    // Announces kinds without touching current, so a later check still answers with the old value
    // unless the test sets that too.
    void change(QStringList kinds) { m_changes.add(std::move(kinds)); }

private:
    morvi::Broadcast<QStringList> m_changes;
};

class FakeNetworkInfo : public NetworkInfoService {
public:
    std::optional<QString> wifiIp;
    QCoro::Task<std::optional<QString>> wifiIpAddress() override { co_return wifiIp; }
};
