/*
 * Value types for a port and its identifier, compared by content. Each pair puts fields and a
 * hand-written comparison in the entity class, and the final class inherits its constructors and
 * defaults its own comparison, which calls the entity's. A port holds its identifier by value, so
 * comparing ports also compares index and mode.
 */
#pragma once

#include "libmorvi/domain/client_models.h"

#include "feature/device/domain/port_mode.h"

#include <QString>

namespace libmorvi {

class DevicePortIdEntity : public DevicePortIdLibmorvi {
public:
    DevicePortIdEntity() = default;
    DevicePortIdEntity(int index, PortMode mode) : index(index), mode(mode) {}

    int index = 0;
    PortMode mode;

    friend bool operator==(const DevicePortIdEntity &a, const DevicePortIdEntity &b) { return a.index == b.index && a.mode == b.mode; }
};

class DevicePortId final : public DevicePortIdEntity {
public:
    using DevicePortIdEntity::DevicePortIdEntity;

    friend bool operator==(const DevicePortId &, const DevicePortId &) = default;
};

class DevicePortEntity : public DevicePortLibmorvi {
public:
    DevicePortEntity() = default;
    DevicePortEntity(DevicePortId id, QString name, quint32 owner) : id(id), name(std::move(name)), owner(owner) {}

    DevicePortId id;
    QString name;
    // Object number of the block that owns the port.
    quint32 owner = 0;

    // A field added to this class must be added here too, since the final class's defaulted
    // comparison sees only what this one compares.
    friend bool operator==(const DevicePortEntity &a, const DevicePortEntity &b)
    {
        return a.id == b.id && a.name == b.name && a.owner == b.owner;
    }
};

class DevicePort final : public DevicePortEntity {
public:
    using DevicePortEntity::DevicePortEntity;

    friend bool operator==(const DevicePort &, const DevicePort &) = default;
};

}  // namespace libmorvi
