/*
 * Turns the creator's paths into a grid of tiles, one column per path, inside a scroll area. The
 * tile builder decides for each cell whether it gets a tile and how wide; the body matches the
 * result against the tiles it already has, so that they keep their state, and hides those outside
 * the shown columns. The outer grid computes the layout, has the body rebuilt, publishes the sizes
 * and then fits itself and the auto-scroller to them.
 */
#include "feature/creator/presentation/grid/creator_grid.h"

#include "feature/creator/application/creator_grid_size_cubit.h"
#include "feature/creator/presentation/view/creator_drag_auto_scroller.h"

#include <QScrollArea>
#include <QScrollBar>

bool StereoModuleFilter::shouldSkipTile(const ModuleRepositoryPtr &current, const ModuleRepositoryPtr &left)
{
    // True for the right half of a stereo module whose left tile already covers this column. The
    // ids must match, so two different stereo modules side by side both keep their tiles.
    return left && current && ModuleRepositoryExtension::spansTwoColumns(*left) && current->isStereo() && left->id() == current->id();
}

ModuleRepositoryPtr CreatorGridTileBuilder::_resolveModuleRepository(const Path &path, int row)
{
    // Paths may differ in length; a row past the end of a shorter one counts as an empty cell.
    return row >= 0 && row < path.moduleRepositories.size() ? path.moduleRepositories[row] : nullptr;
}

std::optional<CreatorGridTile> CreatorGridTileBuilder::buildTile(const CreatorData &data, int row, int column)
{
    // The column must be valid, as it is not checked; only the row may run past the end.
    const Path &path = data.paths[column];
    ModuleRepositoryPtr module = _resolveModuleRepository(path, row);
    if (column > 0 && module) {
        const ModuleRepositoryPtr left = _resolveModuleRepository(data.paths[column - 1], row);
        if (StereoModuleFilter::shouldSkipTile(module, left))
            return std::nullopt;
    }
    CreatorGridTile t;
    // No value means the cell is covered by its left neighbour, whereas a tile with a null module
    // is an empty cell that still gets drawn.
    t.place = GridItemPlace{path.pathIndex, column, path.hostPathIndex, row};
    t.span = module && ModuleRepositoryExtension::spansTwoColumns(*module) ? 2 : 1;
    t.module = module;
    return t;
}

// ---- CreatorGridBody --------------------------------------------------------

CreatorGridBody::CreatorGridBody(CreatorGridContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("creator_grid_body"));
}

// Tiles are taken out of m_items as cells claim them and collected in kept. Whatever remains in
// m_items at the end has no cell any more and is deleted.
void CreatorGridBody::rebuild(const CreatorData &data)
{
    using namespace creator_grid;
    const int rows = rowCount(data);
    const int columns = int(data.paths.size());
    QHash<QPair<int, int>, QPointer<GridItem>> kept;
    kept.reserve(m_items.size());
    // A module's tile follows the module when columns shift (a host that
    // arrives inserts its paths): it is moved, not made again.
    QHash<const ModuleRepository *, QPair<int, int>> byModule;
    byModule.reserve(m_items.size());
    // The tile being dragged stays where it is: the drop's own change
    // removes it after the drag.
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it)
        if (*it && (*it)->module() && !((*it)->container() && (*it)->container()->isDragging()))
            byModule.insert((*it)->module().get(), it.key());
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const auto tile = CreatorGridTileBuilder::buildTile(data, r, c);
            if (!tile)
                continue;
            const QPair<int, int> at(r, c);
            QPointer<GridItem> item;
            if (tile->module) {
                if (const QPointer<GridItem> here = m_items.value(at); here && here->module() == tile->module) {
                    item = m_items.take(at);
                    // Claimed in place, so the lookup entry goes too; otherwise a later cell could
                    // try to fetch the same tile.
                    byModule.remove(tile->module.get());
                } else if (auto from = byModule.find(tile->module.get()); from != byModule.end()) {
                    // The old key is read before its entry is erased. Taking the tile out also
                    // saves it from the cleanup below.
                    item = m_items.take(*from);
                    byModule.erase(from);
                }
            } else if (const QPointer<GridItem> here = m_items.value(at); here && !here->module()) {
                item = m_items.take(at);
            }
            // A tile of span 2 also covers the gap between its columns: two column widths plus one
            // gap.
            const int width = tile->span * columnWidth + (tile->span - 1) * gap;
            // Another module here: a fresh tile, not the old one's state.
            if (item && (item->module() != tile->module || item->width() != width)) {
                // This also catches the same module with a changed span, whose tile no longer has
                // the right width.
                item->hide();
                item->deleteLater();
                item = nullptr;
            }
            if (!item)
                item = new GridItem(m_context, tile->place, tile->module, this);
            else
                item->setPlace(tile->place);
            item->setGeometry(c * columnPitch, r * rowPitch, width, rowHeight);
            // Must follow setGeometry, because visibility is judged by the tile's geometry.
            applyShown(item);
            kept.insert(at, item);
        }
    }
    for (auto &old : m_items)
        if (old) {
            old->hide();
            old->deleteLater();
        }
    m_items = kept;
    m_rows = rows;
    m_columns = columns;
    // Just the grid width and child height are read from this result, so content height and window
    // width are passed as 0.
    const CreatorGridLayout l = CreatorGridLayout::compute(rows, columns, 0, 0);
    setFixedSize(int(l.gridWidth), int(l.childHeight));
}

void CreatorGridBody::applyShown(GridItem *item) const
{
    // A tile being dragged stays up wherever the view scrolls to.
    const bool dragged = item->container() && item->container()->isDragging();
    item->setVisible(dragged || m_shown.contains(item->geometry()));
}

void CreatorGridBody::setShownRange(creator_grid::ShownRange range)
{
    if (range == m_shown)
        return;
    // The new range is stored before the loop since applyShown reads m_shown; the old one is kept
    // for the comparison.
    const creator_grid::ShownRange from = std::exchange(m_shown, range);
    // Only the columns that came or went; a stereo tile starts one column
    // before the second one it covers.
    forColumnsChanged(from, m_shown, m_columns, [this](int c) {
        // If column 3 comes into view, starts 3 and 2 are checked, as a wide tile at 2 reaches
        // into 3. For column 0 the start -1 finds nothing.
        for (int r = 0; r < m_rows; ++r)
            for (const int start : {c, c - 1})
                if (GridItem *item = m_items.value(qMakePair(r, start)))
                    applyShown(item);
    });
}

GridItem *CreatorGridBody::itemAt(int row, int column) const
{
    // Null for a cell outside the grid and for the right half of a stereo tile, which is stored
    // under its left column.
    return m_items.value(qMakePair(row, column));
}

QList<GridItem *> CreatorGridBody::items() const
{
    // The order follows the hash, not rows and columns.
    QList<GridItem *> out;
    for (const auto &i : m_items)
        if (i)
            out << i;
    return out;
}

// ---- CreatorGrid ------------------------------------------------------------

CreatorGrid::CreatorGrid(CreatorGridContext &context, CreatorGridSizeCubit &sizes, QWidget *parent) : QWidget(parent), m_sizes(sizes)
{
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("creator_grid_scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The bars are hidden, but the vertical one still holds the scroll position and is what the
    // auto-scroller works with.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Keeps the body at the fixed size that its rebuild sets, instead of stretching it to the
    // viewport.
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_body = new CreatorGridBody(context);
    m_scroll->setWidget(m_body);
    // Has to come after setWidget, which turns background filling on for the widget it receives.
    m_body->setAutoFillBackground(false);
    m_autoScroller = new CreatorDragAutoScroller(m_scroll->verticalScrollBar(), m_scroll, context.drag, this);
}

QScrollBar *CreatorGrid::verticalController() const
{
    return m_scroll->verticalScrollBar();
}

CreatorGridLayout CreatorGrid::layoutFor(const CreatorData &data, double contentHeight)
{
    const int rows = creator_grid::rowCount(data);
    const double windowWidth = window() ? window()->width() : width();
    const CreatorGridLayout l = CreatorGridLayout::compute(rows, int(data.paths.size()), contentHeight, windowWidth);
    m_body->rebuild(data);
    m_sizes.update({.childHeight = l.childHeight,
                    .childWidth = l.childWidth,
                    .computedNonGridHeight = l.computedNonGridHeight,
                    .parentHeight = l.parentHeight,
                    .parentWidth = l.parentWidth});
    // This widget takes the parent height while the body has the full child height; the scroll
    // area covers the difference.
    setFixedSize(int(l.gridWidth), int(l.parentHeight));
    // Reads rect() after the resize above, so the scroller gets the new size.
    m_autoScroller->setGeometry(rect());
    return l;
}
