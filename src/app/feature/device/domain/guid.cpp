/*
 * Converts a GUID between its three int lists, JSON and the fixed text key. Reading passes each
 * list through one checking helper, so a parsed GUID holds only values that fit an int; writing
 * and the text form take the lists as they are.
 */
#include "feature/device/domain/guid.h"

#include <QStringList>

#include <limits>

namespace {

Json intListJson(const QList<int> &list)
{
    Json out = Json::array();
    for (int v : list)
        out.push_back(v);
    return out;
}

QList<int> readIntList(const Json &map, const char *key)
{
    const Json &array = JsonUtil::reqArray(map, key);
    QList<int> out;
    out.reserve(qsizetype(array.size()));
    for (const Json &element : array) {
        // Floating-point numbers fail here too, so 1.0 is rejected even though its value is whole.
        if (!element.is_number_integer())
            throw JsonFormatError(std::string("GUID member \"") + key + "\" must be a list of ints");
        // An unsigned number is compared as uint64_t because a huge one read as int64_t would
        // wrap: 18446744073709551615 would become -1 and pass. 2147483647 fits, 2147483648 does
        // not.
        const bool fits = element.is_number_unsigned()
            ? element.get<uint64_t>() <= uint64_t(std::numeric_limits<int>::max())
            : element.get<int64_t>() >= std::numeric_limits<int>::min() && element.get<int64_t>() <= std::numeric_limits<int>::max();
        if (!fits)
            throw JsonFormatError(std::string("GUID member \"") + key + "\" holds a number out of range");
        const int v = int(element.get<int64_t>());
        out << int(v);
    }
    return out;
}

// Spells {0, 1, 2} as "[0, 1, 2]" and an empty list as "[]".
QString bracketed(const QList<int> &list)
{
    QStringList parts;
    parts.reserve(list.size());
    for (int v : list)
        parts << QString::number(v);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

}  // namespace

Json GUID::toJson() const
{
    Json out = Json::object();
    out["reserved"] = intListJson(reserved);
    out["mfrCode"] = intListJson(mfrCode);
    out["modelCode"] = intListJson(modelCode);
    return out;
}

GUID GUID::fromJson(const Json &map)
{
    if (!map.is_object())
        throw JsonFormatError("GUID must be a JSON object");
    return GUID(readIntList(map, "reserved"), readIntList(map, "mfrCode"), readIntList(map, "modelCode"));
}

QString GUID::string() const
{
    QString out;
    for (int v : reserved)
        out += QString::number(v);
    out += bracketed(mfrCode);
    out += bracketed(modelCode);
    return out;
}

size_t qHash(const GUID &guid, size_t seed)
{
    return qHashMulti(seed, guid.reserved, guid.mfrCode, guid.modelCode);
}
