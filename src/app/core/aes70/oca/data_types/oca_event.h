/*
 * Identifies an event by the object that emits it and the event id within that object. A
 * default-built one holds object number 0 and an id of two zeros.
 */
#pragma once

#include "core/aes70/oca/data_types/oca_event_id.h"
#include "core/aes70/oca/data_types/oca_o_no.h"

class OcaEvent : public OcaSerializable {
public:
    OcaEvent() = default;
    OcaEvent(OcaONo emitterONo, OcaEventId eventId) : emitterONo(emitterONo), eventId(eventId) {}

    OcaONo emitterONo;
    OcaEventId eventId;

    void serialize(BinaryStream &stream) const override;
    static OcaEvent deserialize(BinaryStream &stream);
    QString toString() const;

    friend bool operator==(const OcaEvent &, const OcaEvent &) = default;
};
