/*
 * Converts a model description to and from JSON and to a text, and hashes the three members that
 * equality compares.
 */
#include "feature/device/domain/model_description.h"

Json ModelDescription::toJson() const
{
    Json out = Json::object();
    out["manufacturer"] = JsonUtil::toJson(manufacturer);
    out["name"] = JsonUtil::toJson(name);
    out["version"] = JsonUtil::toJson(version);
    return out;
}

ModelDescription ModelDescription::fromJson(const Json &map)
{
    return ModelDescription(JsonUtil::reqString(map, "manufacturer"), JsonUtil::reqString(map, "name"),
                            JsonUtil::reqString(map, "version"));
}

QString ModelDescription::toString() const
{
    // The three-argument arg() fills all places in one pass, so a "%2" inside the manufacturer
    // stays as it is.
    return QStringLiteral("ModelDescription {manufacturer: %1, name: %2, version: %3}").arg(manufacturer, name, version);
}

size_t qHash(const ModelDescription &description, size_t seed)
{
    return qHashMulti(seed, description.manufacturer, description.name, description.version);
}
