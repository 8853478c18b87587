/*
 * Copies, prints and searches split parts and turns them into JSON and back. Each index read from
 * JSON passes through indexOrMinusOne, so a missing or unreadable key gives the same -1 that a
 * default-built part holds, and a damaged entry still yields a usable object.
 */
#include "feature/module/domain/split_part.h"

namespace {
int indexOrMinusOne(const Json &map, const char *key)
{
    if (!map.is_object())
        return -1;
    auto it = map.find(key);
    if (it == map.end())
        return -1;
    if (it->is_number_integer())
        return static_cast<int>(it->get<int64_t>());
    // The text form of the value, parsed as a whole integer.
    const QString text = it->is_string() ? JsonUtil::toQString(*it) : QString::fromStdString(it->dump());
    // toInt takes the whole text or nothing: "12" gives 12, while "12a", a dumped 3.5 or a number
    // too large for int gives -1.
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : -1;
}
}  // namespace

SplitPart SplitPart::copyWith(const Changes &c) const
{
    // A change left empty keeps the present index; a change of -1 counts as given and overwrites
    // it.
    return SplitPart(moduleSplitPart, c.creatorIndex.value_or(creatorIndex), c.pathIndex.value_or(pathIndex),
                     c.moduleRepoIndex.value_or(moduleRepoIndex));
}

Json SplitPart::toJson() const
{
    Json j = Json::object();
    j["moduleSplitPart"] = JsonUtil::toJson(ModuleSplitParts::toJson(moduleSplitPart));
    j["creatorIndex"] = creatorIndex;
    j["pathIndex"] = pathIndex;
    j["moduleRepoIndex"] = moduleRepoIndex;
    return j;
}

SplitPart SplitPart::fromJson(const Json &map)
{
    ModuleSplitPart part = ModuleSplitPart::left;
    if (map.is_object()) {
        auto it = map.find("moduleSplitPart");
        if (it != map.end() && it->is_string())
            part = ModuleSplitParts::fromJson(JsonUtil::toQString(*it)).value_or(ModuleSplitPart::left);
    }
    return SplitPart(part, indexOrMinusOne(map, "creatorIndex"), indexOrMinusOne(map, "pathIndex"),
                     indexOrMinusOne(map, "moduleRepoIndex"));
}

QString SplitPart::toString() const
{
    return QStringLiteral("SplitPart(moduleSplitPart: %1, creatorIndex: %2, pathIndex: %3, moduleRepoIndex: %4)")
        .arg(::toString(moduleSplitPart))
        .arg(creatorIndex)
        .arg(pathIndex)
        .arg(moduleRepoIndex);
}

namespace SplitPartListExtension {
int findSplitPartIndex(const QList<SplitPart> &parts, int creatorIndex, int moduleRepoIndex, std::optional<int> pathIndex)
{
    // -1 stands for no host path, so searching for it would match parts that merely have none.
    if (pathIndex && *pathIndex != -1) {
        for (qsizetype i = 0; i < parts.size(); ++i)
            if (parts[i].pathIndex == *pathIndex && parts[i].moduleRepoIndex == moduleRepoIndex)
                return static_cast<int>(i);
    }
    // Also runs when the given pathIndex matched nothing, so a part whose host path has changed is
    // still found by its column.
    for (qsizetype i = 0; i < parts.size(); ++i)
        if (parts[i].creatorIndex == creatorIndex && parts[i].moduleRepoIndex == moduleRepoIndex)
            return static_cast<int>(i);
    return -1;
}
}  // namespace SplitPartListExtension
