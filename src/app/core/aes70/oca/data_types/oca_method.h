#pragma once

#include "core/aes70/oca/data_types/oca_method_id.h"
#include "core/aes70/oca/data_types/oca_o_no.h"

// A method of one object; the subscriber of a subscription.
class OcaMethod : public OcaSerializable {
public:
    OcaMethod() = default;
    OcaMethod(OcaONo oNo, OcaMethodId methodId) : oNo(oNo), methodId(methodId) {}

    OcaONo oNo;
    OcaMethodId methodId;

    void serialize(BinaryStream &stream) const override;
    QString toString() const;

    friend bool operator==(const OcaMethod &, const OcaMethod &) = default;
};
