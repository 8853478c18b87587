#pragma once

#include "feature/module/application/module_rive_bloc.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>

class ArtBoardSelection;
class ModuleControlGangIcon;
class ModuleRiveBoard;
class QGraphicsOpacityEffect;

// One faceplate of a dashboard column: the module's board in dashboard mode
// with the column's label, the board tabs (dimmed unless hovered) and the
// "H<host>S<slot>" tag. Owns the module's faceplate state holder.
class DashboardModuleControl : public QWidget {
    Q_OBJECT
public:
    using ScrollRelay = std::function<void(QPointF delta, const QString &label)>;

    DashboardModuleControl(ModuleRepositoryPtr module, double width, double height, QString label, ScrollRelay onScroll,
                           QWidget *parent = nullptr);
    ~DashboardModuleControl() override;

    static QString tagText(int hostIndex, int slotNumber);

    ModuleRiveBloc &bloc() { return *m_bloc; }
    ModuleRiveBoard *board() const { return m_board; }
    ArtBoardSelection *tabs() const { return m_tabs; }
    QWidget *tag() const { return m_tag; }
    bool isHovered() const { return m_isHovered; }
    double tabsOpacity() const;
    int boardsBuilt() const { return m_boardsBuilt; }

protected:
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void paintEvent(QPaintEvent *) override;

private:
    void rebuild(const ModuleRiveState &s);
    void layoutChildren();
    void fitTag();
    void showTag(int hostIndex);

    ModuleRepositoryPtr m_module;
    QImage m_absentFace;  // drawn while the module is not there
    QString m_label;
    ScrollRelay m_onScroll;
    std::unique_ptr<ModuleRiveBloc> m_bloc;
    ModuleRiveBoard *m_board = nullptr;
    ArtBoardSelection *m_tabs = nullptr;
    QGraphicsOpacityEffect *m_tabsOpacity = nullptr;
    QWidget *m_tag = nullptr;
    ModuleControlGangIcon *m_gangIcon = nullptr;
    int m_shownPosition = -1;
    int m_boardsBuilt = 0;
    bool m_isHovered = false;
    morvi::Subscription m_subscription;
    morvi::Subscription m_gangColor;
    morvi::Subscription m_hostIndex;
};
