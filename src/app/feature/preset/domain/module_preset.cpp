/*
 * Turns a preset into the JSON text of its file and back, and checks whether a name can be a
 * file's. Reading has two routes: the streaming reader is tried first, and when it returns nothing
 * the bytes are decoded and parsed again as a tree, which either gives the preset or throws the
 * reason. Both routes are meant to accept the same files, so a rule changed in fromJson has to be
 * changed in the reader as well.
 */
#include "feature/preset/domain/module_preset.h"

#include "feature/preset/domain/module_preset_reader.h"

#include <QStringDecoder>

Json ModulePreset::toJson() const
{
    Json j = Json::object();
    // The name's own JSON text, stored as a string.
    j["fileName"] = Json(Json(fileName.toStdString()).dump());
    Json boards = Json::array();
    for (const auto &b : controlData)
        boards.push_back(b.toJson());
    j["controlData"] = std::move(boards);
    j["moduleDescription"] = moduleDescription.toJson();
    j["guid"] = guid.toJson();
    return j;
}

ModulePreset ModulePreset::fromJson(const Json &map)
{
    if (!map.is_object())
        throw JsonFormatError("not an object");
    ModulePreset p;
    // The name Lead is stored as a string of six characters, quotes included. Encoded only once,
    // Lead fails to parse here, while 12 parses as a number and is refused by the type check
    // below.
    const QString encodedName = JsonUtil::reqString(map, "fileName");
    Json name;
    try {
        name = JsonUtil::parse(encodedName.toUtf8());
    } catch (const JsonFormatError &) {
        throw JsonFormatError("member \"fileName\" is not an encoded name");
    }
    if (!name.is_string())
        throw JsonFormatError("member \"fileName\" is not an encoded name");
    p.fileName = JsonUtil::toQString(name);
    for (const auto &b : JsonUtil::reqArray(map, "controlData")) {
        if (!b.is_object())
            throw JsonFormatError("member \"controlData\" holds a board that is not an object");
        p.controlData << RiveDatum::fromJson(b);
    }
    p.moduleDescription = ModelDescription::fromJson(JsonUtil::reqObject(map, "moduleDescription"));
    p.guid = GUID::fromJson(JsonUtil::reqObject(map, "guid"));
    return p;
}

bool ModulePreset::isValidFileName(const QString &name)
{
    // The empty name needs its own test, since fileNameProblem reports no problem for it.
    return !name.isEmpty() && fileNameProblem(name).isEmpty();
}

QString ModulePreset::fileNameProblem(const QString &name)
{
    constexpr qsizetype maxFileNameBytes = 255;
    if (name.contains(QLatin1Char('/')))
        return QStringLiteral("A preset name cannot contain \"/\".");
    if (name.contains(QChar(0)))
        return QStringLiteral("A preset name cannot contain a null character.");
    // Counted in UTF-8 bytes, not characters: 255 less the 5 of ".json" leaves 250, so 125
    // two-byte letters fit and 126 do not.
    if (name.toUtf8().size() + qsizetype(sizeof(".json") - 1) > maxFileNameBytes)
        return QStringLiteral("The preset name is too long.");
    return {};
}

QByteArray ModulePreset::toFileBytes() const
{
    return JsonUtil::dumpUtf8(toJson());
}

ModulePreset ModulePreset::fromFileBytes(const QByteArray &bytes, ModulePresetReader::Pool *pool)
{
    // The parser checks the UTF-8 of every text, and outside texts only
    // ASCII is valid JSON: a file the fast read takes is UTF-8.
    if (auto preset = ModulePresetReader::read(bytes, pool))
        return std::move(*preset);
    QStringDecoder decoder(QStringDecoder::Utf8);
    // decode() alone converts nothing: the text must be taken for the check to run.
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw JsonFormatError("the text is not UTF-8");
    return fromJson(JsonUtil::parse(bytes));
}

QString ModulePreset::toString() const
{
    return QStringLiteral("ModulePreset(%1, %2, %3 boards)").arg(fileName, guid.string()).arg(controlData.size());
}
