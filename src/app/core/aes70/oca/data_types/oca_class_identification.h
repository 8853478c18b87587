/*
 * Describes which class an object belongs to and, paired with the object number, which object it
 * is. OcaObjectIdentification decodes its number and then hands the same stream to
 * OcaClassIdentification, so the two parts must be read in that order.
 */
#pragma once

#include "core/aes70/oca/data_types/oca_o_no.h"

#include <QString>

class BinaryStream;

// Class id fields joined with "." ("1.3.5") and the class version as text.
class OcaClassIdentification {
public:
    QString classId;
    // Being text, versions order alphabetically: "10" sorts before "9".
    QString classVersion;

    static OcaClassIdentification deserialize(BinaryStream &stream);
    QString toString() const;

    friend bool operator==(const OcaClassIdentification &, const OcaClassIdentification &) = default;
};

class OcaObjectIdentification {
public:
    OcaONo oNo;
    OcaClassIdentification classIdentification;

    static OcaObjectIdentification deserialize(BinaryStream &stream);
    QString toString() const;
    static QString typeName() { return QStringLiteral("OcaObjectIdentification"); }

    friend bool operator==(const OcaObjectIdentification &, const OcaObjectIdentification &) = default;
};
