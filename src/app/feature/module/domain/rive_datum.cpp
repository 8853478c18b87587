/*
 * Reads a board with its assets and controls for one channel side, writes it back, and flattens
 * the controls of several boards into preset entries. The side given to RiveDatum::fromJson is
 * handed down to each asset and control, so the object numbers in a board all belong to the side
 * in its monoPart.
 */
#include "feature/module/domain/rive_datum.h"

namespace {
// A missing or null size counts as 0.0.
double optionalReal(const Json &map, const char *key)
{
    auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return 0.0;
    return JsonUtil::reqReal(map, key);
}
}  // namespace

RiveDatum RiveDatum::copyWith(const Changes &c) const
{
    RiveDatum d = *this;
    // A set but empty list removes all controls; an unset one keeps them.
    if (c.riveControls)
        d.riveControls = *c.riveControls;
    if (c.index)
        d.index = *c.index;
    return d;
}

RiveDatum RiveDatum::fromJson(const Json &map, bool isRightPart)
{
    RiveDatum d;
    d.riveWidth = optionalReal(map, "riveWidth");
    d.riveHeight = optionalReal(map, "riveHeight");
    d.riveArtboard = JsonUtil::optString(map, "riveArtboard").value_or(QString());
    d.moduleInfo = JsonUtil::optString(map, "moduleInfo").value_or(QString());
    d.label = JsonUtil::optString(map, "label").value_or(QString());
    // A missing or null list leaves assets empty. A bad entry throws out of the whole read, so no
    // half-filled board is returned.
    if (auto it = map.find("assets"); it != map.end() && !it->is_null())
        for (const auto &e : JsonUtil::reqArray(map, "assets"))
            d.assets << RiveControlInformation::fromJson(e, isRightPart);
    d.initiallyLoaded = JsonUtil::optBool(map, "initiallyLoaded").value_or(false);
    if (auto it = map.find("riveControls"); it != map.end() && !it->is_null())
        for (const auto &e : JsonUtil::reqArray(map, "riveControls"))
            d.riveControls << RiveControl::fromJson(e, isRightPart);
    // Taken from the argument, not from the "monoPart" member that toJson writes, so a caller
    // reading a stored board back must pass the matching side.
    d.monoPart = isRightPart ? MonoPart::right : MonoPart::left;
    d.index = static_cast<int>(JsonUtil::optInt(map, "index").value_or(0));
    return d;
}

Json RiveDatum::toJson() const
{
    Json j = Json::object();
    j["riveWidth"] = riveWidth;
    j["riveHeight"] = riveHeight;
    j["riveArtboard"] = JsonUtil::toJson(riveArtboard);
    j["moduleInfo"] = JsonUtil::toJson(moduleInfo);
    Json assetsJson = Json::array();
    for (const auto &a : assets)
        assetsJson.push_back(a.toJson());
    j["assets"] = assetsJson;
    j["label"] = JsonUtil::toJson(label);
    j["initiallyLoaded"] = initiallyLoaded;
    Json controls = Json::array();
    for (const auto &c : riveControls)
        controls.push_back(c.toJson());
    j["riveControls"] = controls;
    j["monoPart"] = MonoParts::toJson(monoPart);
    j["index"] = index;
    return j;
}

QString RiveDatum::toString() const
{
    return QStringLiteral("RiveDatum") + QString::fromStdString(toJson().dump());
}

namespace RiveDataEx {
// Tags each control with its board's position in the list, not with the board's own index member.
// Two boards with two controls and one control give three entries numbered 0, 0 and 1, so the
// order of the boards matters to whoever reads the entries.
QList<PresetRive> presetRives(const QList<RiveDatum> &boards)
{
    QList<PresetRive> out;
    for (qsizetype b = 0; b < boards.size(); ++b)
        for (const auto &c : boards[b].riveControls)
            out << PresetRive{c.name, c.value, static_cast<int>(b)};
    return out;
}
}  // namespace RiveDataEx
