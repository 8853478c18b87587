#pragma once

#include "async/broadcast.h"

#include <QPointer>
#include <QScrollBar>
#include <QWidget>

#include <optional>

class CreatorModuleDragBloc;

// Scrolls the grid vertically while a module is dragged within 30 px of the
// grid area's top or bottom edge, up to 10 px per drag update. Shows its
// child unchanged.
class CreatorDragAutoScroller : public QWidget {
    Q_OBJECT
public:
    CreatorDragAutoScroller(QScrollBar *scrollController, QWidget *child, CreatorModuleDragBloc &drag, QWidget *parent = nullptr);
    ~CreatorDragAutoScroller() override;

    // The new position for a pointer at y in a box of that height, or none
    // when it is not in an edge zone.
    static std::optional<double> step(double y, double height, double current, double maxExtent);
    QWidget *child() const { return m_child; }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    QPointer<QScrollBar> m_scrollController;
    QWidget *m_child;
    morvi::Subscription _dragUpdateSub;
};
