#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QScrollBar>

#include <functional>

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
    // The whole content's vertical position: it moves only when the view is
    // lower than the content's rows of buttons and labels, and then the
    // vertical bar follows it instead of the module rows (which scroll only
    // when the view is tall enough to leave them room).
    QPointer<QScrollBar> contentVerticalController;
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
    // The bar takes the range, page and position of source() whenever one of
    // `sources` changes its range or its viewport's size.
    static void followRange(QList<QScrollBar *> sources, std::function<QScrollBar *()> source, QScrollBar *bar, QObject *context);
    // What the vertical bar follows now: the module rows when they scroll,
    // else the content when it does.
    QScrollBar *verticalSource() const;
};
