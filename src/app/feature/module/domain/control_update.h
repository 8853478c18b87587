#pragma once

#include "core/json/json.h"

#include <QString>

// A control change published by a module repository.
class ControlUpdate {
public:
    QString name;
    int riveDatumIndex = 0;
    double oldValue = 0.0;
    double newValue = 0.0;

    Json toJson() const;
    QString toString() const;

    friend bool operator==(const ControlUpdate &, const ControlUpdate &) = default;
};
