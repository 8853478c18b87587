/*
 * Holds a model's three identifying texts with the equality and hash that let it serve as a hash
 * key. Both work on the same three fields, so equal descriptions hash alike, and a change to one
 * must be matched in the other.
 */
#pragma once

#include "libmorvi/domain/client_models.h"

#include <QHashFunctions>
#include <QString>

namespace libmorvi {

class ModelDescriptionEntity : public ModelDescriptionLibmorvi {
public:
    ModelDescriptionEntity() = default;
    ModelDescriptionEntity(QString manufacturer, QString name, QString version)
        : manufacturer(std::move(manufacturer)), name(std::move(name)), version(std::move(version))
    {
    }

    QString manufacturer;
    QString name;
    QString version;

    friend bool operator==(const ModelDescriptionEntity &a, const ModelDescriptionEntity &b)
    {
        return a.manufacturer == b.manufacturer && a.name == b.name && a.version == b.version;
    }
};

// Manufacturer, name and version as the data repositories read them; the key
// of the module data repository's caches.
class ModelDescription final : public ModelDescriptionEntity {
public:
    using ModelDescriptionEntity::ModelDescriptionEntity;

    friend bool operator==(const ModelDescription &, const ModelDescription &) = default;
};

// Stays in the namespace of its type, where QHash finds it by argument-dependent lookup.
inline size_t qHash(const ModelDescription &d, size_t seed = 0)
{
    return qHashMulti(seed, d.manufacturer, d.name, d.version);
}

}  // namespace libmorvi
