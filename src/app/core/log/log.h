#pragma once

#include <QString>

#include <functional>
#include <optional>

// The system's one log channel. Records go to the installed sink (the CSV log
// once start-up has run); while no sink is installed every call is a no-op,
// as callers are told the logger is absent.
enum class LogLevel { trace, debug, info, warning, error, fatal };

QString logLevelName(LogLevel level);

struct LogRecord {
    LogLevel level = LogLevel::debug;
    QString message;
    std::optional<QString> error;  // the error's own text, when the record carries one
};

namespace Log {
using Sink = std::function<void(const LogRecord &)>;

// Installs the sink and returns the previous one.
Sink setSink(Sink sink);
bool hasSink();

void write(LogLevel level, const QString &message, std::optional<QString> error = std::nullopt);
inline void t(const QString &m)
{
    write(LogLevel::trace, m);
}
inline void d(const QString &m)
{
    write(LogLevel::debug, m);
}
inline void i(const QString &m)
{
    write(LogLevel::info, m);
}
inline void w(const QString &m)
{
    write(LogLevel::warning, m);
}
inline void e(const QString &m, std::optional<QString> error = std::nullopt)
{
    write(LogLevel::error, m, std::move(error));
}

// Debugging console only (debug_lines.h); never stored.
void console(const QString &message);
}  // namespace Log
