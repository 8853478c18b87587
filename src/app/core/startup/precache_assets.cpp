/*
 * Decodes the listed PNG icons into a process-wide hash keyed by bare name. preCacheIconAssets()
 * makes one task per name, each task reads its file below root() and inserts the image, and
 * cached() looks it up later. A changed root affects later loads only: images decoded before stay
 * until they are replaced or clearCache() runs.
 */
#include "core/startup/precache_assets.h"

#include "async/when_all.h"

#include <QHash>
#include <QImageReader>
#include <QtDebug>

namespace {

QString &root()
{
    static QString r = QStringLiteral(":/assets/images/app_icon/");
    return r;
}

QHash<QString, QImage> &cache()
{
    static QHash<QString, QImage> c;
    return c;
}

// Takes the name by value, because a reference parameter could dangle if the coroutine outlived
// its argument.
QCoro::Task<> precacheOne(QString name)
{
    const QString path = root() + name + QStringLiteral(".png");
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull()) {
        qWarning().noquote() << QStringLiteral("Unable to load asset: %1 (%2)").arg(path, reader.errorString());
        co_return;
    }
    // The second "expand" request replaces the entry of the first, so the 21 requests fill at most
    // 20 keys.
    cache().insert(name, image);
}

}  // namespace

const QStringList &PrecacheAssets::iconNames()
{
    static const QStringList names{QStringLiteral("add"),           QStringLiteral("caret_right"), QStringLiteral("clear"),
                                   QStringLiteral("download_tray"), QStringLiteral("expand"),      QStringLiteral("gang"),
                                   QStringLiteral("lock"),          QStringLiteral("minus"),       QStringLiteral("preset"),
                                   QStringLiteral("reorder"),       QStringLiteral("shrink"),      QStringLiteral("side_chain"),
                                   QStringLiteral("split"),         QStringLiteral("stereo"),      QStringLiteral("sync"),
                                   QStringLiteral("trash"),         QStringLiteral("unlock"),      QStringLiteral("update"),
                                   QStringLiteral("upload_tray"),   QStringLiteral("expand"),      QStringLiteral("zoom_in")};
    return names;
}

QString PrecacheAssets::assetRoot()
{
    return root();
}

void PrecacheAssets::setAssetRoot(const QString &r)
{
    // Names are appended directly, so "icons" is kept as "icons/" and gives paths such as
    // "icons/add.png".
    root() = r.endsWith('/') ? r : r + QLatin1Char('/');
}

QCoro::Task<> PrecacheAssets::preCacheIconAssets()
{
    std::vector<QCoro::Task<>> requests;
    for (const auto &name : iconNames())
        requests.push_back(precacheOne(name));
    co_await morvi::whenAll(std::move(requests));
}

QImage PrecacheAssets::cached(const QString &name)
{
    // value() does not insert a missing key, as operator[] would.
    return cache().value(name);
}

void PrecacheAssets::clearCache()
{
    cache().clear();
}
