#pragma once

#include "async/broadcast.h"
#include "core/enums/app_enums.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class AllHostsBloc;
class CreatorModuleDragBloc;
class DeviceManager;
class PanelBloc;
class SearchTextField;
class SetupHostsBloc;
class SvgIconButton;
class QHBoxLayout;
class QLineEdit;

// What the panel's parts read from the root.
struct PanelServices {
    PanelBloc *panelBloc = nullptr;
    CreatorModuleDragBloc *creatorModuleDragBloc = nullptr;
    // Made on first use.
    std::function<AllHostsBloc &()> allHostsBloc;
    SetupHostsBloc *setupHostsBloc = nullptr;
    // The shell's device manager, for the setup action row.
    DeviceManager *deviceManager = nullptr;
};

// One tab title: white when selected, else white at 70 % while hovered and
// 30 % otherwise. A tap runs the action, also on the selected tab.
class PanelBarTabTitle : public QWidget {
    Q_OBJECT
public:
    PanelBarTabTitle(QString text, bool isLast, std::function<void()> onTap, QWidget *parent = nullptr);
    const QString &text() const { return m_text; }
    bool isSelected() const { return m_selected; }
    bool isHovered() const { return m_hovered; }
    void setSelected(bool selected);
    QColor textColour() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    QString m_text;
    bool m_isLast;
    std::function<void()> m_onTap;
    bool m_selected = false;
    bool m_hovered = false;
};

class PanelBarTabs : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *setupKey = "panel_tab_setup";
    static constexpr const char *libraryKey = "panel_tab_library";
    static constexpr const char *gangsKey = "panel_tab_gangs";
    explicit PanelBarTabs(PanelBloc &bloc, QWidget *parent = nullptr);
    void setViewType(PanelViewType type);

private:
    QList<PanelBarTabTitle *> m_titles;
};

// The search field, on the Library tab only.
class PanelBarRightActions : public QWidget {
    Q_OBJECT
public:
    PanelBarRightActions(SearchTextField *search, QWidget *parent = nullptr);
    void setViewType(PanelViewType type);

private:
    SearchTextField *m_search;
};

// On the Setup tab only: the setup action row, made when the tab is shown
// and gone when it is left.
class PanelBarSetupActions : public QWidget {
    Q_OBJECT
public:
    PanelBarSetupActions(const PanelServices &services, QWidget *parent = nullptr);
    void setViewType(PanelViewType type);
    QWidget *row() const { return m_row; }

private:
    PanelServices m_services;
    QPointer<QWidget> m_row;
    QHBoxLayout *m_layout;
};

class PanelBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 40;
    PanelBar(const PanelServices &services, SearchTextField *search, QWidget *trailing, QWidget *parent = nullptr);
    PanelBarRightActions *rightActions() const { return m_right; }
    PanelBarSetupActions *setupActions() const { return m_setup; }

private:
    void apply(PanelViewType type);

    PanelBarTabs *m_tabs;
    PanelBarRightActions *m_right;
    PanelBarSetupActions *m_setup;
    QWidget *m_setupGap;
    morvi::Subscription m_subscription;
};

// The selected tab's page; rebuilt only when the tab changes.
class PanelArea : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *objectKey = "panel_area";
    // Builds the Gangs tab's page; without one the tab stays empty.
    static std::function<QWidget *()> &gangPanelFactory();

    PanelArea(const PanelServices &services, QLineEdit *searchTextfieldController, QWidget *parent = nullptr);
    QWidget *page() const { return m_page; }
    PanelViewType shownType() const { return m_shown; }

private:
    void show(PanelViewType type);

    PanelServices m_services;
    QPointer<QLineEdit> m_search;
    QWidget *m_page = nullptr;
    PanelViewType m_shown = PanelViewType::moduleLibrary;
    bool m_built = false;
    morvi::Subscription m_subscription;
};

// The Creator tab's bottom panel: 320 high expanded, 260 collapsed (each
// with the 40-high bar). The collapse button tells the creator's drag state
// the new height.
class Panel : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *objectKey = "panel";
    static constexpr const char *collapseKey = "panel_collapse_button";
    static constexpr const char *expandKey = "panel_expand_button";
    static constexpr int expandedHeight = 280 + PanelBar::height;
    static constexpr int collapsedHeight = 220 + PanelBar::height;

    explicit Panel(PanelServices services, QWidget *parent = nullptr);
    bool isExpanded() const { return m_expanded; }
    SearchTextField *searchTextField() const { return m_search; }
    QLineEdit *searchTextfieldController() const;
    PanelBar *bar() const { return m_bar; }
    PanelArea *area() const { return m_area; }
    // The button shown now: "Collapse" while expanded, "Expand" otherwise.
    SvgIconButton *collapseButton() const { return m_expanded ? m_collapse : m_expand; }

private:
    void toggle();
    void applyHeight();

    PanelServices m_services;
    bool m_expanded = true;
    SearchTextField *m_search;
    SvgIconButton *m_collapse = nullptr;
    SvgIconButton *m_expand = nullptr;
    QWidget *m_collapseHolder;
    PanelBar *m_bar;
    PanelArea *m_area;
};
