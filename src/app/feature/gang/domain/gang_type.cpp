/*
 * Maps gang types to display names and to a text form, and reads types back from text or position.
 * The switches have no default, so compilers can warn about an unhandled type; the empty string
 * after them is reached only by a value outside the enum.
 */
#include "feature/gang/domain/gang_type.h"

QString gangTypeDisplayName(GangType type)
{
    switch (type) {
    case GangType::absolute: return QStringLiteral("Absolute");
    case GangType::relative: return QStringLiteral("Relative");
    case GangType::none: return QStringLiteral("None");
    }
    return {};
}

QString gangTypeToString(GangType type)
{
    switch (type) {
    case GangType::absolute: return QStringLiteral("GangType.absolute");
    case GangType::relative: return QStringLiteral("GangType.relative");
    case GangType::none: return QStringLiteral("GangType.none");
    }
    return {};
}

std::optional<GangType> gangTypeFromString(const QString &text)
{
    // Compares with gangTypeToString, so both directions use the same text. A new type must be
    // added to this list.
    for (auto t : {GangType::absolute, GangType::relative, GangType::none})
        if (text == gangTypeToString(t))
            return t;
    return std::nullopt;
}

std::optional<GangType> gangTypeFromIndex(int index)
{
    // The cast below checks nothing, so the range is tested first; 2 is the position of the last
    // type.
    if (index < 0 || index > 2)
        return std::nullopt;
    return GangType(index);
}
