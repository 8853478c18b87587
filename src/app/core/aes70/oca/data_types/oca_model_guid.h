/*
 * Holds a model identifier in three byte groups that can be compared, printed and used as a hash
 * key.
 */
#pragma once

#include <QList>
#include <QString>

class BinaryStream;

// Model identifier: 1 reserved byte, 3 manufacturer bytes, 4 model bytes.
class OcaModelGuid {
public:
    QList<int> reserved{0};
    QList<int> mfrCode{0, 0, 0};
    QList<int> modelCode{0, 0, 0, 0};

    // Compares equal to a decoded guid of eight zero bytes, so the two cannot be told apart.
    static OcaModelGuid fallback() { return {}; }
    static OcaModelGuid deserialize(BinaryStream &stream);
    QString toString() const;
    static QString typeName() { return QStringLiteral("OcaModelGuid"); }

    friend bool operator==(const OcaModelGuid &, const OcaModelGuid &) = default;
};

size_t qHash(const OcaModelGuid &guid, size_t seed = 0);
