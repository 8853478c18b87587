/*
 * Turns each log record into a CSV row of time, level, message and call stack, appends it to the
 * log box and echoes a filtered text to the console. output builds and adds the row, scheduleFlush
 * posts one flush for the turn of the event loop, and echo asks the ConsoleFilter what to print
 * and posts the reset of its memory. Both posted tasks hold a weak reference to m_alive, so they
 * do nothing once the output is closed or destroyed.
 */
#include "core/services/logger/log_file_output.h"

#include "async/dispatcher.h"
#include "core/log/debug_lines.h"

#include <QDebug>
#include <QHash>

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <cstring>

namespace {
// Splits a text into its lines; a text without line feeds is one line.
QStringList linesOf(const QString &text)
{
    return text.split(QLatin1Char('\n'));
}

QString demangleFrame(const char *raw)
{
    // glibc gives "object(mangled+0xoff) [0xaddr]".
    QString line = QString::fromLocal8Bit(raw);
    const char *open = std::strchr(raw, '(');
    const char *plus = open ? std::strchr(open, '+') : nullptr;
    // A frame without a symbol, "object(+0x1a)", has nothing between bracket and plus and keeps
    // its raw line. From "app(_Z3foov+0x1a)" the part _Z3foov is cut out and becomes "foo()". A
    // name that does not demangle also keeps the raw line.
    if (open && plus && plus > open + 1) {
        std::string mangled(open + 1, plus);
        int status = 0;
        char *d = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
        if (status == 0 && d) {
            line = QString::fromLocal8Bit(d);
            std::free(d);
        }
    }
    return line;
}

// Naming a frame searches its object's symbol table, long for a library of
// this size: an error row names its frames at the rate errors come, which a
// range of addresses that do not answer makes a hundred a minute. The names
// are kept per address (code is not unloaded).
QString frameName(void *address)
{
    // Each thread has its own cache, so no lock is needed.
    thread_local QHash<void *, QString> names;
    if (const auto it = names.constFind(address); it != names.cend())
        return *it;
    char **symbols = ::backtrace_symbols(&address, 1);
    // The failure is not cached, so the same address is tried again next time.
    if (!symbols)
        return QString();
    const QString name = demangleFrame(symbols[0]);
    // backtrace_symbols allocates the array and its strings as one block, so a single free
    // releases both, and only after the name has been copied out.
    std::free(symbols);
    // Bounds the cache: a full one is emptied whole before the new name goes in.
    if (names.size() >= 8192)
        names.clear();
    names.insert(address, name);
    return name;
}

void defaultConsole(LogLevel level, const QString &text)
{
    // Framed like the console formatter: level tag, then the lines.
    const QString framed = QStringLiteral("[%1] %2").arg(logLevelName(level).toUpper(), text);
    if (level >= LogLevel::warning)
        qWarning().noquote() << framed;
    else
        qCDebug(morviDebugLines).noquote() << framed;
}
}  // namespace

std::unique_ptr<LogFileOutput> LogFileOutput::create(const QString &name, LogBoxOpener &opener)
{
    std::unique_ptr<LogFileOutput> out(new LogFileOutput);
    try {
        // If this throws, m_box stays null and hasBox() is false, but the caller still gets an
        // object that can echo.
        out->m_box = opener.openLogBox(name);
    } catch (const std::exception &e) {
        qWarning().noquote() << QStringLiteral("Error opening log box: ") + QString::fromUtf8(e.what());
        qWarning().noquote() << QStringLiteral("Stack trace: ") + currentFrames().join('\n');
    }
    return out;
}

QString LogFileOutput::_formatCsvValue(const QString &text)
{
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char(',')))
        return text;
    QString quoted = text;
    // Inner quotes are doubled before the outer ones are added; the other order would double those
    // too. The text a,"b" becomes "a,""b""".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString LogFileOutput::formatTime(const QDateTime &time)
{
    const int hour = time.time().hour();
    // Midnight is written as hour 24 of the day that begins: 00:05:09 gives 24:05:09 with the new
    // date.
    const int kk = hour == 0 ? 24 : hour;
    return time.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" \u2013 ") +
        QStringLiteral("%1").arg(kk, 2, 10, QLatin1Char('0')) + time.toString(QStringLiteral(":mm:ss"));
}

QStringList LogFileOutput::currentFrames()
{
    void *frames[128];
    const int n = ::backtrace(frames, 128);
    QStringList out;
    out.reserve(n);
    for (int i = 0; i < n; ++i)
        out << frameName(frames[i]);
    return out;
}

QString LogFileOutput::callStackField(const QStringList &frames)
{
    // Frames after the logging call itself.
    int at = -1;
    // Finds the innermost frame naming Log::write; what follows are its callers. A match at index
    // 3 keeps frames 4 to 15, fewer if the stack ends sooner.
    for (int i = 0; i < frames.size(); ++i)
        if (frames[i].contains(QStringLiteral("Log::write"))) {
            at = i;
            break;
        }
    if (at < 0 || at + 1 >= frames.size())
        return QStringLiteral("Error has no stack trace available.");
    return frames.mid(at + 1, 12).join(QLatin1Char('\n'));
}

void LogFileOutput::output(const LogRecord &record)
{
    try {
        const QString t = formatTime(now());
        const QString l = logLevelName(record.level);
        // Only error records pay for walking the stack; the others get a field holding just a line
        // feed.
        const QString s = record.level == LogLevel::error ? callStackField(currentFrames()) : QString();
        // The message field keeps the error's own text, then the message.
        QStringList lines;
        if (record.error)
            lines << linesOf(*record.error);
        lines << linesOf(record.message);
        QString m;
        // Every line ends in a line feed, so this field always contains one and _formatCsvValue
        // always quotes it.
        for (const auto &line : lines)
            m += line + QLatin1Char('\n');
        const QString row = _formatCsvValue(t) + QLatin1Char(',') + _formatCsvValue(l) + QLatin1Char(',') + _formatCsvValue(m) +
            QLatin1Char(',') + _formatCsvValue(s + QLatin1Char('\n'));
        // The outer catch turns this into a console notice and still echoes the record's message.
        if (!m_box)
            throw std::runtime_error("no log box");
        // The inner try keeps a failed append from skipping the echo below, which shows the full
        // lines, error text included.
        try {
            m_box->add(row);
            scheduleFlush();
        } catch (const std::exception &e) {
            qWarning().noquote() << QStringLiteral("Error writing log entry: ") + QString::fromUtf8(e.what());
        }
        echo(record, lines);
    } catch (const std::exception &e) {
        qWarning().noquote() << QStringLiteral("Error in LogFileOutput.output: ") + QString::fromUtf8(e.what());
        echo(record, linesOf(record.message));
    }
}

void LogFileOutput::echo(const LogRecord &record, const QStringList &lines)
{
    const auto text = m_consoleFilter.pass(record, lines);
    if (!text)
        return;
    if (console)
        console(*text);
    else
        defaultConsole(record.level, *text);
    // One reset per turn is enough, and none is needed while the filter holds no cause, so records
    // below warning do not post by themselves.
    if (m_turnPosted || !m_consoleFilter.remembers())
        return;
    m_turnPosted = true;
    morvi::post([this, alive = std::weak_ptr<bool>(m_alive)] {
        auto a = alive.lock();
        if (!a || !*a)
            return;
        m_turnPosted = false;
        m_consoleFilter.newTurn();
    });
}

std::optional<QString> ConsoleFilter::pass(const LogRecord &record, const QStringList &lines)
{
    if (record.level < LogLevel::warning && !morviDebugLines().isDebugEnabled())
        return std::nullopt;
    if (record.level >= LogLevel::warning) {
        const QString cause = causeOf(record);
        // Only the latest cause is compared: A, A, B, A within one turn prints A, B, A.
        if (m_lastCause == cause)
            return std::nullopt;
        m_lastCause = cause;
    }
    QStringList shown = lines;
    // Trailing blank lines are dropped from the console text only; the stored row keeps them.
    while (!shown.isEmpty() && shown.last().trimmed().isEmpty())
        shown.removeLast();
    return shown.join(QLatin1Char('\n'));
}

QString ConsoleFilter::causeOf(const LogRecord &record)
{
    if (record.error)
        return *record.error;
    const QString first = record.message.section(QLatin1Char('\n'), 0, 0);
    // The reporter's own "...: ", not one inside the details it names in
    // brackets, as in "failed for a:p (serial: ). Error: ...".
    int depth = 0;
    // Returns what follows the first ": " outside brackets. In "failed for a:p (serial: ). Error:
    // timeout" the colon in a:p has no space after it and the one after serial is at depth 1, so
    // the result is "timeout". It equals the cause of a plain "timeout" record, and the second of
    // the two is not printed. The bound keeps i + 1 inside the text.
    for (qsizetype i = 0; i + 1 < first.size(); ++i) {
        const QChar c = first.at(i);
        if (c == QLatin1Char('(') || c == QLatin1Char('['))
            ++depth;
        else if ((c == QLatin1Char(')') || c == QLatin1Char(']')) && depth > 0)
            --depth;
        else if (depth == 0 && c == QLatin1Char(':') && first.at(i + 1) == QLatin1Char(' '))
            return first.mid(i + 2);
    }
    return first;
}

void LogFileOutput::scheduleFlush()
{
    // Records written while a flush is pending go in behind it: one flush
    // covers every append of this turn of the event loop.
    if (m_flushPending)
        return;
    m_flushPending = true;
    morvi::post([this, alive = std::weak_ptr<bool>(m_alive)] {
        auto a = alive.lock();
        if (!a || !*a)
            return;
        // Cleared before the flush, so a flush that throws does not stop later ones from being
        // scheduled.
        m_flushPending = false;
        if (!m_box)
            return;
        try {
            m_box->flush();
        } catch (const std::exception &e) {
            qWarning().noquote() << QStringLiteral("Error writing log entry: ") + QString::fromUtf8(e.what());
        }
    });
}

// Clearing m_alive first turns pending posted tasks into no-ops; the flush they would have done
// happens here directly, before the box closes.
void LogFileOutput::close()
{
    *m_alive = false;
    try {
        if (m_box) {
            m_box->flush();
            m_box->close();
        }
        m_box.reset();
    } catch (const std::exception &e) {
        qWarning().noquote() << QStringLiteral("Error closing logger resources: ") + QString::fromUtf8(e.what());
    }
}
