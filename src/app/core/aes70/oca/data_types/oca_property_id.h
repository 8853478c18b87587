/*
 * A pair of integers that names a property and travels as four bytes; two ids are equal when both
 * numbers are.
 */
#pragma once

#include "core/aes70/oca/data_types/oca_serializable.h"

#include <QString>

class OcaPropertyId : public OcaSerializable {
public:
    OcaPropertyId() = default;
    OcaPropertyId(int defLevel, int propertyIndex) : defLevel(defLevel), propertyIndex(propertyIndex) {}

    /* Held as int, but only 0 to 65535 comes back unchanged from serialize() and deserialize(). */
    int defLevel = 0;
    int propertyIndex = 0;

    void serialize(BinaryStream &stream) const override;
    static OcaPropertyId deserialize(BinaryStream &stream);
    QString toString() const;

    friend bool operator==(const OcaPropertyId &, const OcaPropertyId &) = default;
};
