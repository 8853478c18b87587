/*
 * Keeps a list of presets in step with a folder of JSON files. Watch events and successful saves
 * and deletes lead to readNow, which lists the folder, reuses the presets of files whose size and
 * times are unchanged, decodes the rest, then swaps in the new cache and list and broadcasts. The
 * coroutines here await nothing, so each one has finished its work when the call returns. Changes
 * made from outside are noticed only after initialize, which builds the watcher. Paths from the
 * folder listing stay raw bytes, because a name on disk need not be valid UTF-8.
 */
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

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {
const QString kSuffix = QStringLiteral(".json");

QString platformDirectory()
{
    return PlatformServices::instance().require<DirectoryService>().applicationSupportDirectory();
}

// The file a preset of that name is written to.
QString pathFor(const QString &directory, const QString &name)
{
    // The name goes in unchecked: a separator in it would lead out of the folder, so both callers
    // test isValidName first.
    return directory + QLatin1Char('/') + name + kSuffix;
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Resolves links and dots through the file system, so the path must exist; an empty result stands
// for any failure.
QByteArray realPath(const QByteArray &path)
{
    // With a null buffer realpath allocates the result itself, which is why it is copied and then
    // freed.
    char *resolved = ::realpath(path.constData(), nullptr);
    if (!resolved)
        return {};
    QByteArray out(resolved);
    std::free(resolved);
    return out;
}

// A path that names a ".json" file directly in the folder, not through a
// link or "..": only such a file may be removed.
bool liesDirectlyIn(const QByteArray &path, const QString &directory)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0 || !path.endsWith(kSuffix.toLatin1()))
        return false;
    // Only the parent is resolved, not the file's own name. With the folder /p, "/p/sub/a.json"
    // gives /p/sub and is refused. The empty check matters because two failed lookups would
    // otherwise compare equal.
    const QByteArray folder = realPath(QFile::encodeName(directory));
    return !folder.isEmpty() && realPath(path.left(slash)) == folder;
}

qint64 msOf(const timespec &t)
{
    // Whole milliseconds, the rest cut off: 5 s and 250000000 ns give 5250.
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

struct FolderEntry {
    QByteArray path;  // as the file system names it
    struct stat info;
};

// The regular files of a folder (links followed), by their names on disk.
// Qt's listing hides names that are not UTF-8 and reads a folder it may not
// open as an empty one.
std::optional<std::vector<FolderEntry>> listFiles(const QByteArray &folder, QString &error)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir) {
        error = systemError(errno);
        return std::nullopt;
    }
    std::vector<FolderEntry> out;
    int failure = 0;
    for (;;) {
        // readdir returns null both at the end and on an error; only errno, cleared before each
        // call, tells them apart. It is kept in failure because closedir may change it.
        errno = 0;
        const dirent *e = ::readdir(dir);
        if (!e) {
            failure = errno;
            break;
        }
        FolderEntry entry;
        // Flag 0 follows links, so a link to a regular file counts and one without a target is
        // skipped, as are "." and "..".
        if (::fstatat(::dirfd(dir), e->d_name, &entry.info, 0) != 0 || !S_ISREG(entry.info.st_mode))
            continue;
        entry.path = folder + '/' + QByteArray(e->d_name);
        out.push_back(std::move(entry));
    }
    ::closedir(dir);
    // A listing cut short is dropped whole, or the presets it did not reach would vanish from the
    // list.
    if (failure) {
        error = systemError(failure);
        return std::nullopt;
    }
    return out;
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

// Asks the provider anew at each call, so methods that need one folder for several steps keep the
// result in a local.
QString PresetFileRepository::directory() const
{
    return m_directory();
}

bool PresetFileRepository::isValidName(const QString &name)
{
    return ModulePreset::isValidFileName(name);
}

QString PresetFileRepository::nameProblem(const QString &name)
{
    return ModulePreset::fileNameProblem(name);
}

// May be called again: the watcher is built once, and a folder already watched is not added twice,
// which addPath would report as a failure.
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
            // Forgetting the entry forces a decode even when size and times look the same as
            // before.
            m_known.remove(QFile::encodeName(path));
            scheduleRead();
        });
    }
    if (!m_watcher->directories().contains(dir) && !m_watcher->addPath(dir))
        Log::w(QStringLiteral("PresetFileRepository: cannot watch %1").arg(dir));
    // Reading after the watch is set means a change between the two steps still raises an event.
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
    // Further events find the flag set and add no timer. It is cleared before the read, so an
    // event that comes later can schedule the next one. The watcher is the timer's context, so a
    // pending read dies with it and never runs on a destroyed repository.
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
    QString error;
    const auto entries = listFiles(QFile::encodeName(dir), error);
    // An unreadable folder leaves the cache, the list and the watches as they were.
    if (!entries) {
        Log::w(QStringLiteral("PresetFileRepository: cannot list %1: %2").arg(dir, error));
        return;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QByteArray suffix = kSuffix.toLatin1();
    QList<ModulePresetPtr> presets;
    QStringList files;
    // Built afresh and swapped in at the end, which drops the entries of files that are gone.
    QHash<QByteArray, Known> known;
    ModulePresetReader::Pool pool;
    for (const FolderEntry &entry : *entries) {
        if (!entry.path.endsWith(suffix))
            continue;
        const QString path = QFile::decodeName(entry.path);
        // The watcher takes only QString paths. A name that does not survive the conversion is
        // left unwatched, but its preset is still read.
        if (QFile::encodeName(path) == entry.path)
            files << path;
        // These figures predate the opening of the file, so a write in between leaves an entry
        // that no longer matches and is decoded next time. The change time also catches a file
        // whose modification time was set back.
        Known seen;
        seen.size = entry.info.st_size;
        seen.modified = msOf(entry.info.st_mtim);
        seen.changed = msOf(entry.info.st_ctim);
        const auto was = m_known.constFind(entry.path);
        // Reuse hands out the same pointer, so an unchanged preset stays equal where presets are
        // compared by identity.
        if (was != m_known.constEnd() && was->size == seen.size && was->modified == seen.modified && was->changed == seen.changed) {
            // One that could not be read was told of once; it is read (and
            // told of) again when it changes.
            if (was->preset)
                presets << was->preset;
            known.insert(entry.path, *was);
            continue;
        }
        // With a settle time of 2000 ms, a file changed at 10000 and read at 11500 is not
        // remembered, but at 12000 it is. A time in the future never counts as settled until the
        // clock has passed it.
        const bool settled = now - std::max(seen.modified, seen.changed) >= m_settleTime.count();
        QFile file;
        const int fd = ::open(entry.path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            Log::w(QStringLiteral("PresetFileRepository: skipped %1: %2").arg(path, fd < 0 ? systemError(errno) : file.errorString()));
            // QFile takes over the descriptor only when its open succeeds; otherwise it must be
            // closed here.
            if (fd >= 0)
                ::close(fd);
            // Remembered without a preset, so later reads pass over it. A change of its
            // permissions moves the change time and brings another try.
            if (settled)
                known.insert(entry.path, seen);
            continue;
        }
        try {
            // Counted before the decode, so a file that fails to decode counts too.
            ++m_decodeCount;
            auto preset = std::make_shared<ModulePreset>(ModulePreset::fromFileBytes(file.readAll(), &pool));
            preset->filePath = path;
            // The exact bytes let deleteModulePreset find a file whose name filePath cannot
            // express.
            preset->nativeFilePath = entry.path;
            seen.preset = preset;
            // Changed just now: a second write in the same tick of the file
            // times would go unseen, so read it again next time.
            if (settled)
                known.insert(entry.path, seen);
            presets << std::move(preset);
        } catch (const std::exception &e) {
            Log::w(QStringLiteral("PresetFileRepository: skipped %1: %2").arg(path, QString::fromUtf8(e.what())));
            if (settled)
                known.insert(entry.path, seen);
        }
    }
    m_known = std::move(known);
    watchFiles(files);
    ++m_readCount;
    // Set before the broadcast, so a listener that asks modulePresets() gets the list it was just
    // sent.
    m_modulePresets = presets;
    m_stream.add(std::move(presets));
}

// Applies only the difference: with a and b watched and b and c present, a is removed and c added.
// Qt stops watching a file that is removed or replaced by a rename, as a save does, so this must
// run after each read to take it up again.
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
    // A preset without values loads as nothing; under a name in use it
    // would replace a good one.
    if (preset.controlData.isEmpty()) {
        Log::w(QStringLiteral("PresetFileRepository: refused the preset %1, which holds no values").arg(preset.fileName));
        throw std::runtime_error(QStringLiteral("the preset %1 holds no values").arg(preset.fileName).toStdString());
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
    // The cause was copied first, since cancelWriting may alter the file's error. The throw
    // reaches whoever awaits the task.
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
    // The most exact source wins: the bytes from disk, then the decoded path, then a path built
    // from the name for a preset that was never read from a file.
    QByteArray path = preset->nativeFilePath;
    if (path.isEmpty() && !preset->filePath.isEmpty())
        path = QFile::encodeName(preset->filePath);
    if (path.isEmpty()) {
        if (!isValidName(preset->fileName))
            co_return;
        path = QFile::encodeName(pathFor(dir, preset->fileName));
    }
    const QString shown = QFile::decodeName(path);
    struct stat info;
    if (::stat(path.constData(), &info) != 0)
        co_return;
    // stat followed a link at the end of the path, while unlink below removes the link itself and
    // not its target.
    if (!S_ISREG(info.st_mode) || !liesDirectlyIn(path, dir)) {
        Log::w(QStringLiteral("PresetFileRepository: refused to delete %1").arg(shown));
        co_return;
    }
    if (::unlink(path.constData()) != 0) {
        const QString cause = systemError(errno);
        Log::e(QStringLiteral("PresetFileRepository: could not delete the preset %1").arg(preset->fileName), cause);
        throw std::runtime_error(QStringLiteral("could not delete %1: %2").arg(shown, cause).toStdString());
    }
    readNow();
}
