#pragma once

#include "core/log/log.h"
#include "core/services/logger/log_box.h"

#include <QDateTime>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// What of the log reaches the console. Every record still goes into the
// box; the console gets warnings and errors, each as its text without the
// call stack, and a failure that its caller passes on and logs again in
// the same turn of the event loop only once (a missing DNS-SD daemon is
// one line, not one per layer that reports it). Records below warning show
// only with the logging rule of morviDebugLines.
class ConsoleFilter {
public:
    // The text to print for a record whose formatted lines are given, or
    // nothing.
    std::optional<QString> pass(const LogRecord &record, const QStringList &lines);
    // A new turn of the event loop: any failure counts anew.
    void newTurn() { m_lastCause.reset(); }
    bool remembers() const { return m_lastCause.has_value(); }

    // What a record reports apart from where: its error's text, else its
    // message after the reporter's own "...: ".
    static QString causeOf(const LogRecord &record);

private:
    std::optional<QString> m_lastCause;
};

// The log's output: one CSV row per record into the run's log box, and an
// echo on the console through a ConsoleFilter.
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

    // For tests: the clock and the console (what passes the filter).
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    std::function<void(const QString &)> console;

private:
    LogFileOutput() = default;
    void scheduleFlush();
    void echo(const LogRecord &record, const QStringList &lines);

    ConsoleFilter m_consoleFilter;
    bool m_turnPosted = false;

    std::unique_ptr<LogBox> m_box;
    bool m_flushPending = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
