#pragma once

#include "core/json/json.h"

#include <QString>

// The channel half a board belongs to. JSON: the bare value name.
enum class MonoPart { left = 0, right = 1 };

namespace MonoParts {
QString name(MonoPart v);
inline Json toJson(MonoPart v)
{
    return JsonUtil::toJson(name(v));
}
// An instance in its own slot shows left boards, the second-slot instance of
// a dual-mono pair right ones.
inline MonoPart baseOnSlotNumber(int originalSlotNumber, int slotNumber)
{
    return originalSlotNumber == slotNumber ? MonoPart::left : MonoPart::right;
}
}  // namespace MonoParts

QString toString(MonoPart v);
