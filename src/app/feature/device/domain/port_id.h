#pragma once

#include "feature/device/domain/port_mode.h"

// A host port: its index within its mode, and the mode.
class PortId {
public:
    PortId() = default;
    PortId(int index, PortMode mode) : index(index), mode(mode) {}

    int index = 0;
    PortMode mode;

    // {"index": n, "mode": 1 or 2}
    Json toJson() const;
    // "PortId {index: 3, mode: PortMode {value: 1}}"
    QString toString() const;

    friend bool operator==(const PortId &, const PortId &) = default;
};
