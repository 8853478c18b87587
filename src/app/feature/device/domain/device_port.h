#pragma once

#include "feature/device/domain/port_id.h"

#include <QList>
#include <QString>

// One input or output port of a host.
class DevicePort {
public:
    static QList<int> allSlots() { return {1, 2, 3, 4, 5, 6}; }

    DevicePort() = default;
    DevicePort(PortId id, QString name, quint32 owner, QList<int> compatibleSlots = allSlots())
        : id(id), name(std::move(name)), owner(owner), compatibleSlots(std::move(compatibleSlots))
    {
    }

    PortId id;
    QString name;
    // Object number of the block that owns the port.
    quint32 owner = 0;
    // Slots whose module channels may be routed to or from this port.
    QList<int> compatibleSlots = allSlots();

    // {"id": {...}, "name": ..., "owner": n, "compatibleSlots": [...]}
    Json toJson() const;

    friend bool operator==(const DevicePort &, const DevicePort &) = default;
};
