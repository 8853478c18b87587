#pragma once

#include "core/services/logger/log_file_output.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>

// The process-wide logger: absent until initialize() succeeds.
class ClientLogger {
public:
    // Starts the log; never fails to its caller. `directory` is the store's
    // directory, scanned for old log boxes.
    static void initialize(LogBoxOpener &opener, const QString &directory, const QDateTime &startTime = QDateTime::currentDateTime());
    static void dispose();
    static bool isInitialized();
    // The current run's box name ("" when none).
    static QString logBoxName();
    static LogFileOutput *output();

    static QString boxNameFor(const QDateTime &startTime);
    // Deletes the log boxes of earlier runs beyond the `keep` newest, by file
    // name only; never touches other files.
    static void cleanUpOldLogs(const QString &directory, int keep = 20, const QString &currentBox = QString());
};

// Export of the log as a CSV file.
namespace LogExport {
QString fileName(const QDateTime &time);
QString csv(const QStringList &rows);
}  // namespace LogExport
