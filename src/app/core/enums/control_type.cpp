/*
 * Keeps everything known about a control type in one table: its name, its JSON text and its
 * decoder code. Lookups by type go through entry(), which indexes the table and throws for a value
 * outside it, while fromJson() searches the table by text.
 */
#include "core/enums/control_type.h"

#include <stdexcept>

namespace {
constexpr int float32Code = 6;
constexpr int uint8Code = 2;

struct Entry {
    ControlType type;
    const char *name;
    const char *json;
    int code;
};

// Rows must stand in enumerator order, since entry() uses the enum value as the row number. A new
// type needs its row at the same position and a larger array size, here and in values().
constexpr std::array<Entry, 11> entries{{
    {ControlType::meter, "meter", "meter", float32Code},
    {ControlType::switchControl, "switchControl", "switch", uint8Code},
    {ControlType::knob, "knob", "knob", float32Code},
    {ControlType::selectionKnob, "selectionKnob", "selectionKnob", float32Code},
    {ControlType::vuMeter, "vuMeter", "vuMeter", uint8Code},
    {ControlType::slider, "slider", "slider", float32Code},
    {ControlType::stepperSwitch, "stepperSwitch", "stepperSwitch", uint8Code},
    {ControlType::cycleButton, "cycleButton", "cycleButton", float32Code},
    {ControlType::fixedValueButton, "fixedValueButton", "fixedValueButton", uint8Code},
    {ControlType::timedDisable, "timedDisable", "timedDisable", uint8Code},
    {ControlType::panelSwitch, "panelSwitch", "panelSwitch", uint8Code},
}};

const Entry &entry(ControlType type)
{
    const auto i = static_cast<std::size_t>(type);
    // The cast makes a negative value huge, so this catches both ends before the table is read.
    if (i >= entries.size())
        throw std::invalid_argument("ControlType out of range");
    return entries[i];
}
}  // namespace

namespace ControlTypes {
const std::array<ControlType, 11> &values()
{
    // Built from the table on the first call and kept, so the returned reference stays valid for
    // later callers.
    static const std::array<ControlType, 11> all = [] {
        std::array<ControlType, 11> a{};
        for (std::size_t i = 0; i < entries.size(); ++i)
            a[i] = entries[i].type;
        return a;
    }();
    return all;
}

QString toJson(ControlType type)
{
    return QString::fromLatin1(entry(type).json);
}

ControlType fromJson(const QString &text)
{
    for (const auto &e : entries)
        if (text == QLatin1String(e.json))
            return e.type;
    // The table holds "switch" for this type, so its enumerator name needs a test of its own;
    // toJson() still writes "switch".
    if (text == QLatin1String("switchControl"))
        return ControlType::switchControl;
    throw std::invalid_argument(("Unknown enum value: " + text).toStdString());
}

int deserializerCode(ControlType type)
{
    return entry(type).code;
}

QString name(ControlType type)
{
    return QString::fromLatin1(entry(type).name);
}
}  // namespace ControlTypes

QString toString(ControlType type)
{
    // Throws for an out-of-range type, as the name is looked up through entry().
    return QStringLiteral("ControlType.") + ControlTypes::name(type);
}
