/*
 * Copies snapshots, prints them and turns them into JSON and back. Reading accepts several
 * layouts: the helpers first find which member holds the hosts or the gangs, then check that it is
 * a list of objects, and only then is each element parsed. The name of the member found travels
 * along, so that an error points at the key the document really used.
 */
#include "feature/snapshot/domain/snapshot.h"

#include <QStringList>

namespace {
template<typename T>
QString joined(const QList<T> &list)
{
    QStringList texts;
    for (const auto &x : list)
        texts << x.toString();
    return QStringLiteral("[") + texts.join(QStringLiteral(", ")) + QStringLiteral("]");
}

// Chosen over the template for conflicts, since these are pointers and may be null.
QString joined(const QList<SnapshotConflictPtr> &list)
{
    QStringList texts;
    for (const auto &c : list)
        texts << (c ? c->toString() : QStringLiteral("null"));
    return QStringLiteral("[") + texts.join(QStringLiteral(", ")) + QStringLiteral("]");
}

// Every element must be an object; `key` names the member in the error.
const Json &objectArray(const Json &value, const char *key)
{
    // Returns the very value passed in, so the caller must keep that value alive while looping
    // over the result. An empty list passes.
    if (!value.is_array())
        throw JsonFormatError(std::string("member \"") + key + "\" is not a list");
    for (const auto &e : value)
        if (!e.is_object())
            throw JsonFormatError(std::string("member \"") + key + "\" holds a value that is not an object");
    return value;
}

// The key "presetCreators" is tried only if "hosts" is missing or null; an empty "hosts" list is
// final. With neither present the snapshot simply has no hosts.
QList<SnapshotHost> readHosts(const Json &map)
{
    const char *key = "hosts";
    auto it = map.find(key);
    if (it == map.end() || it->is_null()) {
        key = "presetCreators";
        it = map.find(key);
    }
    QList<SnapshotHost> hosts;
    if (it == map.end() || it->is_null())
        return hosts;
    for (const auto &h : objectArray(*it, key))
        hosts << SnapshotHost::fromJson(h);
    return hosts;
}

// The first of the gang forms that applies; the forms that do not apply fall
// through to the next.
std::optional<Json> gangArray(const Json &map, const char *&key)
{
    // Points into the document without copying. A member that is JSON null still gives a pointer,
    // and the type tests below then reject it.
    const auto member = [&](const Json &object, const char *name) -> const Json * {
        if (!object.is_object())
            return nullptr;
        auto it = object.find(name);
        return it == object.end() ? nullptr : &*it;
    };
    const auto decoded = [](const Json &text, const char *name) {
        Json parsed;
        const QByteArray bytes = JsonUtil::toQString(text).toUtf8();
        JsonUtil::requireDepth(bytes);  // named as such, not as a text that is no list
        try {
            parsed = JsonUtil::parse(bytes);
        } catch (const JsonFormatError &) {
            // Replaces the parser's error with one that names the member.
            throw JsonFormatError(std::string("member \"") + name + "\" is not JSON text of a list");
        }
        if (!parsed.is_array())
            throw JsonFormatError(std::string("member \"") + name + "\" is not JSON text of a list");
        return parsed;
    };
    // Only a real list counts here; text under this key is not decoded and the search moves on.
    if (const Json *g = member(map, "gangDatas"); g && g->is_array()) {
        key = "gangDatas";
        return *g;
    }
    // Text under "gangs" settles the matter: "[]" gives an empty list, and text that cannot be
    // decoded throws instead of falling through to "panel". Null or a number does fall through.
    if (const Json *g = member(map, "gangs")) {
        key = "gangs";
        if (g->is_string())
            return decoded(*g, key);
        if (g->is_array())
            return *g;
    }
    if (const Json *panel = member(map, "panel"); panel && panel->is_object()) {
        if (const Json *g = member(*panel, "gangs")) {
            key = "panel.gangs";
            if (g->is_string())
                return decoded(*g, key);
            if (g->is_array())
                return *g;
        }
    }
    return std::nullopt;
}
}  // namespace

Snapshot Snapshot::copyWith(const Changes &c) const
{
    Snapshot s;
    s.id = c.id.value_or(id);
    // Hosts handed in are taken as they are; only the present ones go through fullCopy.
    s.hosts = c.hosts ? *c.hosts : SnapshotHostExtension::fullCopy(hosts);
    s.gangDatas = GangDataListExtension::fullCopy(gangDatas);
    // An empty list that is given still replaces the old conflicts; only a missing one keeps them.
    // Kept conflicts are the same objects, so the copy's conflicts still compare equal.
    s.conflicts = c.conflicts.value_or(conflicts);
    s.filtered = c.filtered.value_or(filtered);
    s.infinite = c.infinite.value_or(infinite);
    return s;
}

// Reading the result back gives an empty id and infinite as false, so a caller that needs these
// must set them again.
Json Snapshot::toJson() const
{
    Json j = Json::object();
    Json hostArray = Json::array();
    for (const auto &h : hosts)
        hostArray.push_back(h.toJson());
    j["hosts"] = hostArray;
    Json gangs = Json::array();
    for (const auto &g : gangDatas)
        gangs.push_back(g.toJson());
    j["gangDatas"] = gangs;
    return j;
}

Snapshot Snapshot::fromJson(const Json &map)
{
    if (!map.is_object())
        throw JsonFormatError("a snapshot is not an object");
    Snapshot s;
    // An id that is not a string is ignored, not an error, and leaves the id empty.
    if (auto it = map.find("id"); it != map.end() && it->is_string())
        s.id = JsonUtil::toQString(*it);
    s.hosts = readHosts(map);
    const char *gangKey = "gangDatas";
    // The named optional keeps the list alive for the whole loop, because objectArray returns a
    // reference into it.
    if (const auto gangs = gangArray(map, gangKey))
        for (const auto &g : objectArray(*gangs, gangKey))
            s.gangDatas << GangData::fromJson(g);
    s.infinite = JsonUtil::optBool(map, "infinite").value_or(false);
    return s;
}

QString Snapshot::toString() const
{
    // One arg call with all the texts fills the markers in a single pass, so a "%2" inside an id
    // is not replaced by the hosts.
    return QStringLiteral("Snapshot(id: %1, hosts: %2, gangDatas: %3, conflicts: %4, filtered: %5, infinite: %6)")
        .arg(id, joined(hosts), joined(gangDatas), joined(conflicts), filtered ? QStringLiteral("true") : QStringLiteral("false"),
             infinite ? QStringLiteral("true") : QStringLiteral("false"));
}

namespace SnapshotListExtension {
// Copies each snapshot through its own copyWith, so hosts and gangs are copied too and the order
// stays.
QList<Snapshot> copyWith(const QList<Snapshot> &snapshots)
{
    QList<Snapshot> out;
    out.reserve(snapshots.size());
    for (const auto &s : snapshots)
        out << s.copyWith();
    return out;
}
}  // namespace SnapshotListExtension
