/*
 * Keeps a table of tab indexes in memory and mirrors it to one preference as JSON text. Reads are
 * answered from the table alone; initialize() refills it from the preference, and setTabIndex()
 * changes it at once and then queues a write of a full snapshot. The writes form a chain in which
 * each waits on the completer of the one before and then completes its own, so snapshots are
 * stored in the order they were taken. flush() waits on the end of that chain.
 */
#include "core/services/artboard_tab/artboard_tab_service.h"

#include "async/completer.h"
#include "async/detached.h"
#include "core/json/json.h"
#include "core/log/log.h"
#include "core/platform/platform_services.h"

#include <limits>

const QString ArtboardTabService::preferenceKey = QStringLiteral("savedArtboardTabs");

namespace {
Json &table()
{
    static Json t = Json::object();
    return t;
}

// The write started last; each write waits for the one before it.
morvi::Completer<> &lastWrite()
{
    // Starts out completed, so the first write has nothing to wait for.
    static morvi::Completer<> c = [] {
        morvi::Completer<> done;
        done.complete();
        return done;
    }();
    return c;
}

// Reads a stored index leniently: 7 and "7" both give 7, while 2.5, "x" or 3000000000 gives 0.
// Each loaded entry is therefore an int, which getIndex() and savedArtboardTabs() rely on.
int indexOf(const Json &value)
{
    if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max() ? static_cast<int>(v) : 0;
    }
    if (value.is_string()) {
        bool ok = false;
        const int v = QString::fromStdString(value.get<std::string>()).toInt(&ok, 10);
        return ok ? v : 0;
    }
    return 0;
}

// Takes its arguments by value so that the coroutine's frame keeps them after setTabIndex() has
// returned.
QCoro::Task<> writeAfter(morvi::Completer<> previous, morvi::Completer<> mine, QString text)
{
    co_await previous;
    try {
        auto &preferences = PlatformServices::instance().require<PreferencesService>();
        co_await preferences.set(ArtboardTabService::preferenceKey, QVariant(text));
    } catch (const std::exception &e) {
        Log::e(QStringLiteral("ArtboardTabService.setTabIndex Error: ") + QString::fromUtf8(e.what()), QString::fromUtf8(e.what()));
    }
    // Reached after a logged failure too; otherwise the next write and flush() would go on
    // waiting.
    mine.complete();
}
}  // namespace

QCoro::Task<> ArtboardTabService::initialize()
{
    table() = Json::object();
    try {
        auto &preferences = PlatformServices::instance().require<PreferencesService>();
        const auto text = preferences.getString(preferenceKey);
        if (!text)
            co_return;
        const Json stored = JsonUtil::parse(*text);
        if (stored.is_null())
            co_return;
        if (!stored.is_object())
            throw JsonFormatError("savedArtboardTabs is not a JSON object");
        // Built aside and moved in whole, so a throw midway leaves the table empty, not half
        // filled.
        Json loaded = Json::object();
        for (auto it = stored.begin(); it != stored.end(); ++it)
            loaded[it.key()] = indexOf(it.value());
        table() = std::move(loaded);
    } catch (const std::exception &e) {
        Log::e(QStringLiteral("ArtboardTabService.initialize Error: ") + QString::fromUtf8(e.what()), QString::fromUtf8(e.what()));
    }
}

std::optional<int> ArtboardTabService::getIndex(const QString &key)
{
    const auto it = table().find(key.toStdString());
    if (it == table().end())
        return std::nullopt;
    return it->get<int>();
}

void ArtboardTabService::setTabIndex(int index, const QString &key)
{
    try {
        table()[key.toStdString()] = index;
        const QString text = JsonUtil::dump(table());
        morvi::Completer<> previous = lastWrite();
        morvi::Completer<> mine;
        // Becomes the end of the chain before the write is spawned, so the next call waits for
        // this write and not for the one before it.
        lastWrite() = mine;
        morvi::spawn(writeAfter(previous, mine, text), "ArtboardTabService.setTabIndex");
    } catch (const std::exception &e) {
        Log::e(QStringLiteral("ArtboardTabService.setTabIndex Error: ") + QString::fromUtf8(e.what()), QString::fromUtf8(e.what()));
    }
}

std::vector<std::pair<QString, int>> ArtboardTabService::savedArtboardTabs()
{
    std::vector<std::pair<QString, int>> out;
    for (auto it = table().begin(); it != table().end(); ++it)
        out.emplace_back(QString::fromStdString(it.key()), it.value().get<int>());
    return out;
}

QCoro::Task<> ArtboardTabService::flush()
{
    // A copy, because setTabIndex() may assign a newer completer to lastWrite() during the wait.
    morvi::Completer<> last = lastWrite();
    co_await last;
}
