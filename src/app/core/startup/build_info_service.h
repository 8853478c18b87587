#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <stdexcept>

class BuildInfoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The commit and build date of this build, from the asset
// "assets/json/build_info.json" that the build generates and embeds.
class BuildInfoService {
public:
    // The embedded asset, as a Qt resource path, unless set (tests).
    static QString assetPath();
    static void setAssetPath(const QString &path);

    // Loads the embedded asset. Throws BuildInfoError when it is missing or
    // unreadable, when "commit_id" is absent or its text is shorter than 7
    // characters, or when "build_date" is absent or not an ISO 8601 text.
    static QCoro::Task<> init();
    // The same from a document's text.
    static void initFromJson(const QByteArray &text);

    // The first 7 characters of the commit id's text form.
    static QString commitId();
    static QDateTime buildDate();

    static void resetForTesting();
};
