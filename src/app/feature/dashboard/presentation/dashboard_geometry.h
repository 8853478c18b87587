#pragma once

#include "feature/dashboard/domain/dashboard_path_size.h"

#include <QStringList>

#include <algorithm>
#include <optional>
#include <utility>

class QWheelEvent;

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
// The faceplate area: all the row leaves below the label and the meter when
// the column scrolls, else the faceplates with their insets.
inline double faceplateAreaHeight(double w, int modules, double available)
{
    if (columnScrolls(w, modules, available))
        return std::max(0.0, available - labelBarHeight - (modules > 0 ? meterStripHeight : 0));
    return faceplateHeight(w) * modules + 2 * faceplateInset;
}
inline double columnHeight(double w, int modules, double available)
{
    return labelBarHeight + (modules > 0 ? meterStripHeight : 0) + faceplateAreaHeight(w, modules, available);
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

// How far a wheel turn moves the row sideways, in scroll units (positive:
// towards the end), or nothing when it is not meant sideways: a horizontal
// wheel, or any wheel with Shift held. One notch moves as far as in the
// creator.
std::optional<double> sidewaysScroll(const QWheelEvent &wheel);
}  // namespace DashboardGeometry
