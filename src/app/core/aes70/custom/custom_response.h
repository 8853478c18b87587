#pragma once

#include "core/aes70/helper/oca_text.h"
#include "core/aes70/oca/data_types/oca_list.h"
#include "core/aes70/oca/data_types/oca_o_no.h"
#include "core/aes70/oca/data_types/oca_status.h"

#include <optional>

// An object of a multi-object command that answered with a status other
// than ok; its value in dataList is the fall-back value.
struct OcaObjectStatus {
    OcaONo objectNumber;
    OcaStatus status = OcaStatus::ok;

    QString toString() const { return QStringLiteral("%1: %2").arg(objectNumber.toString(), ::toString(status)); }
    friend bool operator==(const OcaObjectStatus &, const OcaObjectStatus &) = default;
};

// The result type of methods whose answer carries nothing the caller wants.
struct OcaNothing {
    QString toString() const { return QStringLiteral("null"); }
    static QString typeName() { return QStringLiteral("Null"); }
    friend bool operator==(const OcaNothing &, const OcaNothing &) = default;
};

template<class T>
class CustomResponse {
public:
    std::optional<T> data;  // a single command's result
    std::optional<OcaList<T>> dataList;  // a multi-object command's results, in object order
    // Multi-object commands only: the objects that did not answer ok, so that
    // a caller never reports success for a write the device refused.
    QList<OcaObjectStatus> failedObjects;

    bool allSucceeded() const { return failedObjects.isEmpty(); }

    QString toString() const
    {
        return QStringLiteral("CustomResponse<%1> {data: %2, dataList: %3}")
            .arg(data ? ocaTypeName<T>() : QStringLiteral("Null"), ocaText(data), ocaText(dataList));
    }
};
