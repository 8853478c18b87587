#include "feature/base/presentation/client_tab_controller.h"

void ClientTabController::animateTo(int index)
{
    if (index < 0 || index >= length)
        return;
    const bool moved = index != m_index;
    m_index = index;
    Q_EMIT changed();
    // The animation's later steps arrive as further notifications.
    if (moved)
        Q_EMIT changed();
}
