#pragma once

#include <QMap>
#include <QPointF>

#include <optional>

// One pointer move as the board keeps it.
struct BoardPointerMove {
    int pointer = 0;
    QPointF position;
    QPointF delta;
};

// Per-pointer bookkeeping of a faceplate board: the control each pointer
// pressed, and the latest move of each pointer (older ones are dropped).
class ModuleRiveBoardPointerHandler {
public:
    void updateLocation(int pointer, std::optional<int> controlIndex);
    std::optional<int> focusedAssetIndex(int pointer) const;
    void clearFocus(int pointer) { m_focus.remove(pointer); }

    void queueUpdateEvent(const BoardPointerMove &move) { m_knobMoves.insert(move.pointer, move); }
    QList<BoardPointerMove> drainUpdateEvents() { return drain(m_knobMoves); }
    void queueScrollEvent(const BoardPointerMove &move) { m_scrollMoves.insert(move.pointer, move); }
    QList<BoardPointerMove> drainScrollEvents() { return drain(m_scrollMoves); }

    void dispose();

private:
    static QList<BoardPointerMove> drain(QMap<int, BoardPointerMove> &map);

    QMap<int, int> m_focus;
    QMap<int, BoardPointerMove> m_knobMoves;
    QMap<int, BoardPointerMove> m_scrollMoves;
};
