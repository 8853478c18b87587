#pragma once

#include "async/broadcast.h"
#include "feature/dashboard/presentation/cached_reorderable_dashboard_list_view.h"
#include "feature/host/domain/path.h"

#include <QWidget>

#include <functional>
#include <optional>

class ChainPanelSizeCubit;
class CustomScrollBar;
class DashboardBloc;
class DashboardPathWidget;
class DashboardRiveBoardScrollCubit;
class DashboardZoomCubit;

using DashboardListView = CachedReorderableDashboardListView<Path>;

// The state holders the dashboard's screens read.
struct DashboardHolders {
    DashboardBloc *dashboardBloc = nullptr;
    ChainPanelSizeCubit *sizeCubit = nullptr;
    DashboardZoomCubit *zoomCubit = nullptr;
    DashboardRiveBoardScrollCubit *scrollCubit = nullptr;
};

// The dashboard's row: one column per path of the dashboard state, as high
// as the base size's longest column needs, with a 16-high band under it.
// A dropped column is sent to the dashboard state holder as title positions.
class DashBoardView : public QWidget {
    Q_OBJECT
public:
    DashBoardView(DashboardHolders holders, std::function<void()> onPathHover, std::function<void()> onPathExit, QWidget *parent = nullptr);
    ~DashBoardView() override;

    DashboardListView *list() const { return m_list; }
    QScrollBar *scrollController() const { return m_list->horizontalScrollBar(); }
    QList<DashboardPathWidget *> columns() const;
    DashboardPathWidget *columnAt(QPoint point) const;  // point in this widget
    double rowHeight() const { return m_rowHeight; }
    // How far down the deepest column reaches: below it the row is empty.
    double contentHeight() const { return m_contentHeight; }
    // Where what is seen of the row ends, from its top: the horizontal bar
    // sits there when the row's own bottom is out of sight.
    void setVisibleBottom(int y);
    CustomScrollBar *horizontalBar() const { return m_bar; }
    int rebuilds() const { return m_rebuilds; }

Q_SIGNALS:
    void contentHeightChanged();

private:
    QWidget *buildColumn(const Path &path, int position);
    QString faceOf(const Path &path) const;
    static void moveColumn(QWidget *column, const Path &path, int position);
    void onState();
    void onReorder(int oldPosition, int newPosition);

    DashboardHolders m_holders;
    std::function<void()> m_onPathHover;
    std::function<void()> m_onPathExit;
    DashboardListView *m_list = nullptr;
    CustomScrollBar *m_bar = nullptr;
    QWidget *m_band = nullptr;
    double m_rowHeight = 0;
    double m_contentHeight = 0;
    std::optional<int> m_visibleBottom;
    int m_rebuilds = 0;
    morvi::Subscription m_dashboardSubscription;
    morvi::Subscription m_sizeSubscription;
    morvi::Subscription m_zoomSubscription;
};
