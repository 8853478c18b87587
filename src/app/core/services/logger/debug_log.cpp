/*
 * Builds red console lines with ANSI colour codes and prints them through qDebug, without passing
 * the Log sink.
 */
#include "core/services/logger/debug_log.h"

#include <QDebug>

namespace DebugLog {
QString format(Type, const QString &text, const QDateTime &time, bool child)
{
    // The time has milliseconds only; the added zeros fill it to six digits, so .123 becomes
    // .123000.
    const QString line = time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QStringLiteral("000") + QStringLiteral(" | ") +
        QStringLiteral("ERROR") + QStringLiteral(" | ") + text;
    const QString coloured = QStringLiteral("\x1b[31m") + line + QStringLiteral("\x1b[0m");
    // The indent stays outside the colour codes.
    return child ? QStringLiteral("    ") + coloured : coloured;
}

void print(Type type, const QString &text, bool child)
{
    qDebug().noquote() << format(type, text, QDateTime::currentDateTime(), child);
}
}  // namespace DebugLog

namespace DebugLogger {
void e()
{
    DebugLog::print(DebugLog::Type::error, QStringLiteral("Redraw requested"));
}
}  // namespace DebugLogger
