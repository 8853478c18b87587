#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QScrollBar>

// Keeps the grid's scroll positions and the two scroll bars' positions in
// step. The grid always drives the bars; a bar drives the grid only while the
// user is on it (hovered or dragging). Setting a bar's value fires its own
// listener at once, so each copy runs under a guard flag.
class CreatorScrollManager : public QObject {
    Q_OBJECT
public:
    explicit CreatorScrollManager(QObject *parent = nullptr);

    // A null controller is "not attached": every step with it is a no-op.
    QPointer<QScrollBar> verticalController;
    QPointer<QScrollBar> verticalBarController;
    QPointer<QScrollBar> horizontalController;
    QPointer<QScrollBar> horizontalBarController;
    bool isVerticalBarHovered = false;
    bool isHorizontalBarHovered = false;
    bool isHorizontalBarScrolling = false;
    bool isVerticalBarScrolling = false;
    bool isSyncingHorizontal = false;
    bool isSyncingVertical = false;

    // Listens to all four controllers; a bar takes its grid controller's
    // range and page, so that bar and grid end together.
    void initialize();
    // A wheel over the horizontal bar, in scroll units (positive: towards
    // the end). True when it moved the grid.
    bool handlePointerScroll(QPointF scrollDelta);
    void dispose();

    // Wheel scrolling over the bar is a desktop behaviour; tests turn it off.
    static bool &isDesktop();

private:
    void syncVerticalFromInner();
    void syncVerticalFromOuter();
    void syncHorizontalFromInner();
    void syncHorizontalFromOuter();
    static void copy(QScrollBar *from, QScrollBar *to, bool &guard);
    static void followRange(QScrollBar *grid, QScrollBar *bar, QObject *context);
};
