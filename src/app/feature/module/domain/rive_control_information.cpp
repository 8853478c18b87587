/*
 * Reads and writes one asset entry of a board, tolerating loosely typed numbers. The texts and the
 * object number are required and throw when wrong, while the numeric members go through lenient
 * readers that leave an unusable value unset. An unset value is written as null, and null reads
 * back as unset, so the difference between unset and 0 survives a round trip.
 */
#include "feature/module/domain/module_model_error.h"
#include "feature/module/domain/object_number.h"
#include "feature/module/domain/rive_control_information.h"

#include <stdexcept>

namespace {
// The value's text form, as the description's writer may put numbers as texts.
QString textForm(const Json &v)
{
    return v.is_string() ? JsonUtil::toQString(v) : QString::fromStdString(v.dump());
}

// Takes a JSON integer directly and parses anything else from its text form. The text "12" gives
// 12; the real 12.5 becomes "12.5", which is no integer, so the result is unset and not rounded. A
// null becomes "null" and ends unset the same way.
std::optional<int> lenientInt(const Json &map, const char *key)
{
    auto it = map.find(key);
    if (it == map.end())
        return std::nullopt;
    if (it->is_number_integer())
        return static_cast<int>(it->get<int64_t>());
    bool ok = false;
    const int v = textForm(*it).toInt(&ok, 10);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// Integers, reals and numeric texts all pass through the text form: 5, 5.0 and "5" each give 5.0.
// Unparsable values are dropped silently.
std::optional<double> lenientDouble(const Json &map, const char *key)
{
    auto it = map.find(key);
    if (it == map.end())
        return std::nullopt;
    bool ok = false;
    const double v = textForm(*it).toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

// Unlike the numeric readers this one throws, so an entry without a proper type, name or methodId
// is rejected as a whole.
QString requireText(const Json &map, const char *key)
{
    auto it = map.find(key);
    if (it == map.end() || !it->is_string())
        throw std::invalid_argument(std::string("type error: \"") + key + "\" is not a text");
    return JsonUtil::toQString(*it);
}

Json optionalJson(const std::optional<int> &v)
{
    return v ? Json(*v) : Json();
}
Json optionalJson(const std::optional<double> &v)
{
    return v ? Json(*v) : Json();
}
}  // namespace

RiveControlInformation RiveControlInformation::fromJson(const Json &map, bool isRightPart)
{
    try {
        if (!map.is_object())
            throw std::invalid_argument("type error: not an object");
        RiveControlInformation info;
        // A missing member is passed on as null, which ObjectNumber::fromJson rejects, so it fails
        // through the same path as a malformed one.
        const auto number = ObjectNumber::fromJson(map.contains("objectNumber") ? map.at("objectNumber") : Json());
        info.objectNumber = isRightPart ? number.right : number.left;
        info.minValue = lenientInt(map, "minValue");
        info.maxValue = lenientInt(map, "maxValue");
        info.type = ControlTypes::fromJson(requireText(map, "type"));
        info.name = requireText(map, "name");
        info.methodId = requireText(map, "methodId");
        info.fixedValue = lenientDouble(map, "fixedValue");
        info.controlWidth = lenientDouble(map, "controlWidth");
        info.controlHeight = lenientDouble(map, "controlHeight");
        info.coordinateX = lenientDouble(map, "coordinateX");
        info.coordinateY = lenientDouble(map, "coordinateY");
        info.alertPoint = lenientDouble(map, "alertPoint");
        return info;
    } catch (const std::exception &e) {
        // Any standard exception from the steps above ends here, so callers have one type to catch
        // and see the whole entry in the message.
        throw ModuleModelParseError(QStringLiteral("Error parsing RiveControlInformation from JSON: ") + QString::fromStdString(map.dump()),
                                    QString::fromUtf8(e.what()));
    }
}

Json RiveControlInformation::toJson() const
{
    Json j = Json::object();
    j["type"] = JsonUtil::toJson(ControlTypes::toJson(type));
    j["name"] = JsonUtil::toJson(name);
    j["methodId"] = JsonUtil::toJson(methodId);
    // Only the side picked at reading is known here; as a plain number it reads back the same for
    // left and right.
    j["objectNumber"] = objectNumber;
    j["minValue"] = optionalJson(minValue);
    j["maxValue"] = optionalJson(maxValue);
    j["fixedValue"] = optionalJson(fixedValue);
    j["controlWidth"] = optionalJson(controlWidth);
    j["controlHeight"] = optionalJson(controlHeight);
    j["coordinateX"] = optionalJson(coordinateX);
    j["coordinateY"] = optionalJson(coordinateY);
    j["alertPoint"] = optionalJson(alertPoint);
    return j;
}

QString RiveControlInformation::toString() const
{
    return QStringLiteral("RiveControlInformation") + QString::fromStdString(toJson().dump());
}
