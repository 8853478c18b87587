/*
 * Turns a gang into JSON and back, and into readable text. Reading goes through the keys one by
 * one and leaves the checks of each member to GangedModule. The first bad value throws, so a
 * caller gets a complete gang or none.
 */
#include "feature/gang/domain/gang_data.h"

#include <limits>

Json GangData::toJson() const
{
    Json members = Json::array();
    for (const auto &m : moduleSerialNumbers)
        members.push_back(m.toJson());
    Json j = Json::object();
    j["moduleSerialNumbers"] = std::move(members);
    j["guid"] = guid.toJson();
    j["gangColorId"] = gangColorId;
    // The type is written as text, such as "GangType.relative", not as its position.
    j["type"] = JsonUtil::toJson(gangTypeToString(type));
    return j;
}

GangData GangData::fromJson(const Json &map)
{
    GangData d;
    for (const auto &member : JsonUtil::reqArray(map, "moduleSerialNumbers")) {
        // Tested before the member is parsed, so the error names the list that holds the bad
        // value.
        if (!member.is_object())
            throw JsonFormatError("member \"moduleSerialNumbers\" holds a value that is not an object");
        d.moduleSerialNumbers << GangedModule::fromJson(member);
    }
    d.guid = GUID::fromJson(JsonUtil::reqObject(map, "guid"));
    const auto colorId = JsonUtil::reqInt(map, "gangColorId");
    // Checked before narrowing: with a 32-bit int, 4294967297 would otherwise become colour id 1.
    if (colorId < std::numeric_limits<int>::min() || colorId > std::numeric_limits<int>::max())
        throw JsonFormatError("member \"gangColorId\" is out of range");
    d.gangColorId = int(colorId);
    const QString typeText = JsonUtil::reqString(map, "type");
    const auto type = gangTypeFromString(typeText);
    // Unlike the store adapter, which falls back to absolute, an unknown type is an error here.
    if (!type)
        throw JsonFormatError("member \"type\" is not a gang type: " + typeText.toStdString());
    d.type = *type;
    return d;
}

QString GangData::toString() const
{
    QStringList members;
    for (const auto &m : moduleSerialNumbers)
        members << m.toString();
    return QStringLiteral("GangData(moduleSerialNumbers: [") + members.join(QStringLiteral(", ")) + QStringLiteral("], guid: ") +
        guid.string() + QStringLiteral(", gangColorId: ") + QString::number(gangColorId) + QStringLiteral(", type: ") +
        gangTypeToString(type) + QStringLiteral(", );");
}

namespace GangDataListExtension {
// Gives a new list with the same gangs in the same order. Their member lists stay implicitly
// shared until one side changes its own.
QList<GangData> fullCopy(const QList<GangData> &list)
{
    QList<GangData> out;
    out.reserve(list.size());
    for (const auto &d : list)
        out << d.copyWith();
    return out;
}
}  // namespace GangDataListExtension
