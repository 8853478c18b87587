#include "feature/creator/presentation/grid/creator_grid_layout.h"

#include <algorithm>

namespace creator_grid {
int rowCount(const CreatorData &data)
{
    int rows = 0;
    for (const Path &p : data.paths)
        rows = std::max(rows, p.moduleCount());
    return rows;
}
}  // namespace creator_grid

CreatorGridLayout CreatorGridLayout::compute(int rows, int paths, double contentHeight, double windowWidth)
{
    using namespace creator_grid;
    CreatorGridLayout l;
    l.childHeight = rows * rowHeight + std::max(0, rows - 1) * gap;
    l.availableHeight = contentHeight - nonGridHeightWithInsets;
    l.parentHeight = (l.childHeight > l.availableHeight && l.availableHeight >= 0) ? l.availableHeight : l.childHeight;
    l.childWidth = (paths + 1) * columnPitch - gap;
    l.parentWidth = windowWidth - 10;
    l.gridWidth = std::max(0, paths * columnPitch - gap);
    return l;
}

double CreatorGridLayout::placeholderHeight(int rows, double contentHeight)
{
    const double h = std::min(rows * 72.0 + 150, contentHeight) - creator_grid::gap;
    return h > 0 ? h : 100;
}
