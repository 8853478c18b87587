#pragma once

#include "core/json/json.h"

#include <QString>

// One stored animation-input value.
class PresetRive {
public:
    QString name;
    double value = 0.0;
    int riveDatumIndex = 0;  // the board's position in the module's board list

    Json toJson() const;
    // "value" may be any JSON value whose text form is a number.
    static PresetRive fromJson(const Json &map);
    QString toString() const;

    friend bool operator==(const PresetRive &, const PresetRive &) = default;
};
