#pragma once

#include <functional>

namespace morvi {

// Runs callbacks on a later turn of the event loop of the thread that owns the
// QCoreApplication, strictly in the order they were posted. Everything the kit
// delivers (awaiter resumption, broadcast items) goes through this one queue,
// so that delivery order is publication order across all streams.
void post(std::function<void()> fn);

// Bulk work that may wait (many hosts starting at once): runs after what
// post() queued, only while the turn has time left and at least one per
// turn, in the order it was paced. See pace.h.
void postPaced(std::function<void()> fn);
// True when paced work may go on at once: inside a turn that has time left,
// with none waiting.
bool pacedMayRunNow();

// Number of callbacks posted or paced and not run yet (for tests).
int pendingPosts();

// Handler for exceptions that would otherwise be lost (detached tasks,
// listeners). Defaults to qWarning; the App installs its logger.
using ErrorHandler = std::function<void(const char *what, const char *message)>;
ErrorHandler setErrorHandler(ErrorHandler handler);
void reportError(const char *what, const char *message);

}  // namespace morvi
