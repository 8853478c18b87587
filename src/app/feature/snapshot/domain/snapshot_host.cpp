/*
 * Copies a snapshot host, prints it and moves it to and from JSON. Reading depends on order: the
 * preset modules come first, because the paths are resolved against them. A malformed member ends
 * the read with an exception, so a caller never gets a half-filled host.
 */
#include "feature/snapshot/domain/snapshot_host.h"

#include <QStringList>

#include <string>

const SnapshotHost &SnapshotHost::empty()
{
    // isEmpty() compares with this by value, so any host whose fields all have their defaults
    // counts as empty, not just this instance.
    static const SnapshotHost e;
    return e;
}

QString SnapshotHost::toString() const
{
    const auto join = [](const auto &list) {
        QStringList texts;
        for (const auto &x : list)
            texts << x.toString();
        return texts.join(QStringLiteral(", "));
    };
    return QStringLiteral("SnapshotHost(\n  paths: [%1],\n  busses: [%2],\n  inputPorts: [%3],\n  outputPorts: [%4],\n"
                          "  presetModules: [%5],\n  slotCount: %6,\n  hostName: %7\n)")
        .arg(join(paths))
        .arg(join(busses))
        .arg(join(inputPorts))
        .arg(join(outputPorts))
        .arg(join(presetModules))
        .arg(slotCount)
        .arg(hostName);
}

SnapshotHost SnapshotHost::copyWith(std::optional<QList<Path>> newPaths, std::optional<QString> serialNumber) const
{
    SnapshotHost h = *this;
    // An unset argument keeps the copied value, while an empty list that is set removes all paths.
    if (newPaths)
        h.paths = std::move(*newPaths);
    if (serialNumber)
        h.hostName = std::move(*serialNumber);
    return h;
}

namespace {
template<typename T>
Json arrayOf(const QList<T> &list)
{
    // Starting from an array makes an empty list come out as [] rather than null, which the
    // required members need when read back.
    Json a = Json::array();
    for (const auto &x : list)
        a.push_back(x.toJson());
    return a;
}

// A required (or, with `optional`, absent or null) array of objects.
template<typename Read>
void readObjects(const Json &map, const char *key, bool optional, Read read)
{
    auto it = map.find(key);
    // Only an optional member may be missing or null; its list then stays empty. A required one
    // goes on to reqArray().
    if (optional && (it == map.end() || it->is_null()))
        return;
    for (const auto &e : JsonUtil::reqArray(map, key)) {
        // Checked here so that the error can name the member that holds the bad element.
        if (!e.is_object())
            throw JsonFormatError(std::string("member \"") + key + "\" holds a value that is not an object");
        read(e);
    }
}
}  // namespace

Json SnapshotHost::toJson() const
{
    Json j = Json::object();
    j["paths"] = arrayOf(paths);
    j["busses"] = arrayOf(busses);
    j["inputPorts"] = arrayOf(inputPorts);
    j["outputPorts"] = arrayOf(outputPorts);
    j["presetModules"] = arrayOf(presetModules);
    j["slotCount"] = slotCount;
    j["hostName"] = JsonUtil::toJson(hostName);
    return j;
}

SnapshotHost SnapshotHost::fromJson(const Json &map)
{
    if (!map.is_object())
        throw JsonFormatError("a snapshot host is not an object");
    SnapshotHost h;
    readObjects(map, "presetModules", true, [&](const Json &e) { h.presetModules << PresetModule::fromJson(e); });
    // Gathers the modules in host order before any path is read, since Path::fromJson() takes them
    // as its second argument.
    PresetCells known;
    known.reserve(h.presetModules.size());
    for (const auto &m : h.presetModules)
        known << m;
    readObjects(map, "paths", false, [&](const Json &e) { h.paths << Path::fromJson(e, known); });
    readObjects(map, "busses", false, [&](const Json &e) { h.busses << Bus::fromJson(e); });
    readObjects(map, "inputPorts", false, [&](const Json &e) { h.inputPorts << Port::fromJson(e); });
    readObjects(map, "outputPorts", false, [&](const Json &e) { h.outputPorts << Port::fromJson(e); });
    h.slotCount = JsonUtil::reqInt32(map, "slotCount");
    // The second key is looked up only if the first gives nothing: with hostName "A1" and
    // serialNumber "B2" the result is "A1".
    auto name = JsonUtil::optString(map, "hostName");
    if (!name)
        name = JsonUtil::optString(map, "serialNumber");
    h.hostName = name.value_or(QString());
    return h;
}

namespace SnapshotHostExtension {
QList<Path> paths(const QList<SnapshotHost> &hosts)
{
    QList<Path> out;
    // Appends the elements, not the list: hosts with 2 and 3 paths give 5 entries, and entry 2 is
    // the second host's first path.
    for (const auto &h : hosts)
        out << h.paths;
    return out;
}

QList<SnapshotHost> fullCopy(const QList<SnapshotHost> &hosts)
{
    QList<SnapshotHost> out;
    out.reserve(hosts.size());
    for (const auto &h : hosts)
        out << h.copyWith();
    return out;
}
}  // namespace SnapshotHostExtension
