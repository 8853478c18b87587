/*
 * Copies buses and ports with changes and carries them to and from JSON. An unset pathIndex is
 * written as null, so the key is present in the output either way. Both fromJson methods put a
 * default in place of a number or list that is not there, and toString is the JSON dump behind the
 * class name.
 */
#include "feature/host/domain/bus.h"
#include "feature/host/domain/port.h"

namespace {
Json intList(const QList<int> &l)
{
    Json a = Json::array();
    for (int v : l)
        a.push_back(v);
    return a;
}

// Keeps "no list" apart from an empty one: a missing or null member gives nullopt and the caller
// picks the default, while [] gives a list without entries.
std::optional<QList<int>> readIntList(const Json &map, const char *key)
{
    auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return std::nullopt;
    QList<int> out;
    for (const auto &v : JsonUtil::reqArray(map, key)) {
        // One bad entry rejects the whole list: [1, 2.5] throws at the second value, and the 1
        // already read is dropped.
        if (!v.is_number_integer())
            throw JsonFormatError(std::string("member \"") + key + "\" holds a value that is not an integer");
        out << JsonUtil::toInt32(v, key);
    }
    return out;
}

std::optional<int> optInt(const Json &map, const char *key)
{
    return JsonUtil::optInt32(map, key);
}

Json optionalJson(const std::optional<int> &v)
{
    return v ? Json(*v) : Json();
}
}  // namespace

Bus Bus::copyWith(const Changes &c) const
{
    Bus b = *this;
    // Three cases: nullopt keeps the old index, -1 unsets it, and another value such as 4 replaces
    // it.
    if (c.pathIndex)
        b.pathIndex = *c.pathIndex == -1 ? std::nullopt : c.pathIndex;
    if (c.inputPathIndexes)
        b.inputPathIndexes = *c.inputPathIndexes;
    return b;
}

Json Bus::toJson() const
{
    Json j = Json::object();
    j["number"] = number;
    j["colorValue"] = colorValue;
    j["pathIndex"] = optionalJson(pathIndex);
    j["inputPathIndexes"] = intList(inputPathIndexes);
    return j;
}

Bus Bus::fromJson(const Json &map)
{
    return Bus(optInt(map, "number").value_or(0), JsonUtil::optInt(map, "colorValue").value_or(0), optInt(map, "pathIndex"),
               readIntList(map, "inputPathIndexes").value_or(QList<int>{}));
}

QString Bus::toString() const
{
    return QStringLiteral("Bus") + JsonUtil::dump(toJson());
}

Port Port::copyWith(const Changes &c) const
{
    Port p = *this;
    // Same rule as for a bus: -1 unsets the index, nullopt leaves it alone.
    if (c.pathIndex)
        p.pathIndex = *c.pathIndex == -1 ? std::nullopt : c.pathIndex;
    if (c.compatibleSlots)
        p.compatibleSlots = *c.compatibleSlots;
    return p;
}

Json Port::toJson() const
{
    Json j = Json::object();
    j["number"] = JsonUtil::toJson(number);
    j["pathIndex"] = optionalJson(pathIndex);
    j["targetNo"] = targetNo;
    j["compatibleSlots"] = intList(compatibleSlots);
    return j;
}

Port Port::fromJson(const Json &map)
{
    // Without a slot list the port fits all slots, whereas a stored empty list stays empty.
    return Port(JsonUtil::optString(map, "number").value_or(QString()), optInt(map, "pathIndex"), optInt(map, "targetNo").value_or(0),
                readIntList(map, "compatibleSlots").value_or(allSlots()));
}

QString Port::toString() const
{
    return QStringLiteral("Port") + JsonUtil::dump(toJson());
}
