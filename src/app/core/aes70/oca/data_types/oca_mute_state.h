#pragma once

#include "core/aes70/oca/data_types/oca_serializable.h"

#include <QString>

class OcaMuteState : public OcaSerializable {
public:
    enum Value : quint8 { muted = 1, unmuted = 2 };
    OcaMuteState(Value v = muted) : m_value(v) {}

    Value state() const { return m_value; }
    int value() const { return m_value; }

    void serialize(BinaryStream &stream) const override;
    qsizetype encodedSize() const override { return 1; }
    // The byte by pointer, for commands written without a stream.
    char *writeTo(char *out) const
    {
        *out = char(m_value);
        return out + 1;
    }
    // The first state whose value equals the byte; any other byte fails.
    static OcaMuteState deserialize(BinaryStream &stream);
    static OcaMuteState fromValue(int value);
    QString toString() const;
    static QString typeName() { return QStringLiteral("OcaMuteState"); }

    friend bool operator==(const OcaMuteState &a, const OcaMuteState &b) { return a.m_value == b.m_value; }

private:
    Value m_value;
};
