/*
 * Holds, by pointer id, the pressed control and one knob and one scroll move still to be
 * delivered. Queued moves leave through drain() once.
 */
#include "feature/module/presentation/rive/module_rive_board_pointer_handler.h"

void ModuleRiveBoardPointerHandler::updateLocation(int pointer, std::optional<int> controlIndex)
{
    if (controlIndex)
        m_focus.insert(pointer, *controlIndex);
    else
        m_focus.remove(pointer);
}

std::optional<int> ModuleRiveBoardPointerHandler::focusedAssetIndex(int pointer) const
{
    const auto it = m_focus.constFind(pointer);
    return it == m_focus.constEnd() ? std::nullopt : std::optional<int>(it.value());
}

void ModuleRiveBoardPointerHandler::dispose()
{
    m_focus.clear();
    m_knobMoves.clear();
    m_scrollMoves.clear();
}

QList<BoardPointerMove> ModuleRiveBoardPointerHandler::drain(QMap<int, BoardPointerMove> &map)
{
    // QMap sorts by key, so moves come out in ascending pointer id, not in order of arrival.
    QList<BoardPointerMove> out = map.values();
    map.clear();
    return out;
}
