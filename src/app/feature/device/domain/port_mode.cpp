/*
 * Turns a mode number into a PortMode, rejecting numbers outside the enum, and gives the mode its
 * text form.
 */
#include "feature/device/domain/port_mode.h"

#include <stdexcept>
#include <string>

PortMode PortMode::fromMode(int mode)
{
    switch (mode) {
    case input: return input;
    case output: return output;
    default: throw std::invalid_argument("Unknown PortMode value: " + std::to_string(mode));
    }
}

QString PortMode::toString() const
{
    return QStringLiteral("PortMode {value: %1}").arg(mode());
}
