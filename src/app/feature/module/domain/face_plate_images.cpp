#include "feature/module/domain/face_plate_images.h"

#include <QGuiApplication>
#include <QHash>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>

namespace face_plate_images {

namespace {

struct Entry {
    QImage image;
    QHash<int, QImage> byHeight;
};

struct Alias {
    QByteArray bytes;  // holds the buffer, so its address is not reused while listed
    std::shared_ptr<Entry> entry;
};

// A handful of models at a time; the bound keeps files of models long gone
// from piling up.
constexpr int kMaxEntries = 64;

struct Cache {
    QHash<QByteArray, std::shared_ptr<Entry>> byBytes;
    // Modules of one model share one buffer of its file: its address finds
    // the entry without hashing the bytes.
    QHash<const char *, Alias> byAddress;
    // Pictures scaled to a size, by picture and size.
    std::map<std::tuple<qint64, int, int>, QImage> bySize;
    int decodes = 0;
};

Cache &cache()
{
    static Cache c;
    return c;
}

Entry *entryFor(const QByteArray &png)
{
    if (png.isEmpty())
        return nullptr;
    auto &c = cache();
    if (auto at = c.byAddress.constFind(png.constData()); at != c.byAddress.cend() && at->bytes.size() == png.size())
        return at->entry.get();
    auto it = c.byBytes.find(png);
    if (it == c.byBytes.end()) {
        if (c.byBytes.size() >= kMaxEntries) {
            c.byBytes.clear();
            c.byAddress.clear();
        }
        ++c.decodes;
        it = c.byBytes.insert(png, std::make_shared<Entry>(Entry{decode(png, pixelRatio()), {}}));
    }
    if (c.byAddress.size() >= 4 * kMaxEntries)
        c.byAddress.clear();
    c.byAddress.insert(png.constData(), Alias{png, *it});
    return it->get();
}

}  // namespace

qreal pixelRatio()
{
    qreal ratio = 1;
    if (qGuiApp)
        for (const QScreen *screen : QGuiApplication::screens())
            ratio = std::max(ratio, screen->devicePixelRatio());
    return ratio;
}

QSize keptSize(QSize picture, qreal pixelRatio)
{
    if (picture.isEmpty())
        return picture;
    const double cover = std::max(double(kLargestBox.width()) / picture.width(), double(kLargestBox.height()) / picture.height());
    const double scale = cover * pixelRatio;
    if (scale >= 1)
        return picture;
    return QSize(std::max(1, int(std::ceil(picture.width() * scale))), std::max(1, int(std::ceil(picture.height() * scale))));
}

QImage decode(const QByteArray &png, qreal pixelRatio)
{
    QImage picture = QImage::fromData(png);
    if (picture.isNull())
        return picture;
    const QSize kept = keptSize(picture.size(), pixelRatio);
    if (picture.size() != kept)
        picture = picture.scaled(kept, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return picture;
}

void remember(const QByteArray &png, const QImage &picture)
{
    if (png.isEmpty() || picture.isNull())
        return;
    auto &c = cache();
    if (auto at = c.byAddress.constFind(png.constData()); at != c.byAddress.cend() && at->bytes.size() == png.size())
        return;
    // By the buffer only: hashing a large file's bytes on the loop would
    // cost much of what the decode off it saved. Modules of a model share
    // one buffer, so the views find it by its address.
    if (c.byAddress.size() >= 4 * kMaxEntries)
        c.byAddress.clear();
    c.byAddress.insert(png.constData(), Alias{png, std::make_shared<Entry>(Entry{picture, {}})});
}

QImage image(const QByteArray &png)
{
    const Entry *e = entryFor(png);
    return e ? e->image : QImage();
}

QImage scaledToHeight(const QByteArray &png, int height)
{
    Entry *e = entryFor(png);
    if (!e || e->image.isNull() || height <= 0)
        return QImage();
    auto it = e->byHeight.find(height);
    if (it == e->byHeight.end())
        it = e->byHeight.insert(height, e->image.scaledToHeight(height, Qt::SmoothTransformation));
    return *it;
}

QImage scaled(const QImage &image, QSize size)
{
    if (image.isNull() || size.isEmpty())
        return QImage();
    if (image.size() == size)
        return image;
    auto &bySize = cache().bySize;
    const auto key = std::make_tuple(image.cacheKey(), size.width(), size.height());
    if (const auto it = bySize.find(key); it != bySize.end())
        return it->second;
    if (bySize.size() >= std::size_t(kMaxEntries))
        bySize.clear();
    return bySize.emplace(key, image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)).first->second;
}

int decodeCount()
{
    return cache().decodes;
}

}  // namespace face_plate_images
