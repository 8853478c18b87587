#pragma once

#include "core/enums/control_type.h"
#include "core/json/json.h"

#include <QList>
#include <QString>

// One control of a board as the system uses it.
class RiveControl {
public:
    ControlType controlType = ControlType::knob;
    int minValue = 0;
    int maxValue = 0;
    double fixedValue = 0.0;  // also the delay in ms of a timed-disable control
    QString methodId;
    int objectNumber = 0;
    QString name;
    QList<double> minMaxWidth;
    QList<double> minMaxHeight;
    QList<double> coordinate;
    double value = 0.0;
    double alertPoint = 100.0;
    bool subscribed = false;

    // Throws ModuleModelParseError("Error parsing RiveControl from JSON:
    // <map>", <cause>).
    static RiveControl fromJson(const Json &map, bool isRightPart);
    // `subscribed` is not written.
    Json toJson() const;
    QString toString() const;

    friend bool operator==(const RiveControl &, const RiveControl &) = default;
};
