#pragma once

#include <QString>

#include <array>
#include <stdexcept>

namespace libmorvi {

// A control's type as the description check reads it. Unlike the app-wide
// ControlType it has no panelSwitch, and the type text of switchControl is
// "switch" only.
class ControlType {
public:
    enum Value {
        meter,
        switchControl,
        knob,
        selectionKnob,
        vuMeter,
        slider,
        cycleButton,
        stepperSwitch,
        fixedValueButton,
        timedDisable,
    };
    static constexpr int kCount = 10;

    constexpr ControlType(Value value = meter) : m_value(value) {}

    constexpr Value value() const { return m_value; }
    // The type text as written in a module description ("switch", "knob", ...).
    QString type() const;
    // "ControlType.switchControl"
    QString toString() const;

    static std::array<ControlType, kCount> values();
    // The first value whose type text equals `text`; otherwise throws
    // std::invalid_argument "Unknown enum value: " + text.
    static ControlType fromJson(const QString &text);

    friend constexpr bool operator==(ControlType, ControlType) = default;

private:
    Value m_value;
};

}  // namespace libmorvi
