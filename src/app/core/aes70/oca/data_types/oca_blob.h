#pragma once

#include "core/aes70/oca/data_types/oca_serializable.h"

#include <QList>
#include <QString>

#include <optional>

// Counted bytes. Subscriptions use one-byte blobs as contexts that name the
// value decoder of each notification.
class OcaBlob : public OcaSerializable {
public:
    OcaBlob() = default;
    explicit OcaBlob(QList<int> data) : data(std::move(data)) {}

    QList<int> data;

    // One zero byte, not zero bytes: the devices expect this destination.
    static OcaBlob empty() { return OcaBlob({0}); }
    static OcaBlob boolean() { return OcaBlob({1}); }
    static OcaBlob uint8() { return OcaBlob({2}); }
    static OcaBlob float32() { return OcaBlob({6}); }
    static OcaBlob uint32LE() { return OcaBlob({8}); }

    void serialize(BinaryStream &stream) const override;
    static OcaBlob deserialize(BinaryStream &stream);
    // The only byte of a one-byte blob; nothing otherwise.
    std::optional<int> getDeserializerCode() const;
    QString toString() const;
    static QString typeName() { return QStringLiteral("OcaBlob"); }

    friend bool operator==(const OcaBlob &, const OcaBlob &) = default;
};
