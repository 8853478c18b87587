#pragma once

#include "feature/dashboard/domain/dashboard_path_size.h"

#include <QStringList>

#include <utility>

// The dashboard's measures, from a column size's faceplate width W.
namespace DashboardGeometry {
inline constexpr double labelBarHeight = 40;
inline constexpr double meterStripHeight = 32;
inline constexpr double meterThickness = 26;
inline constexpr double dragStripWidth = 16;
inline constexpr double bandHeight = 16;
inline constexpr double columnMargin = 5;  // free on each side of a column
inline constexpr double faceplateInset = 4;
inline constexpr double scrollBarGap = 10;

inline double faceplateHeight(double w)
{
    return w / 1.6;
}
// The faceplates with their insets and the scroll bar's gap.
inline double columnWidth(double w)
{
    return w + 18;
}
// The meter's 26 counts here, not the strip's 32.
inline bool columnScrolls(double w, int modules, double available)
{
    return faceplateHeight(w) * modules + 8 + labelBarHeight + meterThickness > available;
}
// The row follows the base size, never a zoomed one; four faceplates at least.
inline double rowHeight(DashboardPathSize base, int longestColumn)
{
    return faceplateHeight(DashboardPathSizes::width(base)) * std::max(longestColumn, 4) + labelBarHeight;
}

// A column dropped in the row becomes title positions. `moved` holds the
// column labels after the move, the dragged column at `newPosition`: the
// old index is the dragged label's title, the new one the count of distinct
// other labels left of it. A grouped label so moves as a whole and the
// positions always lie inside the title list.
std::pair<int, int> titlePositions(const QStringList &titles, const QStringList &moved, int newPosition);
}  // namespace DashboardGeometry
