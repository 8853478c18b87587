#pragma once

#include "async/broadcast.h"

#include <QObject>

// The application's lifecycle as the root component sees it.
enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

// Where lifecycle changes come from; tests feed their own.
class AppLifecycleSource {
public:
    virtual ~AppLifecycleSource() = default;
    virtual morvi::Broadcast<AppLifecycleState> &states() = 0;
};

// Qt's application state: Suspended or Hidden is paused, Active resumed,
// Inactive inactive.
class QtAppLifecycleSource : public QObject, public AppLifecycleSource {
public:
    QtAppLifecycleSource();
    morvi::Broadcast<AppLifecycleState> &states() override { return m_states; }
    static AppLifecycleState fromQt(Qt::ApplicationState state);

private:
    morvi::Broadcast<AppLifecycleState> m_states;
};

// A source the owner (a test, the screenshot tool) drives by hand.
class ManualAppLifecycleSource : public AppLifecycleSource {
public:
    morvi::Broadcast<AppLifecycleState> &states() override { return m_states; }
    void set(AppLifecycleState state) { m_states.add(state); }

private:
    morvi::Broadcast<AppLifecycleState> m_states;
};
