#pragma once

#include <QLoggingCategory>

// The console's debugging lines (Log::console, and the log's records below
// warning): printed only with the logging rule "morvi.debug.debug=true".
Q_DECLARE_LOGGING_CATEGORY(morviDebugLines)
