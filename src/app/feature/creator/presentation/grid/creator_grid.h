#pragma once

#include "async/broadcast.h"
#include "feature/creator/application/creator_state.h"
#include "feature/creator/presentation/grid/creator_grid_layout.h"
#include "feature/creator/presentation/grid/grid_item.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <optional>

class CreatorDragAutoScroller;
class CreatorGridSizeCubit;
class QScrollArea;
class QScrollBar;

class StereoModuleFilter {
public:
    // The cell right of a two-column tile shows the same module: it gets no
    // tile of its own.
    static bool shouldSkipTile(const ModuleRepositoryPtr &current, const ModuleRepositoryPtr &left);
};

// One cell's tile, or none when a stereo tile on its left covers it.
struct CreatorGridTile {
    GridItemPlace place;
    int span = 1;
    ModuleRepositoryPtr module;
};

class CreatorGridTileBuilder {
public:
    static std::optional<CreatorGridTile> buildTile(const CreatorData &data, int row, int column);
    static ModuleRepositoryPtr _resolveModuleRepository(const Path &path, int row);
};

// The cells, row by row; a cell showing another module than before gets a
// fresh tile (its ModuleBloc and content), the others are kept. Removed
// tiles go by deleteLater: a drop may come from inside one of them.
class CreatorGridBody : public QWidget {
    Q_OBJECT
public:
    explicit CreatorGridBody(CreatorGridContext &context, QWidget *parent = nullptr);
    void rebuild(const CreatorData &data);
    GridItem *itemAt(int row, int column) const;
    QList<GridItem *> items() const;
    // Only tiles in the range (x in this body) are shown; the others stay
    // hidden and unbuilt until scrolled to.
    void setShownRange(creator_grid::ShownRange range);

private:
    void applyShown(GridItem *item) const;

    CreatorGridContext &m_context;
    QHash<QPair<int, int>, QPointer<GridItem>> m_items;
    creator_grid::ShownRange m_shown;
    int m_rows = 0;
    int m_columns = 0;
};

// The module grid: gridWidth x parentHeight, the body in a vertical scroll
// area (bars hidden; the view's bar drives it) under the vertical
// auto-scroller. Its measured sizes go to the size cubit at every layout.
class CreatorGrid : public QWidget {
    Q_OBJECT
public:
    CreatorGrid(CreatorGridContext &context, CreatorGridSizeCubit &sizes, QWidget *parent = nullptr);
    QScrollBar *verticalController() const;
    CreatorGridBody *body() const { return m_body; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // Lays the grid out for the data in a content area of that height.
    CreatorGridLayout layoutFor(const CreatorData &data, double contentHeight);

private:
    CreatorGridSizeCubit &m_sizes;
    QScrollArea *m_scroll;
    CreatorGridBody *m_body;
    CreatorDragAutoScroller *m_autoScroller;
};
