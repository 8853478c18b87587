#pragma once

#include <QtGlobal>

class QMainWindow;

#if defined(MORVI_APP_LIBRARY)
#define MORVI_APP_EXPORT Q_DECL_EXPORT
#else
#define MORVI_APP_EXPORT Q_DECL_IMPORT
#endif

// App's entry routine: called once by the runner, after it has registered the
// platform services, with the one main window. Returns once start-up has
// handed the root component to the window.
MORVI_APP_EXPORT void morviAppMain(QMainWindow *window);

// The window title the system shows.
MORVI_APP_EXPORT const char *morviAppTitle();
