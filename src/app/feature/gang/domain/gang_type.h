#pragma once

#include <QString>

#include <optional>

// How a gang propagates a change. The position is stored in slot labels and
// in the key-value form, so the order must not change.
enum class GangType {
    absolute,  // every member takes the changed module's value
    relative,  // knobs move by the same amount; other controls as absolute
    none,  // nothing is propagated
};

// "Absolute", "Relative", "None".
QString gangTypeDisplayName(GangType type);
// The text form of the JSON documents: "GangType.absolute" ...
QString gangTypeToString(GangType type);
// Only the exact text forms; the bare names are refused.
std::optional<GangType> gangTypeFromString(const QString &text);
// 0, 1 or 2; nullopt for any other index.
std::optional<GangType> gangTypeFromIndex(int index);
inline int gangTypeIndex(GangType type)
{
    return int(type);
}
