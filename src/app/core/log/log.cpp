#include "core/log/log.h"

#include "core/log/debug_lines.h"

#include <QDebug>

// Off unless asked for: a normal run prints warnings and errors only.
Q_LOGGING_CATEGORY(morviDebugLines, "morvi.debug", QtInfoMsg)

namespace {
Log::Sink &sink()
{
    static Log::Sink s;
    return s;
}
}  // namespace

QString logLevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::trace: return QStringLiteral("trace");
    case LogLevel::debug: return QStringLiteral("debug");
    case LogLevel::info: return QStringLiteral("info");
    case LogLevel::warning: return QStringLiteral("warning");
    case LogLevel::error: return QStringLiteral("error");
    case LogLevel::fatal: return QStringLiteral("fatal");
    }
    return QStringLiteral("debug");
}

namespace Log {
Sink setSink(Sink s)
{
    std::swap(sink(), s);
    return s;
}

bool hasSink()
{
    return static_cast<bool>(sink());
}

void write(LogLevel level, const QString &message, std::optional<QString> error)
{
    if (!sink())
        return;
    // A failing sink must never take its caller down.
    try {
        sink()(LogRecord{level, message, std::move(error)});
    } catch (...) {
    }
}

void console(const QString &message)
{
    qCDebug(morviDebugLines).noquote() << message;
}
}  // namespace Log
