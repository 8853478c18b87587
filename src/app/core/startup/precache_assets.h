#pragma once

#include <QCoroTask>
#include <QImage>
#include <QString>
#include <QStringList>

// Decodes the raster icons into a cache ahead of their first use.
class PrecacheAssets {
public:
    // The 21 requests in order ("expand" twice).
    static const QStringList &iconNames();
    // Where the icons are looked up; the embedded "assets/images/app_icon/"
    // unless set (tests).
    static QString assetRoot();
    static void setAssetRoot(const QString &root);

    // Starts one load per name and completes when all have completed. A
    // missing or undecodable asset does not stop the others: its request
    // completes and the failure is reported as a warning.
    static QCoro::Task<> preCacheIconAssets();

    // The decoded icon, or a null image when it was not loaded.
    static QImage cached(const QString &name);
    static void clearCache();
};
