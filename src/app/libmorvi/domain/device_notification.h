#pragma once

#include <QString>
#include <QVariant>

namespace libmorvi {

class DeviceNotificationEntity {
public:
    DeviceNotificationEntity() = default;
    DeviceNotificationEntity(quint32 targetNumber, QVariant value) : targetNumber(targetNumber), value(std::move(value)) {}
    virtual ~DeviceNotificationEntity() = default;

    quint32 targetNumber = 0;
    QVariant value;
    // The changed property (level, index); 0.0 when not known.
    int propertyDefLevel = 0;
    int propertyIndex = 0;

    // The property takes no part: what changed is compared, not where it was read.
    friend bool operator==(const DeviceNotificationEntity &a, const DeviceNotificationEntity &b)
    {
        return a.targetNumber == b.targetNumber && a.value == b.value;
    }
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
