/*
 * Copies, serialises and compares one path. Edits go through copyWith, which works on a copy and
 * leaves the original as it was. toJson and fromJson share their key names, so a key renamed in
 * one has to be renamed in the other. Preset cells are written as references and need the list of
 * known modules to be resolved again.
 */
#include "feature/host/domain/path.h"

namespace {
bool isClearing(const Bus &b)
{
    return b == Bus::clearing();
}

// A missing key and an explicit null both mean no bus; busJson writes the null form for an absent
// one.
std::optional<Bus> readBus(const Json &map, const char *key)
{
    auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return std::nullopt;
    return Bus::fromJson(JsonUtil::reqObject(map, key));
}

Json busJson(const std::optional<Bus> &b)
{
    return b ? b->toJson() : Json();
}
}  // namespace

Path Path::copyWith(const Changes &c) const
{
    // Fields left unset in the changes keep the copied value. is48VEnabled has no entry there, so
    // it is carried over as it is.
    Path p = *this;
    // An unset option already means "unchanged", so removal needs its own marker. The marker is
    // turned into nullopt here and is not stored in the copy.
    if (c.bus)
        p.bus = isClearing(*c.bus) ? std::nullopt : c.bus;
    if (c.creatorIndex)
        p.creatorPathIndex = *c.creatorIndex;
    if (c.hostIndex)
        p.hostPathIndex = *c.hostIndex;
    if (c.input)
        p.input = *c.input;
    if (c.inputBus)
        p.inputBus = isClearing(*c.inputBus) ? std::nullopt : c.inputBus;
    if (c.is48VLoading)
        p.is48VLoading = *c.is48VLoading;
    if (c.is48VOn)
        p.is48VOn = *c.is48VOn;
    if (c.label)
        p.label = *c.label;
    if (c.moduleRepositories)
        p.moduleRepositories = *c.moduleRepositories;
    if (c.output)
        p.output = *c.output;
    if (c.pathIndex)
        p.pathIndex = *c.pathIndex;
    if (c.presetModules)
        p.presetModules = *c.presetModules;
    return p;
}

Json Path::toJson() const
{
    Json j = Json::object();
    j["hostPathIndex"] = hostPathIndex;
    j["creatorPathIndex"] = creatorPathIndex;
    j["pathIndex"] = pathIndex;
    j["label"] = JsonUtil::toJson(label);
    Json presets = Json::array();
    // An empty cell is written as null instead of being skipped, so the cells below it keep their
    // row.
    for (const auto &m : presetModules)
        presets.push_back(m ? JsonUtil::toJson(m->reference()) : Json());
    j["presetModules"] = presets;
    j["input"] = JsonUtil::toJson(input);
    j["output"] = JsonUtil::toJson(output);
    j["is48VOn"] = is48VOn;
    j["is48VEnabled"] = is48VEnabled;
    j["is48VLoading"] = is48VLoading;
    j["bus"] = busJson(bus);
    j["inputBus"] = busJson(inputBus);
    return j;
}

Path Path::fromJson(const Json &map, const PresetCells &known)
{
    // An absent index reads as -1, the value a new Path starts with.
    auto intOr = [&](const char *key) { return JsonUtil::optInt32(map, key).value_or(-1); };
    Path p;
    p.hostPathIndex = intOr("hostPathIndex");
    p.creatorPathIndex = intOr("creatorPathIndex");
    p.pathIndex = intOr("pathIndex");
    p.label = JsonUtil::optString(map, "label").value_or(QString());
    p.input = JsonUtil::optString(map, "input").value_or(QString());
    p.output = JsonUtil::optString(map, "output").value_or(QString());
    p.is48VOn = JsonUtil::optBool(map, "is48VOn").value_or(false);
    p.is48VEnabled = JsonUtil::optBool(map, "is48VEnabled").value_or(false);
    p.is48VLoading = JsonUtil::optBool(map, "is48VLoading").value_or(false);
    p.bus = readBus(map, "bus");
    p.inputBus = readBus(map, "inputBus");
    if (auto it = map.find("presetModules"); it != map.end() && !it->is_null())
        for (const auto &e : JsonUtil::reqArray(map, "presetModules"))
            p.presetModules << PresetModulesWithNull::resolvePresetModule(known, e);
    return p;
}

QString Path::toString() const
{
    return QStringLiteral("Path") + JsonUtil::dump(toJson());
}

std::optional<int> Path::getHostRepositoryIndex(std::optional<int> hostIndex, const Path &path)
{
    // A path without a host index gets no number even when hostIndex is given. Otherwise host
    // index 0 is shown as 1.
    if (path.hostPathIndex == -1 || !hostIndex)
        return std::nullopt;
    return *hostIndex + 1;
}

// Module cells compare as pointers: two separate module objects with equal state make the paths
// unequal.
bool operator==(const Path &a, const Path &b)
{
    return a.hostPathIndex == b.hostPathIndex && a.creatorPathIndex == b.creatorPathIndex && a.label == b.label &&
        a.moduleRepositories == b.moduleRepositories && a.input == b.input && a.output == b.output && a.is48VOn == b.is48VOn &&
        a.is48VEnabled == b.is48VEnabled && a.is48VLoading == b.is48VLoading && a.bus == b.bus && a.inputBus == b.inputBus;
}
