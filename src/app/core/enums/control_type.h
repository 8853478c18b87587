#pragma once

#include <QString>

#include <array>

// The kinds of faceplate control, in their fixed order.
enum class ControlType {
    meter,
    switchControl,
    knob,
    selectionKnob,
    vuMeter,
    slider,
    stepperSwitch,
    cycleButton,
    fixedValueButton,
    timedDisable,
    panelSwitch,
};

namespace ControlTypes {
// Every value in position order.
const std::array<ControlType, 11> &values();

// The JSON text ("switch" for switchControl, else the value's name).
QString toJson(ControlType type);
// The first value whose JSON text equals `text`; "switchControl" is also
// taken. Throws std::invalid_argument "Unknown enum value: <text>".
ControlType fromJson(const QString &text);
// The value decoder code for reading the control from the device:
// 6 (float32) or 2 (uint8).
int deserializerCode(ControlType type);
// The value's name ("knob").
QString name(ControlType type);
}  // namespace ControlTypes

// "ControlType.knob".
QString toString(ControlType type);
