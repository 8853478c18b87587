#pragma once

#include "core/json/json.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

// The model identifier of a device, as read from its AES70 model GUID.
class GUID {
public:
    GUID() = default;
    GUID(QList<int> reserved, QList<int> mfrCode, QList<int> modelCode)
        : reserved(std::move(reserved)), mfrCode(std::move(mfrCode)), modelCode(std::move(modelCode))
    {
    }

    QList<int> reserved;
    QList<int> mfrCode;
    QList<int> modelCode;

    // {"reserved": [...], "mfrCode": [...], "modelCode": [...]}
    Json toJson() const;
    // Every key is required and must hold a list of integers; throws
    // JsonFormatError naming the member otherwise.
    static GUID fromJson(const Json &map);

    // The text key of presets and gangs: the reserved numbers unbracketed,
    // then the two code lists bracketed, e.g. "0[0, 1, 2][0, 0, 0, 3]".
    // Compared as text elsewhere, so its form must never change.
    QString string() const;

    friend bool operator==(const GUID &, const GUID &) = default;
};

size_t qHash(const GUID &guid, size_t seed = 0);
