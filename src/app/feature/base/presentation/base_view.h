#pragma once

#include "async/broadcast.h"
#include "async/detached.h"
#include "feature/host/domain/host_repository.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class AppProviders;
class BaseMainBody;
class DashboardBloc;
class PromptSnackbar;
class QLineEdit;
class QShortcut;
class SystemMenuBar;

// The action name of the Control+Q shortcut.
struct QuitIntent {
    static constexpr const char *name = "QuitIntent";
};

// The main window after the loading page: the 84-high app bar area, the
// main body with the prompt bar and the build label, and the drawer (opened
// by a drag from the left window edge). It owns the quit keys, follows the
// host list with the manual host address dialog, reports the window size to
// the module-drag state holder, and makes the dashboard's state holder.
class BaseView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *scaffoldKey = "scaffoldKey";
    static constexpr const char *appBarAreaKey = "base_view_app_bar_area";
    static constexpr const char *bodyKey = "base_view_body";
    static constexpr const char *drawerEdgeKey = "base_view_drawer_edge";

    BaseView(AppProviders &providers, QWidget *window, QWidget *parent = nullptr);
    ~BaseView() override;

    bool isCommandHeld() const { return m_commandHeld; }
    BaseMainBody *mainBody() const { return m_mainBody; }
    QShortcut *quitShortcut() const { return m_quit; }
    // Opens the drawer (what the edge drag does).
    void openDrawer();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showClosingDialog();
    void onHostList(const QList<HostRepositoryPtr> &hosts);
    void reportWindowSize();
    QCoro::Task<> applyRuleAfterInit();
    bool handleKey(QEvent *event);

    AppProviders &m_providers;
    QPointer<QWidget> m_window;
    QLineEdit *m_searchTextfieldController = nullptr;
    std::unique_ptr<DashboardBloc> m_dashboardBloc;
    BaseMainBody *m_mainBody = nullptr;
    SystemMenuBar *m_menuBar = nullptr;
    PromptSnackbar *m_snackbar = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_buildInfo = nullptr;
    QWidget *m_edge = nullptr;
    QShortcut *m_quit = nullptr;
    morvi::Subscription m_hostRepositoriesSubscription;
    bool m_commandHeld = false;
    bool m_shown = false;
    morvi::Lifetime m_lifetime;
};
