#pragma once

#include "async/broadcast.h"
#include "feature/preset/domain/module_preset.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QFileSystemWatcher;

// Module presets as one JSON file each, directly in the application-support
// folder. Every completed read broadcasts the whole list (an empty one too);
// the folder and every preset file are watched, and all watch events of one
// event-loop turn start one read.
//
// Reads never change the folder. Writes go through QSaveFile, so a failed
// save leaves the old file as it was.
class PresetFileRepository {
public:
    // Gives the folder; without one, the platform's application-support
    // directory.
    using DirectoryProvider = std::function<QString()>;

    // A file is read again only when its size or times changed, or when it
    // changed less than `settleTime` before it was read (file times are
    // coarse: a second write in the same tick would look unchanged). A file
    // that cannot be read is told of once it has settled, not before.
    explicit PresetFileRepository(DirectoryProvider directory = {}, std::chrono::milliseconds settleTime = std::chrono::seconds(2));
    ~PresetFileRepository();
    PresetFileRepository(const PresetFileRepository &) = delete;
    PresetFileRepository &operator=(const PresetFileRepository &) = delete;

    // The list of the last broadcast; empty at start.
    const QList<ModulePresetPtr> &modulePresets() const { return m_modulePresets; }
    morvi::Broadcast<QList<ModulePresetPtr>> &presetListStream() { return m_stream; }

    // Makes the folder when it is missing, starts watching, then reads once.
    QCoro::Task<> initialize();
    // Lists and decodes every file; completes after the broadcast. A folder
    // that cannot be listed ends the read without a broadcast.
    QCoro::Task<> readModulePresets();
    // Writes "<folder>/<name>.json", then reads again. A name that is not
    // one file-name component is refused without a write; a failed write
    // throws (and is logged).
    QCoro::Task<> saveModulePreset(ModulePreset preset);
    // Removes the file the preset was read from (only while it lies directly
    // in the folder), then reads again; a file that is gone changes nothing.
    QCoro::Task<> deleteModulePreset(ModulePresetPtr preset);

    QString directory() const;
    // A preset name usable as one file-name component.
    static bool isValidName(const QString &name);
    // Why a name is not usable: empty when it is.
    static QString nameProblem(const QString &name);
    // Completed reads since construction, for the benchmarks.
    int readCount() const { return m_readCount; }
    // Files decoded since construction (unchanged files are not).
    int decodeCount() const { return m_decodeCount; }

private:
    void readNow();
    void scheduleRead();
    void watchFiles(const QStringList &files);

    // A preset read from a file, with what the file looked like then.
    struct Known {
        qint64 size = 0;
        qint64 modified = 0;  // ms since the epoch
        qint64 changed = 0;  // the inode's change time, ms
        ModulePresetPtr preset;
    };

    DirectoryProvider m_directory;
    std::chrono::milliseconds m_settleTime;
    QHash<QByteArray, Known> m_known;  // by the path on disk
    QList<ModulePresetPtr> m_modulePresets;
    morvi::Broadcast<QList<ModulePresetPtr>> m_stream;
    std::unique_ptr<QFileSystemWatcher> m_watcher;
    std::shared_ptr<bool> m_alive;
    bool m_readScheduled = false;
    bool m_recheckScheduled = false;  // a read once an unsettled bad file settles
    int m_readCount = 0;
    int m_decodeCount = 0;
};
