#include "feature/module/presentation/widget/face_plate_images.h"

#include <QHash>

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
        it = c.byBytes.insert(png, std::make_shared<Entry>(Entry{QImage::fromData(png), {}}));
    }
    if (c.byAddress.size() >= 4 * kMaxEntries)
        c.byAddress.clear();
    c.byAddress.insert(png.constData(), Alias{png, *it});
    return it->get();
}

}  // namespace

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
