/*
 * Converts property change types from their numbers and to printable names.
 */
#include "core/aes70/oca/data_types/oca_property_change_type.h"

#include "core/aes70/helper/oca_error.h"

OcaPropertyChangeType ocaPropertyChangeTypeFromValue(int value)
{
    // The cast is reached only inside 1 to 6, so 0 or 7 throws noElement. The bounds must follow
    // the enum: a type added beyond 6 is refused until they are widened.
    if (value >= 1 && value <= 6)
        return OcaPropertyChangeType(value);
    throw OcaError(OcaErrorKind::noElement, QStringLiteral("No element: OcaPropertyChangeType value %1").arg(value));
}

QString toString(OcaPropertyChangeType type)
{
    // With no default label, a compiler can warn about an enumerator left out here.
    switch (type) {
    case OcaPropertyChangeType::currentChanged: return QStringLiteral("OcaPropertyChangeType.currentChanged");
    case OcaPropertyChangeType::minChanged: return QStringLiteral("OcaPropertyChangeType.minChanged");
    case OcaPropertyChangeType::maxChanged: return QStringLiteral("OcaPropertyChangeType.maxChanged");
    case OcaPropertyChangeType::itemAdded: return QStringLiteral("OcaPropertyChangeType.itemAdded");
    case OcaPropertyChangeType::itemChanged: return QStringLiteral("OcaPropertyChangeType.itemChanged");
    case OcaPropertyChangeType::itemDeleted: return QStringLiteral("OcaPropertyChangeType.itemDeleted");
    }
    // Reached just for a value that matches no case; gives a null string.
    return {};
}
