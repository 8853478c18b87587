/*
 * Forwards Qt's application state changes, translated by fromQt(), into the broadcast that
 * states() exposes.
 */
#include "feature/base/app_lifecycle.h"

#include <QGuiApplication>

QtAppLifecycleSource::QtAppLifecycleSource()
{
    // Without a QGuiApplication at construction nothing is connected and the source stays silent.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) { m_states.add(fromQt(state)); });
}

AppLifecycleState QtAppLifecycleSource::fromQt(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationSuspended:
    case Qt::ApplicationHidden: return AppLifecycleState::paused;
    case Qt::ApplicationInactive: return AppLifecycleState::inactive;
    // Active shares the return below, which also serves a value outside the cases.
    case Qt::ApplicationActive: break;
    }
    return AppLifecycleState::resumed;
}
