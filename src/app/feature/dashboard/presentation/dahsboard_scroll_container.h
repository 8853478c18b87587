#pragma once

#include "async/broadcast.h"
#include "feature/dashboard/presentation/dashboard_view.h"

#include <QWidget>

#include <optional>

// The whole Dashboard tab: the row, and the panning around it. Holding Space
// shows the open hand, lays a layer over the row (faceplates get nothing)
// and lets a press away from the columns drag the row; without Space a
// horizontal drag on an empty part of the row pans it. Faceplate scrolling
// moves the row by twice its horizontal delta. A horizontal wheel, or the
// wheel with Shift, scrolls the row sideways wherever the pointer is on it.
class DahsboardScrollContainer : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *objectKey = "dashboard_scroll_container";
    static constexpr const char *spaceLayerKey = "dashboard_space_layer";

    explicit DahsboardScrollContainer(DashboardHolders holders, QWidget *parent = nullptr);
    ~DahsboardScrollContainer() override;

    bool isSpacePressed() const { return m_isSpacePressed; }
    bool isDragging() const { return m_isDragging; }
    bool isHoveringPath() const { return m_isHoveringPath; }
    DashBoardView *row() const { return m_row; }
    QWidget *spaceLayer() const { return m_spaceLayer; }
    QScrollBar *scrollController() const { return m_row->scrollController(); }
    // What the cursor over the container is now (none: the parts' own).
    std::optional<Qt::CursorShape> cursorShape() const;

    // The pointer listener, in this widget's coordinates.
    void pointerDown(QPoint position);
    void pointerMove(QPoint position);
    void pointerUp(QPoint position);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    bool event(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    // A wheel meant sideways moves the row; false for any other.
    bool scrollSideways(QWheelEvent *e);
    bool overColumn(QPoint position) const;
    void panBy(double dx);
    void clearPanning();
    void refresh();
    void _handlePathHover();
    void _handlePathExit();

    DashboardHolders m_holders;
    DashBoardView *m_row = nullptr;
    QWidget *m_spaceLayer = nullptr;
    bool m_isSpacePressed = false;
    bool m_isDragging = false;
    bool m_isHoveringPath = false;
    std::optional<QPoint> m_lastPointer;
    bool m_pointerHeld = false;  // a button pressed on the layer, not yet up
    std::optional<QPoint> m_rowDrag;  // a drag without Space on an empty part
    // The last plain release of Space, until a press tells whether it was one.
    struct SpaceRelease {
        quint64 timestamp;
        bool wasDragging;
    };
    std::optional<SpaceRelease> m_spaceRelease;
    morvi::Subscription m_scrollSubscription;
};
