#pragma once

#include "core/json/json.h"
#include "feature/device/domain/guid.h"
#include "feature/gang/domain/gang_type.h"
#include "feature/gang/domain/ganged_module.h"

#include <QList>
#include <QString>

// A gang as stored and exchanged: its members by place, the shared model,
// the colour id and the type.
struct GangData {
    QList<GangedModule> moduleSerialNumbers;
    GUID guid;
    int gangColorId = 0;
    GangType type = GangType::absolute;

    // A gang of one member propagates nothing.
    bool isActive() const { return moduleSerialNumbers.size() >= 2; }
    // Same four values; the member list is shared.
    GangData copyWith() const { return *this; }

    // Keys in order: "moduleSerialNumbers", "guid", "gangColorId", "type".
    Json toJson() const;
    // Every key required with its exact kind; "type" only as "GangType.<name>".
    // Throws JsonFormatError.
    static GangData fromJson(const Json &map);
    QString toString() const;

    friend bool operator==(const GangData &, const GangData &) = default;
};

namespace GangDataListExtension {
QList<GangData> fullCopy(const QList<GangData> &list);
}
