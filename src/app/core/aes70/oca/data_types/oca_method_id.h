#pragma once

#include "core/aes70/oca/data_types/oca_serializable.h"

#include <QString>

// Method id: definition level and index within that level ("4.2").
class OcaMethodId : public OcaSerializable {
public:
    OcaMethodId() = default;
    OcaMethodId(int defLevel, int methodIndex) : defLevel(defLevel), methodIndex(methodIndex) {}

    int defLevel = 0;
    int methodIndex = 0;

    void serialize(BinaryStream &stream) const override;
    // Both halves are read signed.
    static OcaMethodId deserialize(BinaryStream &stream);
    QString toString() const;
    static QString typeName() { return QStringLiteral("OcaMethodId"); }

    friend bool operator==(const OcaMethodId &, const OcaMethodId &) = default;
};
