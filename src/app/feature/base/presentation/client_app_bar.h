#pragma once

#include "async/broadcast.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

class AppProviders;
class ClientTabController;
class CreatorAppBarBloc;
class QHBoxLayout;

// A row rebuilt from the tab controller's index: a notification that leaves
// the index as it was changes nothing.
class TabIndexRow : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QList<QWidget *>(int index)>;
    TabIndexRow(ClientTabController &controller, Builder builder, QWidget *parent = nullptr);
    int currentIndex() const { return m_currentIndex; }
    // Builds the row again for the current index.
    void rebuild();

private:
    void onControllerChanged();

    ClientTabController &m_controller;
    Builder m_builder;
    QHBoxLayout *m_row;
    int m_currentIndex;
};

// The tab buttons (and the reorder button while the Dashboard shows).
class AppbarTabbar : public TabIndexRow {
    Q_OBJECT
public:
    static constexpr const char *objectKey = "appbar_tabbar";
    using TabIndexRow::TabIndexRow;
};

// The actions of the current tab.
class ClientAppBarActions : public TabIndexRow {
    Q_OBJECT
public:
    static constexpr const char *objectKey = "client_app_bar_actions";
    using TabIndexRow::TabIndexRow;
};

// A 28 x 28 text box: opaque when selected or hovered, dimmed otherwise.
class ClientAppbarTextButton : public QWidget {
    Q_OBJECT
public:
    ClientAppbarTextButton(QString text, QString tooltip, int rightMargin, bool selected, std::function<void()> onTap,
                           QWidget *parent = nullptr);
    bool isSelected() const { return m_selected; }
    bool isHovered() const { return _hovered; }
    double shownOpacity() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_text;
    int m_rightMargin;
    bool m_selected;
    std::function<void()> m_onTap;
    bool _hovered = false;
};

// The bar across the top: logo, tab buttons above a width of 960, the
// current tab's actions, and a line below.
class DesktopAppBar : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *objectKey = "desktop_app_bar";
    static constexpr const char *creatorTabKey = "app_bar_creator_tab";
    static constexpr const char *dashboardTabKey = "app_bar_dashboard_tab";
    static constexpr const char *reorderKey = "app_bar_reorder_button";
    // "app_bar_size_" + the size's label ("app_bar_size_XL").
    static QString sizeButtonKey(const QString &label);

    explicit DesktopAppBar(AppProviders &providers, QWidget *parent = nullptr);
    ~DesktopAppBar() override;
    AppbarTabbar *tabbar() const { return m_tabbar; }
    ClientAppBarActions *actions() const { return m_actions; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<QWidget *> tabButtons(int index);
    QList<QWidget *> actionEntries(int index);
    QWidget *sizeButtons();

    AppProviders &m_providers;
    AppbarTabbar *m_tabbar;
    ClientAppBarActions *m_actions;
    morvi::Subscription m_sizeSubscription;
};

// The app bar: offers a creator app-bar state holder below it (made when
// first read) and shows the desktop app bar.
class ClientAppBar : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *objectKey = "client_app_bar";
    explicit ClientAppBar(AppProviders &providers, QWidget *parent = nullptr);
    ~ClientAppBar() override;
    DesktopAppBar *desktopAppBar() const { return m_bar; }

private:
    AppProviders &m_providers;
    DesktopAppBar *m_bar;
};
