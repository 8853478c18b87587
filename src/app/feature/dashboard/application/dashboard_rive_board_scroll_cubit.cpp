/*
 * Publishes scroll deltas as cubit state and formats such a state as text.
 */
#include "feature/dashboard/application/dashboard_rive_board_scroll_cubit.h"

QString DashboardRiveBoardScrollState::toString() const
{
    return QStringLiteral("DashboardRiveBoardScrollState(label: %1, delta: Offset(%2, %3))")
        .arg(label)
        .arg(delta.x(), 0, 'f', 1)
        .arg(delta.y(), 0, 'f', 1);
}

DashboardRiveBoardScrollCubit::DashboardRiveBoardScrollCubit() : Cubit(std::nullopt)
{
    notifyCreate();
}

void DashboardRiveBoardScrollCubit::updateScrollOffset(QPointF delta, const QString &label)
{
    // Incremented before use: the first update carries 1, and equal deltas still compare unequal.
    emit(DashboardRiveBoardScrollState(label, delta, ++m_sequence));
}
