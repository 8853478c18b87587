/*
 * Formats a property change as one line of text; the three-argument arg() fills all places in one
 * pass, so a "%1" inside the value stays as it is.
 */
#include "core/aes70/oca/data_types/oca_property_changed_event_data.h"

#include "core/aes70/helper/oca_text.h"

QString OcaPropertyChangedEventData::toString() const
{
    return QStringLiteral("OcaPropertyChangedEventData {propertyId: %1, changeType: %2, propertyValue: %3}")
        .arg(propertyId.toString(), ::toString(changeType), ocaVariantText(propertyValue));
}
