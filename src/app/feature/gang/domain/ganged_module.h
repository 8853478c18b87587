#pragma once

#include "core/json/json.h"

#include <QString>

// One member of a gang, by place: the host's device URL and the slot.
struct GangedModule {
    QString hostDeviceUrl;
    int slotNumber = 0;

    // {"hostDeviceUrl": text, "slotNumber": int}
    Json toJson() const;
    // Both keys required, a string and an integer; throws JsonFormatError.
    static GangedModule fromJson(const Json &map);
    QString toString() const;

    friend bool operator==(const GangedModule &, const GangedModule &) = default;
};
