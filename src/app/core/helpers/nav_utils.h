#pragma once

#include <QPointer>
#include <QWidget>

namespace NavUtils {
// Closes the topmost dialog above `context`'s window, only while `context`
// still exists and is on screen and something is open to close.
// Returns whether something was closed.
bool pop(const QPointer<QWidget> &context);
}  // namespace NavUtils
