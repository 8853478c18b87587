#include "feature/dashboard/presentation/dashboard_geometry.h"

std::pair<int, int> DashboardGeometry::titlePositions(const QStringList &titles, const QStringList &moved, int newPosition)
{
    if (newPosition < 0 || newPosition >= moved.size())
        return {-1, -1};
    const QString dragged = moved[newPosition];
    QStringList left;
    for (int i = 0; i < newPosition; ++i)
        if (moved[i] != dragged && !left.contains(moved[i]))
            left << moved[i];
    return {static_cast<int>(left.size()), static_cast<int>(titles.indexOf(dragged))};
}
