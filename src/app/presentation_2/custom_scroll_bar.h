#pragma once

#include <QMargins>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QAbstractScrollArea;
class QScrollBar;

// The application's scroll bar, drawn over a scrolling child and driven by
// the child's own scroll bar of that orientation (the controller), which it
// hides: a 6-unit thumb with round ends, grey at 80 %, optionally on a
// track. Without thumb visibility the thumb shows while scrolling or hovered
// and fades out after a short pause. The thumb can be dragged; a press on the
// track moves by a page.
class CustomScrollBar : public QWidget {
    Q_OBJECT
public:
    CustomScrollBar(QAbstractScrollArea *child, Qt::Orientation orientation, bool trackVisible = false, bool thumbVisible = true,
                    QMargins padding = {}, QWidget *parent = nullptr);

    QAbstractScrollArea *child() const { return m_child; }
    QScrollBar *controller() const;
    Qt::Orientation orientation() const { return m_orientation; }
    // Where the bar and its thumb are drawn, in this widget's coordinates
    // (the thumb empty when the content fits).
    QRect barRect() const;
    QRect thumbRect() const;
    bool isThumbShown() const;
    bool isPointerDown() const { return m_dragging || m_trackPressed; }
    // The bar is drawn this far in from the edges.
    QMargins padding() const { return m_padding; }
    void setPadding(QMargins padding);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Overlay;
    void placeOverlay();
    void scrolled();

    QAbstractScrollArea *m_child;
    Qt::Orientation m_orientation;
    bool m_trackVisible;
    bool m_thumbVisible;
    QMargins m_padding;
    Overlay *m_overlay;
    QTimer m_hideTimer;
    bool m_recentlyScrolled = false;
    bool m_hovered = false;
    bool m_dragging = false;
    bool m_trackPressed = false;
    int m_dragOffset = 0;
};
