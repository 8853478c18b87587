#pragma once

#include <QVariant>

// One property change reported by a device: the object whose property
// changed and the decoded value (bool, int, double, text or list, as the
// subscription's context chose).
class DeviceNotification {
public:
    DeviceNotification() = default;
    DeviceNotification(quint32 targetNumber, QVariant value) : targetNumber(targetNumber), value(std::move(value)) {}

    quint32 targetNumber = 0;
    QVariant value;

    friend bool operator==(const DeviceNotification &, const DeviceNotification &) = default;
};
