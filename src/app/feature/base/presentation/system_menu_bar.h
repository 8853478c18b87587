#pragma once

#include "async/broadcast.h"

#include <QMenuBar>
#include <QWidget>

class AppProviders;
class QAction;

// The menu bar: "File" ("Add Host Manually", "Export Log File") and "About"
// ("Changelog", the disabled version item). Built once.
class MacOSMenuBar : public QMenuBar {
    Q_OBJECT
public:
    static constexpr const char *objectKey = "macos_menu_bar";
    static constexpr const char *addHostKey = "menu_add_host_manually";
    static constexpr const char *exportLogKey = "menu_export_log_file";
    static constexpr const char *changelogKey = "menu_changelog";
    static constexpr const char *versionKey = "menu_version";

    MacOSMenuBar(AppProviders &providers, QWidget *window, QWidget *parent = nullptr);
    QAction *action(const char *key) const;
};

// Wraps the app bar; places the menu bar on the window and turns the window's
// close control into the closing dialog (on the desktop).
class SystemMenuBar : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *objectKey = "system_menu_bar";

    SystemMenuBar(AppProviders &providers, QWidget *appBar, QWidget *window, QWidget *parent = nullptr);
    ~SystemMenuBar() override;
    MacOSMenuBar *menuBar() const { return m_menuBar; }

private:
    void onWindowEvent(const QString &event);

    AppProviders &m_providers;
    QWidget *m_window;
    MacOSMenuBar *m_menuBar;
    morvi::Subscription m_windowEvents;
};
