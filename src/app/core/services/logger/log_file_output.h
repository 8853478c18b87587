#pragma once

#include "core/log/log.h"
#include "core/services/logger/log_box.h"

#include <QDateTime>
#include <QStringList>

#include <functional>
#include <memory>

// The log's output: one CSV row per record into the run's log box, and an
// echo on the console.
class LogFileOutput {
public:
    // Opens the box; the output is returned even when that fails (every later
    // record then ends in "Error in LogFileOutput.output: ").
    static std::unique_ptr<LogFileOutput> create(const QString &name, LogBoxOpener &opener);

    // Writes one record; never throws.
    void output(const LogRecord &record);
    void close();

    // The quoting rule of the CSV fields.
    static QString _formatCsvValue(const QString &text);
    // "yyyy-MM-dd – kk:mm:ss", kk from 01 to 24.
    static QString formatTime(const QDateTime &time);
    // The call stack field of an error record, from the frames of the current
    // call chain (outermost last); "Error has no stack trace available." when
    // nothing follows the logging call.
    static QString callStackField(const QStringList &frames);
    static QStringList currentFrames();

    bool hasBox() const { return m_box != nullptr; }

    // For tests: the clock and the console.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    std::function<void(const QString &)> console;

private:
    LogFileOutput() = default;
    void scheduleFlush();

    std::unique_ptr<LogBox> m_box;
    bool m_flushPending = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
