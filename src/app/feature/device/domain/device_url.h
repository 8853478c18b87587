#pragma once

#include <QHashFunctions>
#include <QString>

// Address and port of a host.
class DeviceUrl {
public:
    DeviceUrl() = default;
    DeviceUrl(QString address, int port) : address(std::move(address)), port(port) {}

    QString address;
    int port = 0;

    // The WebSocket URL of the device: "ws://" address ":" port "/v0".
    QString url() const;

    friend bool operator==(const DeviceUrl &, const DeviceUrl &) = default;
};

size_t qHash(const DeviceUrl &url, size_t seed = 0);
