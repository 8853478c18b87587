/*
 * Turns address and port into the WebSocket URL text and hashes the same two members that equality
 * compares.
 */
#include "feature/device/domain/device_url.h"

QString DeviceUrl::url() const
{
    return QStringLiteral("ws://") + address + QLatin1Char(':') + QString::number(port) + QStringLiteral("/v0");
}

size_t qHash(const DeviceUrl &url, size_t seed)
{
    return qHashMulti(seed, url.address, url.port);
}
