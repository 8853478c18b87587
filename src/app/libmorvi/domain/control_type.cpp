/*
 * Converts control types to text and back through one table. type() and toString() read a row
 * directly, while fromJson() compares the text with each type() in turn, case-sensitively.
 */
#include "libmorvi/domain/control_type.h"

namespace libmorvi {

namespace {

struct Names {
    const char *name;
    const char *type;
};

// Rows must follow the order of ControlType::Value, which is the index: switchControl is 1, so row
// 1 gives "switch" as its type.
constexpr Names kNames[ControlType::kCount] = {
    {"meter", "meter"},
    {"switchControl", "switch"},
    {"knob", "knob"},
    {"selectionKnob", "selectionKnob"},
    {"vuMeter", "vuMeter"},
    {"slider", "slider"},
    {"cycleButton", "cycleButton"},
    {"stepperSwitch", "stepperSwitch"},
    {"fixedValueButton", "fixedValueButton"},
    {"timedDisable", "timedDisable"},
};

}  // namespace

QString ControlType::type() const
{
    return QString::fromLatin1(kNames[m_value].type);
}

QString ControlType::toString() const
{
    return QStringLiteral("ControlType.") + QString::fromLatin1(kNames[m_value].name);
}

std::array<ControlType, ControlType::kCount> ControlType::values()
{
    std::array<ControlType, kCount> out;
    for (int i = 0; i < kCount; ++i)
        out[std::size_t(i)] = ControlType(Value(i));
    return out;
}

ControlType ControlType::fromJson(const QString &text)
{
    for (const ControlType t : values())
        if (t.type() == text)
            return t;
    throw std::invalid_argument(("Unknown enum value: " + text).toStdString());
}

}  // namespace libmorvi
