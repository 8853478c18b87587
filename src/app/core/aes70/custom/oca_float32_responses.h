#pragma once

#include <QString>

class BinaryStream;

// A float reading: the value, followed (by parameter count) by the minimum
// and maximum that AES70 returns with it, which are read and dropped.
class OcaFloat32SensorGetReadingResponse {
public:
    double value = 0;

    static OcaFloat32SensorGetReadingResponse fallback() { return {}; }
    static OcaFloat32SensorGetReadingResponse deserialize(BinaryStream &stream, int parameterCount);
    QString toString() const;
    static QString typeName() { return QStringLiteral("OcaFloat32SensorGetReadingResponse"); }

    friend bool operator==(const OcaFloat32SensorGetReadingResponse &, const OcaFloat32SensorGetReadingResponse &) = default;
};

class OcaFloat32ActuatorGetSettingResponse {
public:
    double value = 0;

    static OcaFloat32ActuatorGetSettingResponse fallback() { return {}; }
    static OcaFloat32ActuatorGetSettingResponse deserialize(BinaryStream &stream, int parameterCount);
    QString toString() const;
    static QString typeName() { return QStringLiteral("OcaFloat32ActuatorGetSettingResponse"); }

    friend bool operator==(const OcaFloat32ActuatorGetSettingResponse &, const OcaFloat32ActuatorGetSettingResponse &) = default;
};
