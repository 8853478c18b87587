// Helpers shared by the simulator's tests.
#pragma once

#include "sim/sim_client.h"
#include "sim/sim_host.h"

#include <QHostAddress>

#include <memory>

namespace morvi::sim::test {

// A fresh loopback address per call, so tests never share a port.
inline QHostAddress nextAddress()
{
    static int n = 0;
    ++n;
    return QHostAddress(QStringLiteral("127.77.%1.%2").arg(n / 250).arg(n % 250 + 1));
}

inline HostConfig hostConfig(QMap<int, ModuleConfig> modules = defaultModules())
{
    HostConfig c;
    c.address = nextAddress();
    c.port = 65000;
    c.modules = std::move(modules);
    return c;
}

inline std::unique_ptr<SimHost> startHost(HostConfig c)
{
    auto h = std::make_unique<SimHost>(std::move(c));
    if (!h->start())
        return nullptr;
    return h;
}

inline QUrl wsUrl(const QHostAddress &a, quint16 port)
{
    return QUrl(QStringLiteral("ws://%1:%2/v0").arg(a.toString()).arg(port));
}

inline QString readString(const QByteArray &params)
{
    Reader r(params);
    return r.string().value_or(QStringLiteral("<bad>"));
}

}  // namespace morvi::sim::test
