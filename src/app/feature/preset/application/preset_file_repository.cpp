#include "feature/preset/application/preset_file_repository.h"

#include "core/log/log.h"
#include "core/platform/platform_services.h"
#include "feature/preset/domain/module_preset_reader.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSaveFile>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

namespace {
const QString kSuffix = QStringLiteral(".json");

QString platformDirectory()
{
    return PlatformServices::instance().require<DirectoryService>().applicationSupportDirectory();
}

// The file a preset of that name is written to.
QString pathFor(const QString &directory, const QString &name)
{
    return directory + QLatin1Char('/') + name + kSuffix;
}

// A path that names a ".json" file directly in the folder, not through a
// link or "..": only such a file may be removed.
bool liesDirectlyIn(const QString &path, const QString &directory)
{
    const QFileInfo file(path);
    if (!file.fileName().endsWith(kSuffix))
        return false;
    const QString folder = QFileInfo(directory).canonicalFilePath();
    return !folder.isEmpty() && QFileInfo(file.absolutePath()).canonicalFilePath() == folder;
}
}  // namespace

PresetFileRepository::PresetFileRepository(DirectoryProvider directory, std::chrono::milliseconds settleTime)
    : m_directory(directory ? std::move(directory) : DirectoryProvider(platformDirectory)), m_settleTime(settleTime),
      m_alive(std::make_shared<bool>(true))
{
}

PresetFileRepository::~PresetFileRepository()
{
    *m_alive = false;
    m_stream.close();
}

QString PresetFileRepository::directory() const
{
    return m_directory();
}

bool PresetFileRepository::isValidName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QCoro::Task<> PresetFileRepository::initialize()
{
    const QString dir = directory();
    if (!QDir().mkpath(dir))
        Log::e(QStringLiteral("PresetFileRepository: could not create the preset folder %1").arg(dir));
    if (!m_watcher) {
        m_watcher = std::make_unique<QFileSystemWatcher>();
        QObject::connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, m_watcher.get(), [this] { scheduleRead(); });
        // A folder watch misses a file overwritten in place.
        QObject::connect(m_watcher.get(), &QFileSystemWatcher::fileChanged, m_watcher.get(), [this](const QString &path) {
            m_known.remove(path);
            scheduleRead();
        });
    }
    if (!m_watcher->directories().contains(dir) && !m_watcher->addPath(dir))
        Log::w(QStringLiteral("PresetFileRepository: cannot watch %1").arg(dir));
    readNow();
    co_return;
}

QCoro::Task<> PresetFileRepository::readModulePresets()
{
    readNow();
    co_return;
}

void PresetFileRepository::scheduleRead()
{
    if (m_readScheduled)
        return;
    m_readScheduled = true;
    QTimer::singleShot(0, m_watcher.get(), [this] {
        m_readScheduled = false;
        readNow();
    });
}

// One read runs to its end within one turn of the loop, so reads never
// interleave and the last broadcast is always the newest folder content.
void PresetFileRepository::readNow()
{
    const QString dir = directory();
    const QDir folder(dir);
    if (!folder.exists()) {
        Log::w(QStringLiteral("PresetFileRepository: cannot list %1").arg(dir));
        return;
    }
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QList<ModulePresetPtr> presets;
    QStringList files;
    QHash<QString, Known> known;
    ModulePresetReader::Pool pool;
    for (const QFileInfo &entry : entries) {
        if (!entry.isFile() || !entry.fileName().endsWith(kSuffix))
            continue;
        const QString path = entry.filePath();
        files << path;
        Known seen;
        seen.size = entry.size();
        seen.modified = entry.lastModified().toMSecsSinceEpoch();
        seen.changed = entry.metadataChangeTime().toMSecsSinceEpoch();
        const auto was = m_known.constFind(path);
        if (was != m_known.constEnd() && was->size == seen.size && was->modified == seen.modified && was->changed == seen.changed) {
            presets << was->preset;
            known.insert(path, *was);
            continue;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            Log::w(QStringLiteral("PresetFileRepository: skipped %1: %2").arg(path, file.errorString()));
            continue;
        }
        try {
            ++m_decodeCount;
            auto preset = std::make_shared<ModulePreset>(ModulePreset::fromFileBytes(file.readAll(), &pool));
            preset->filePath = path;
            seen.preset = preset;
            // Changed just now: a second write in the same tick of the file
            // times would go unseen, so read it again next time.
            if (now - std::max(seen.modified, seen.changed) >= m_settleTime.count())
                known.insert(path, seen);
            presets << std::move(preset);
        } catch (const std::exception &e) {
            Log::w(QStringLiteral("PresetFileRepository: skipped %1: %2").arg(path, QString::fromUtf8(e.what())));
        }
    }
    m_known = std::move(known);
    watchFiles(files);
    ++m_readCount;
    m_modulePresets = presets;
    m_stream.add(std::move(presets));
}

void PresetFileRepository::watchFiles(const QStringList &files)
{
    if (!m_watcher)
        return;
    const QStringList watched = m_watcher->files();
    const QSet<QString> now(files.cbegin(), files.cend());
    QStringList gone;
    for (const auto &f : watched)
        if (!now.contains(f))
            gone << f;
    if (!gone.isEmpty())
        m_watcher->removePaths(gone);
    const QSet<QString> had(watched.cbegin(), watched.cend());
    QStringList added;
    for (const auto &f : files)
        if (!had.contains(f))
            added << f;
    if (!added.isEmpty())
        m_watcher->addPaths(added);
}

QCoro::Task<> PresetFileRepository::saveModulePreset(ModulePreset preset)
{
    if (!isValidName(preset.fileName)) {
        Log::w(QStringLiteral("PresetFileRepository: refused the preset name %1").arg(preset.fileName));
        co_return;
    }
    const QString dir = directory();
    QDir().mkpath(dir);
    const QString path = pathFor(dir, preset.fileName);
    QSaveFile file(path);
    QString cause;
    if (!file.open(QIODevice::WriteOnly))
        cause = file.errorString();
    else if (file.write(preset.toFileBytes()) < 0 || !file.commit())
        cause = file.errorString();
    if (!cause.isEmpty()) {
        file.cancelWriting();
        Log::e(QStringLiteral("PresetFileRepository: could not save the preset %1").arg(preset.fileName), cause);
        throw std::runtime_error(QStringLiteral("could not save %1: %2").arg(path, cause).toStdString());
    }
    readNow();
}

QCoro::Task<> PresetFileRepository::deleteModulePreset(ModulePresetPtr preset)
{
    if (!preset)
        co_return;
    const QString dir = directory();
    QString path = preset->filePath;
    if (path.isEmpty()) {
        if (!isValidName(preset->fileName))
            co_return;
        path = pathFor(dir, preset->fileName);
    }
    const QFileInfo info(path);
    if (!info.exists())
        co_return;
    if (!info.isFile() || !liesDirectlyIn(path, dir)) {
        Log::w(QStringLiteral("PresetFileRepository: refused to delete %1").arg(path));
        co_return;
    }
    QFile file(path);
    if (!file.remove()) {
        Log::e(QStringLiteral("PresetFileRepository: could not delete the preset %1").arg(preset->fileName), file.errorString());
        throw std::runtime_error(QStringLiteral("could not delete %1: %2").arg(path, file.errorString()).toStdString());
    }
    readNow();
}
