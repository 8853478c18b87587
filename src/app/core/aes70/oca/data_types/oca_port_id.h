/*
 * Identifies a port by its direction and its index. OcaPortMode accepts just two directions from
 * the stream, and OcaPortId pairs one with an index and handles the encoding.
 */
#pragma once

#include "core/aes70/oca/data_types/oca_serializable.h"

#include <QString>

class OcaPortMode {
public:
    enum Value : quint8 { input = 1, output = 2 };
    // Implicit, so fromValue can return an enumerator directly.
    OcaPortMode(Value v = input) : m_value(v) {}

    int value() const { return m_value; }
    // The single mode whose value equals the byte; any other byte fails.
    static OcaPortMode fromValue(int value);
    QString toString() const;

    friend bool operator==(const OcaPortMode &, const OcaPortMode &) = default;

private:
    Value m_value;
};

class OcaPortId : public OcaSerializable {
public:
    OcaPortId() = default;
    OcaPortId(OcaPortMode mode, int index) : mode(mode), index(index) {}

    // Starts as input, through OcaPortMode's default argument.
    OcaPortMode mode;
    // Sent as 16 bits, so the usable range is 0 to 65535.
    int index = 0;

    void serialize(BinaryStream &stream) const override;
    static OcaPortId deserialize(BinaryStream &stream);
    QString toString() const;
    static QString typeName() { return QStringLiteral("OcaPortId"); }

    friend bool operator==(const OcaPortId &, const OcaPortId &) = default;
};
