/*
 * Holds a device model's manufacturer, name and version as text, decoded together from one stream.
 */
#pragma once

#include <QString>

class BinaryStream;

class OcaModelDescription {
public:
    QString manufacturer;
    QString name;
    QString version;

    /* All three texts are empty. */
    static OcaModelDescription fallback() { return {}; }
    static OcaModelDescription deserialize(BinaryStream &stream);
    QString toString() const;
    static QString typeName() { return QStringLiteral("OcaModelDescription"); }

    friend bool operator==(const OcaModelDescription &, const OcaModelDescription &) = default;
};
