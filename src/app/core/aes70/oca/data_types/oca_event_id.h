/*
 * Identifies an event by a level and an index. Both are ints in memory but unsigned 16-bit numbers
 * on the stream, so the usable range is 0 to 65535.
 */
#pragma once

#include "core/aes70/oca/data_types/oca_serializable.h"

#include <QString>

class OcaEventId : public OcaSerializable {
public:
    OcaEventId() = default;
    OcaEventId(int defLevel, int eventIndex) : defLevel(defLevel), eventIndex(eventIndex) {}

    int defLevel = 0;
    int eventIndex = 0;

    void serialize(BinaryStream &stream) const override;
    static OcaEventId deserialize(BinaryStream &stream);
    QString toString() const;

    friend bool operator==(const OcaEventId &, const OcaEventId &) = default;
};
