/*
 * Reads one board control from JSON for a chosen channel side and writes it back. The JSON may
 * carry a left and a right object number, but the control keeps just the one picked by
 * isRightPart, so the other side is gone after reading. Failures while reading leave as one error
 * type that carries the offending JSON and the cause.
 */
#include "feature/module/domain/module_model_error.h"
#include "feature/module/domain/object_number.h"
#include "feature/module/domain/rive_control.h"

#include <stdexcept>

namespace {
// Strict about the number kind: 5.0 is accepted, but 5 is a JSON integer and throws. One bad
// element rejects the whole list.
QList<double> realList(const Json &map, const char *key)
{
    const Json &array = JsonUtil::reqArray(map, key);
    QList<double> out;
    for (const auto &v : array) {
        if (!v.is_number_float())
            throw JsonFormatError(std::string("member \"") + key + "\" holds a value that is not a real");
        out << v.get<double>();
    }
    return out;
}

// Pushes doubles, so whole values stay JSON reals and pass the check in realList when read again.
Json listJson(const QList<double> &l)
{
    Json a = Json::array();
    for (double v : l)
        a.push_back(v);
    return a;
}

// The fallback covers a missing or null member only; a present value goes through the
// required-real reader.
double optionalReal(const Json &map, const char *key, double fallback)
{
    auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return fallback;
    return JsonUtil::reqReal(map, key);
}
}  // namespace

RiveControl RiveControl::fromJson(const Json &map, bool isRightPart)
{
    try {
        if (!map.is_object())
            throw JsonFormatError("not an object");
        RiveControl c;
        if (!map.contains("objectNumber"))
            throw JsonFormatError("member \"objectNumber\" is missing");
        const auto number = ObjectNumber::fromJson(map.at("objectNumber"));
        // With [12, 34] the left part gets 12 and the right part 34. A side absent from the object
        // form gives -1.
        c.objectNumber = isRightPart ? number.right : number.left;
        c.controlType = ControlTypes::fromJson(JsonUtil::reqString(map, "controlType"));
        c.minValue = static_cast<int>(JsonUtil::reqInt(map, "minValue"));
        c.maxValue = static_cast<int>(JsonUtil::reqInt(map, "maxValue"));
        c.fixedValue = JsonUtil::reqReal(map, "fixedValue");
        c.methodId = JsonUtil::reqString(map, "methodId");
        c.name = JsonUtil::reqString(map, "name");
        c.minMaxWidth = realList(map, "minMaxWidth");
        c.minMaxHeight = realList(map, "minMaxHeight");
        c.coordinate = realList(map, "coordinate");
        c.value = optionalReal(map, "value", 0.0);
        c.alertPoint = optionalReal(map, "alertPoint", 100.0);
        c.subscribed = false;
        return c;
    } catch (const std::exception &e) {
        // Wraps the cause together with the full map, since the inner messages alone don't tell
        // which control failed.
        throw ModuleModelParseError(QStringLiteral("Error parsing RiveControl from JSON: ") + QString::fromStdString(map.dump()),
                                    QString::fromUtf8(e.what()));
    }
}

Json RiveControl::toJson() const
{
    Json j = Json::object();
    j["controlType"] = JsonUtil::toJson(ControlTypes::name(controlType));
    j["minValue"] = minValue;
    j["maxValue"] = maxValue;
    j["fixedValue"] = fixedValue;
    j["methodId"] = JsonUtil::toJson(methodId);
    // Written as a single number, which ObjectNumber::fromJson reads as both sides, so the control
    // comes back with the same number whichever side is asked for.
    j["objectNumber"] = objectNumber;
    j["name"] = JsonUtil::toJson(name);
    j["minMaxWidth"] = listJson(minMaxWidth);
    j["minMaxHeight"] = listJson(minMaxHeight);
    j["coordinate"] = listJson(coordinate);
    j["value"] = value;
    j["alertPoint"] = alertPoint;
    return j;
}

QString RiveControl::toString() const
{
    // The JSON leaves out the subscribed flag, so it is appended here to be visible in the text.
    return QStringLiteral("RiveControl") + QString::fromStdString(toJson().dump()) +
        (subscribed ? QStringLiteral(" subscribed") : QString());
}
