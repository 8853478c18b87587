/*
 * Wraps a 32-bit object number as a distinct type that can be serialized, compared and hashed.
 */
#pragma once

#include "core/aes70/oca/data_types/oca_serializable.h"

#include <QHashFunctions>
#include <QString>

// Object number of an AES70 object.
class OcaONo : public OcaSerializable {
public:
    OcaONo() = default;
    // Explicit, so a plain integer does not turn into an object number unnoticed.
    constexpr explicit OcaONo(quint32 value) : value(value) {}

    quint32 value = 0;

    void serialize(BinaryStream &stream) const override;
    static OcaONo deserialize(BinaryStream &stream);
    QString toString() const;
    static QString typeName() { return QStringLiteral("OcaONo"); }

    friend bool operator==(const OcaONo &a, const OcaONo &b) { return a.value == b.value; }
};

inline size_t qHash(const OcaONo &o, size_t seed = 0)
{
    // Uses the same field as operator==, so equal numbers hash alike.
    return ::qHash(o.value, seed);
}
