/*
 * Turns a column drop into title positions and a wheel turn into a sideways distance, keeping no
 * state.
 */
#include "feature/dashboard/presentation/dashboard_geometry.h"

#include <QWheelEvent>

#include <cmath>

std::pair<int, int> DashboardGeometry::titlePositions(const QStringList &titles, const QStringList &moved, int newPosition)
{
    if (newPosition < 0 || newPosition >= moved.size())
        return {-1, -1};
    const QString dragged = moved[newPosition];
    QStringList left;
    for (int i = 0; i < newPosition; ++i)
        if (moved[i] != dragged && !left.contains(moved[i]))
            left << moved[i];
    // New position first, old one second: titles A, B, C with moved B, B, A, C and newPosition 2
    // give {1, 0}.
    return {static_cast<int>(left.size()), static_cast<int>(titles.indexOf(dragged))};
}

std::optional<double> DashboardGeometry::sidewaysScroll(const QWheelEvent &wheel)
{
    // Qt's deltas point where the wheel turned; scroll units point into the content.
    const QPointF turned = !wheel.pixelDelta().isNull() ? QPointF(wheel.pixelDelta()) : QPointF(wheel.angleDelta()) / 3.0;
    const bool horizontal = std::abs(turned.x()) > std::abs(turned.y());
    if (!horizontal && !(wheel.modifiers() & Qt::ShiftModifier))
        return std::nullopt;
    // With Shift held, a vertical angle delta of 120 becomes 40 above and leaves as -40, towards
    // the start.
    return -(horizontal ? turned.x() : turned.y());
}
