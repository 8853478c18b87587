#pragma once

#include "async/detached.h"

#include <QWidget>

class AppProviders;
class Panel;
class QStackedWidget;

// The Creator tab: the signal-chain editor above the bottom panel. Its page
// stays while the other tab shows, so the editor keeps its state.
class CreatorTab : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *objectKey = "creator_tab";
    explicit CreatorTab(AppProviders &providers, QWidget *parent = nullptr);
    Panel *panel() const { return m_panel; }

private:
    Panel *m_panel = nullptr;
};

// The main body: a spinner until the device manager's initialisation has
// ended (with a value or an error), then the two tab pages above the
// snapshot section's place. It never goes back to the spinner, and switching
// tabs shows the pages made once.
class BaseMainBody : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *objectKey = "base_main_body";
    static constexpr const char *spinnerKey = "base_main_body_spinner";
    static constexpr const char *tabsKey = "base_main_body_tabs";
    static constexpr const char *snapshotPlaceKey = "base_main_body_snapshot_place";

    explicit BaseMainBody(AppProviders &providers, QWidget *parent = nullptr);
    ~BaseMainBody() override;

    bool isShowingTabs() const;
    QStackedWidget *tabs() const { return m_tabs; }
    CreatorTab *creatorTab() const { return m_creatorTab; }

private:
    QCoro::Task<> showTabsAfterInit();
    void showTabs();

    AppProviders &m_providers;
    QStackedWidget *m_switch;
    QWidget *m_spinnerPage;
    QWidget *m_tabsPage = nullptr;
    QStackedWidget *m_tabs = nullptr;
    CreatorTab *m_creatorTab = nullptr;
    morvi::Lifetime m_lifetime;
};
