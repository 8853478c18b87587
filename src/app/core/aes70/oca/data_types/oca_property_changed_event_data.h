#pragma once

#include "core/aes70/oca/data_types/oca_property_change_type.h"
#include "core/aes70/oca/data_types/oca_property_id.h"

#include <QVariant>

// The data of a PropertyChanged event. The value is what the subscriber
// context's decoder gave: bool, int (uint8, uint16), uint (uint32), double
// (float32, float64) or QString.
class OcaPropertyChangedEventData {
public:
    OcaPropertyId propertyId;
    OcaPropertyChangeType changeType = OcaPropertyChangeType::currentChanged;
    QVariant propertyValue;

    QString toString() const;
};
