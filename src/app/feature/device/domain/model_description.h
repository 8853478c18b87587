#pragma once

#include "core/json/json.h"

#include <QHashFunctions>
#include <QString>

// Manufacturer, name and version of a device; the key of the animation-file
// cache and part of module presets.
class ModelDescription {
public:
    ModelDescription() = default;
    ModelDescription(QString manufacturer, QString name, QString version)
        : manufacturer(std::move(manufacturer)), name(std::move(name)), version(std::move(version))
    {
    }

    QString manufacturer;
    QString name;
    QString version;

    Json toJson() const;
    // Each key must hold a text; throws JsonFormatError naming the member.
    static ModelDescription fromJson(const Json &map);
    // "ModelDescription {manufacturer: M, name: N, version: V}"
    QString toString() const;

    friend bool operator==(const ModelDescription &, const ModelDescription &) = default;
};

size_t qHash(const ModelDescription &description, size_t seed = 0);
