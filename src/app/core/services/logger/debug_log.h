#pragma once

#include <QDateTime>
#include <QString>

// Console-only debug lines, never stored.
namespace DebugLog {
enum class Type { error };
QString format(Type type, const QString &text, const QDateTime &time, bool child = false);
void print(Type type, const QString &text, bool child = false);
}  // namespace DebugLog

namespace DebugLogger {
// Marks a redraw request of a faceplate board.
void e();
}  // namespace DebugLogger
