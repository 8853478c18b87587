/*
 * Turns module records and their stored animation-input values into JSON and back, and looks
 * records up in lists. Reading throws on a bad required member, while absent optional ones get the
 * same defaults as a fresh record. Resolving a reference builds on that reading: it takes a
 * number, a text such as "12-left" or a whole object, and gives an empty result when the reference
 * names nothing or an exception is caught. Lookups go in list order, so the earliest match wins.
 */
#include "feature/preset/domain/preset_module.h"

#include "core/log/log.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

Json PresetRive::toJson() const
{
    Json j = Json::object();
    j["name"] = JsonUtil::toJson(name);
    j["value"] = value;
    j["riveDatumIndex"] = riveDatumIndex;
    return j;
}

PresetRive PresetRive::fromJson(const Json &map)
{
    PresetRive r;
    r.name = JsonUtil::reqString(map, "name");
    // Tested first because at() would report a missing key with the JSON library's own exception
    // instead of JsonFormatError.
    if (!map.contains("value"))
        throw JsonFormatError("member \"value\" is missing");
    const Json &v = map.at("value");
    // A string is taken as it is, any other kind by its JSON text: 3 gives "3" and reads as 3.0,
    // while null, true or an object gives text that fails the conversion below.
    const QString text = v.is_string() ? JsonUtil::toQString(v) : QString::fromStdString(v.dump());
    bool ok = false;
    // Reads in the C locale whatever the system language, so "1.5" is accepted and "1,5" is
    // refused.
    r.value = text.trimmed().toDouble(&ok);
    if (!ok)
        throw JsonFormatError("member \"value\" is not a number");
    // The text parser takes "nan" and "inf"; no such value may reach a module.
    if (!std::isfinite(r.value))
        throw JsonFormatError("member \"value\" is not a finite number");
    r.riveDatumIndex = JsonUtil::reqInt32(map, "riveDatumIndex");
    return r;
}

QString PresetRive::toString() const
{
    return QStringLiteral("PresetRive(name: %1, value: %2, riveDatumIndex: %3)").arg(name).arg(value).arg(riveDatumIndex);
}

PresetModule PresetModule::copyWith(int newId) const
{
    PresetModule m = *this;
    m.id = newId;
    return m;
}

Json PresetModule::toJson() const
{
    Json j = Json::object();
    j["id"] = id;
    j["guid"] = guid.toJson();
    j["name"] = JsonUtil::toJson(name);
    j["isStereo"] = isStereo;
    j["slotNumber"] = slotNumber;
    j["serialNumber"] = JsonUtil::toJson(serialNumber);
    // Written even when empty, since fromJson requires this member.
    Json rives = Json::array();
    for (const auto &r : presetRives)
        rives.push_back(r.toJson());
    j["presetRives"] = rives;
    j["stereoPart"] = JsonUtil::toJson(stereoPart);
    Json parts = Json::array();
    for (const auto &p : splitParts)
        parts.push_back(p.toJson());
    j["splitParts"] = parts;
    j["chainedBusNumber"] = chainedBusNumber;
    j["chainedBusColorValue"] = chainedBusColorValue;
    j["secondChainedBusNumber"] = secondChainedBusNumber;
    j["secondChainedBusColorValue"] = secondChainedBusColorValue;
    return j;
}

PresetModule PresetModule::fromJson(const Json &map)
{
    PresetModule m;
    m.guid = GUID::fromJson(JsonUtil::reqObject(map, "guid"));
    m.name = JsonUtil::reqString(map, "name");
    m.isStereo = JsonUtil::reqBool(map, "isStereo");
    m.slotNumber = JsonUtil::reqInt32(map, "slotNumber");
    m.serialNumber = JsonUtil::reqString(map, "serialNumber");
    for (const auto &r : JsonUtil::reqArray(map, "presetRives")) {
        if (!r.is_object())
            throw JsonFormatError("member \"presetRives\" holds a value that is not an object");
        m.presetRives << PresetRive::fromJson(r);
    }
    // A record without an id gets -1, the value that resolvePresetModule takes for no record when
    // a path gives it as a number.
    m.id = JsonUtil::optInt32(map, "id").value_or(-1);
    m.stereoPart = JsonUtil::optString(map, "stereoPart").value_or(QString());
    // Absent and null both mean no split parts; a value of another type still goes to reqArray and
    // is not passed over.
    if (auto it = map.find("splitParts"); it != map.end() && !it->is_null()) {
        for (const auto &p : JsonUtil::reqArray(map, "splitParts")) {
            if (!p.is_object())
                throw JsonFormatError("member \"splitParts\" holds a value that is not an object");
            m.splitParts << SplitPart::fromJson(p);
        }
    }
    m.chainedBusNumber = JsonUtil::optInt32(map, "chainedBusNumber").value_or(0);
    // The colour fields are 64 bits wide: a value such as 0xFF05D3FF (4278572031) is above the
    // largest signed 32-bit int, 2147483647.
    m.chainedBusColorValue = JsonUtil::optInt(map, "chainedBusColorValue").value_or(0);
    m.secondChainedBusNumber = JsonUtil::optInt32(map, "secondChainedBusNumber").value_or(0);
    m.secondChainedBusColorValue = JsonUtil::optInt(map, "secondChainedBusColorValue").value_or(0);
    return m;
}

QString PresetModule::toString() const
{
    return QStringLiteral("PresetModule") + QString::fromStdString(toJson().dump());
}

namespace PresetModulesWithNull {
namespace {
// The caller passes the part already trimmed and in lower case, as only the record's side is
// normalised here. An empty part matches either half: with 7 left and 7 right known, part "right"
// gives the second record and an empty part the first.
std::optional<PresetModule> firstWithId(const QList<std::optional<PresetModule>> &known, int id, const QString &part)
{
    for (const auto &m : known) {
        if (!m || m->id != id)
            continue;
        if (part.isEmpty() || m->stereoPart.trimmed().toLower() == part)
            return m;
    }
    return std::nullopt;
}

// Gives nothing for text that is not a base 10 int, including one out of range such as
// "2147483648".
std::optional<int> decimal(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? std::optional<int>(v) : std::nullopt;
}
}  // namespace

std::optional<PresetModule> resolvePresetModule(const QList<std::optional<PresetModule>> &known, const Json &reference)
{
    try {
        if (reference.is_null())
            return std::nullopt;
        if (reference.is_number_integer()) {
            // A number no id can hold names no record (it must not wrap onto one).
            const int id = JsonUtil::toInt32(reference, "presetModules");
            // Records that never got an id hold -1, so without this test the number would find the
            // first of them. The text "-1" ends empty too: it splits into "" and "1", and "" is no
            // number.
            if (id == -1)
                return std::nullopt;
            return firstWithId(known, id, QString());
        }
        if (reference.is_string()) {
            const QString text = JsonUtil::toQString(reference).trimmed();
            if (text.isEmpty())
                return std::nullopt;
            if (text.contains(QLatin1Char('-'))) {
                // "12-left" gives id 12 and part "left". "12-", which reference() writes for a
                // record with no stereo part, gives an empty part and so matches the first record
                // with id 12.
                const QStringList pieces = text.split(QLatin1Char('-'));
                const auto id = decimal(pieces.at(0).trimmed());
                if (!id)
                    return std::nullopt;
                const QString part = pieces.size() > 1 ? pieces.at(1).trimmed().toLower() : QString();
                return firstWithId(known, *id, part);
            }
            const auto id = decimal(text);
            if (!id)
                return std::nullopt;
            return firstWithId(known, *id, QString());
        }
        // An object carries its own record, so the known list is not consulted.
        if (reference.is_object())
            return PresetModule::fromJson(reference);
        return std::nullopt;
    } catch (const std::exception &e) {
        Log::d(QString::fromUtf8(e.what()) + QStringLiteral(" "));
        return std::nullopt;
    }
}
}  // namespace PresetModulesWithNull

namespace PresetModulesWithNull {
std::optional<PresetModule> getPresetModuleBySlotNumber(const QList<std::optional<PresetModule>> &records, int slot)
{
    for (const auto &m : records)
        if (m && m->slotNumber == slot)
            return m;
    // A second pass rather than a test in the first, so that an exact match wins wherever it
    // stands: for slot 4, a record at 4 is chosen even when a stereo record at 3 comes earlier in
    // the list.
    for (const auto &m : records)
        if (m && m->slotNumber == slot - 1 && m->isStereo)
            return m;
    return std::nullopt;
}
}  // namespace PresetModulesWithNull

namespace PresetModulesExt {
QList<PresetModule> removeDuplicationsFromStereo(const QList<PresetModule> &records)
{
    QList<PresetModule> kept;
    for (const auto &m : records) {
        // The test is one-sided, so order matters: a kept record with an empty part drops a later
        // "left" of the same id and GUID, but a kept "left" does not drop a later one with an
        // empty part.
        const bool repeated = std::any_of(kept.begin(), kept.end(), [&](const PresetModule &k) {
            return k.id == m.id && k.guid == m.guid && (k.stereoPart.isEmpty() || k.stereoPart == m.stereoPart);
        });
        if (!repeated)
            kept << m;
    }
    return kept;
}
}  // namespace PresetModulesExt
