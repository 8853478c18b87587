#pragma once

#include "core/json/json.h"

#include <QString>

// Direction of a host port; the numbers are the AES70 OcaPortMode values and
// conversions go by them.
class PortMode {
public:
    enum Value { input = 1, output = 2 };

    constexpr PortMode(Value value = input) : m_value(value) {}

    constexpr int mode() const { return m_value; }
    constexpr Value value() const { return m_value; }
    // 1 input, 2 output; any other number throws std::invalid_argument.
    static PortMode fromMode(int mode);

    // "PortMode {value: 1}"
    QString toString() const;
    // Written as its number.
    Json toJson() const { return Json(mode()); }

    friend constexpr bool operator==(PortMode, PortMode) = default;

private:
    Value m_value;
};
