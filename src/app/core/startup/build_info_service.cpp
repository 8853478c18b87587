/*
 * Loads the commit id and build date from a JSON file, by default a Qt resource, and keeps them in
 * a static optional. init reads the file and initFromJson checks and stores the values; the
 * getters throw std::logic_error until that has happened. A different path must be set before init
 * to have an effect.
 */
#include "core/startup/build_info_service.h"

#include "core/json/json.h"

#include <QFile>

#include <optional>

namespace {

struct BuildInfo {
    QString commitId;
    QDateTime buildDate;
};

std::optional<BuildInfo> &held()
{
    static std::optional<BuildInfo> b;
    return b;
}

const BuildInfo &read()
{
    if (!held())
        throw std::logic_error("BuildInfoService read before init");
    return *held();
}

QString &path()
{
    static QString p = QStringLiteral(":/assets/json/build_info.json");
    return p;
}

}  // namespace

QString BuildInfoService::assetPath()
{
    return path();
}
void BuildInfoService::setAssetPath(const QString &p)
{
    path() = p;
}

QCoro::Task<> BuildInfoService::init()
{
    QFile f(assetPath());
    if (!f.open(QIODevice::ReadOnly))
        throw BuildInfoError("cannot read " + assetPath().toStdString() + ": " + f.errorString().toStdString());
    initFromJson(f.readAll());
    co_return;
}

void BuildInfoService::initFromJson(const QByteArray &text)
{
    // Checked before parsing, so a second run throws whatever its text holds, until
    // resetForTesting empties the holder.
    if (held())
        throw std::logic_error("BuildInfoService.init run twice");
    Json doc;
    try {
        doc = JsonUtil::parse(text);
    } catch (const JsonFormatError &e) {
        throw BuildInfoError(std::string("build info is not JSON: ") + e.what());
    }
    if (!doc.is_object() || !doc.contains("commit_id"))
        throw BuildInfoError("build info has no \"commit_id\"");
    const Json &commit = doc["commit_id"];
    // A commit id that is not a JSON string, such as the bare number 12345678, is taken as its
    // JSON text.
    const QString commitText = commit.is_string() ? JsonUtil::toQString(commit) : JsonUtil::dump(commit);
    if (commitText.size() < 7)
        throw BuildInfoError("build info \"commit_id\" is shorter than 7 characters: " + commitText.toStdString());
    if (!doc.contains("build_date") || !doc["build_date"].is_string())
        throw BuildInfoError("build info has no \"build_date\" text");
    const QString dateText = JsonUtil::toQString(doc["build_date"]);
    const QDateTime date = QDateTime::fromString(dateText, Qt::ISODateWithMs);
    if (!date.isValid())
        throw BuildInfoError("build info \"build_date\" is not an ISO 8601 date: " + dateText.toStdString());
    // Stored only after both fields have passed, so a failed run leaves the holder empty and can
    // be repeated. The length check above guarantees a full seven characters.
    held() = BuildInfo{commitText.left(7), date};
}

QString BuildInfoService::commitId()
{
    return read().commitId;
}
QDateTime BuildInfoService::buildDate()
{
    return read().buildDate;
}
void BuildInfoService::resetForTesting()
{
    held().reset();
}
