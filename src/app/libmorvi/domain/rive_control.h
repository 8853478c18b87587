#pragma once

#include "libmorvi/domain/client_models.h"
#include "libmorvi/domain/control_type.h"

#include "core/json/json.h"

#include <QString>

namespace libmorvi {

class ControlInterface : public ControlLibmorvi {
public:
    ControlInterface() = default;
    explicit ControlInterface(ControlType type) : type(type) {}

    ControlType type;

    friend bool operator==(const ControlInterface &a, const ControlInterface &b) { return a.type == b.type; }
};

// One control of a board as the description check reads it.
class RiveControl final : public ControlInterface {
public:
    RiveControl() = default;
    RiveControl(QString name, ControlType type) : ControlInterface(type), name(std::move(name)) {}

    QString name;

    // Throws ModuleDescriptionError: a type error for a "type" that is not a
    // text, an argument error "Unknown enum value: " + text for an unknown
    // type, a format error "Failed to parse objectNumber: " + reason, or a
    // format error for a number member that is not finite. An absent name
    // reads as "" (the check then refuses it as unnamed).
    static RiveControl fromJson(const Json &map);

    // Accepts an int n, [left, right] of two ints, or {"left": l, "right": r}
    // whose values read as integers; throws the format error otherwise.
    static void checkObjectNumber(const Json *value);

    friend bool operator==(const RiveControl &, const RiveControl &) = default;
};

}  // namespace libmorvi
