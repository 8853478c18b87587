#pragma once

#include "libmorvi/domain/client_models.h"

#include <QList>

namespace libmorvi {

class GUIDEntity : public GUIDLibmorvi {
public:
    GUIDEntity() = default;
    GUIDEntity(QList<int> mfrCode, QList<int> modelCode, QList<int> reserved)
        : mfrCode(std::move(mfrCode)), modelCode(std::move(modelCode)), reserved(std::move(reserved))
    {
    }

    // This layer keeps manufacturer code, model code, reserved in that order.
    QList<int> mfrCode;
    QList<int> modelCode;
    QList<int> reserved;

    friend bool operator==(const GUIDEntity &a, const GUIDEntity &b)
    {
        return a.mfrCode == b.mfrCode && a.modelCode == b.modelCode && a.reserved == b.reserved;
    }
};

// The model identifier as the data repositories read it.
class GUID final : public GUIDEntity {
public:
    using GUIDEntity::GUIDEntity;

    friend bool operator==(const GUID &, const GUID &) = default;
};

}  // namespace libmorvi
