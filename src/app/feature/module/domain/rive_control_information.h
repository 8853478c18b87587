#pragma once

#include "core/enums/control_type.h"
#include "core/json/json.h"

#include <QString>

#include <optional>

// One entry of a board's "assets" list in the module description.
class RiveControlInformation {
public:
    ControlType type = ControlType::knob;
    QString name;
    QString methodId;
    int objectNumber = -1;  // the left or the right number of the entry
    std::optional<int> minValue;
    std::optional<int> maxValue;
    std::optional<double> fixedValue;
    std::optional<double> controlWidth;
    std::optional<double> controlHeight;
    std::optional<double> coordinateX;
    std::optional<double> coordinateY;
    std::optional<double> alertPoint;

    // Throws ModuleModelParseError("Error parsing RiveControlInformation from
    // JSON: <map>", <cause>).
    static RiveControlInformation fromJson(const Json &map, bool isRightPart);
    Json toJson() const;
    QString toString() const;

    friend bool operator==(const RiveControlInformation &, const RiveControlInformation &) = default;
};
