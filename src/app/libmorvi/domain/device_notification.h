#pragma once

#include <QString>
#include <QVariant>

namespace libmorvi {

class DeviceNotificationEntity {
public:
    DeviceNotificationEntity() = default;
    DeviceNotificationEntity(quint32 targetNumber, QVariant value)
        : targetNumber(targetNumber), value(std::move(value))
    {
    }
    virtual ~DeviceNotificationEntity() = default;

    quint32 targetNumber = 0;
    QVariant value;

    friend bool operator==(const DeviceNotificationEntity &, const DeviceNotificationEntity &) = default;
};

// One property change as the data repositories decode it.
class DeviceNotification final : public DeviceNotificationEntity {
public:
    using DeviceNotificationEntity::DeviceNotificationEntity;

    // "DeviceNotification(targetNumber: 4097, data: 2.5)"
    QString toString() const;

    friend bool operator==(const DeviceNotification &, const DeviceNotification &) = default;
};

}  // namespace libmorvi
