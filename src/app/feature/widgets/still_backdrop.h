#pragma once

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRegion>
#include <QSize>

#include <functional>
#include <vector>

class QPainter;
class QWidget;

// For a small widget that changes often over parts that do not (a meter bar
// over a faceplate, a colour mark on a tile): what the widgets under it and
// over it paint there, drawn once into two pictures and then around each of
// its own paints. With Qt::WA_OpaquePaintEvent set, Qt repaints such a widget
// alone on update(); otherwise it repaints every widget under it up to the
// window and every one over it, and walks their siblings, for each change.
// That holds while no widget over it that is not opaque covers it: one that
// lies over it leaves it out of its mask (MaskLeavingOut) and is drawn from
// the "over" picture. The pictures are of what lies within a root: the
// nearest parent that paints all of itself, or one named that paints all of
// the widget's box; rendering a widget makes Qt walk all its children, so a
// root near the widget keeps a picture cheap. They are taken again when the
// widget's place in its root or its size changes, and after forget().
class StillBackdrop {
public:
    explicit StillBackdrop(QWidget *owner) : m_owner(owner) {}
    // A parent that paints every pixel of the owner's box.
    void setRoot(QWidget *root)
    {
        m_namedRoot = root;
        forget();
    }

    // Before the owner's painter begins: takes the pictures if they are
    // stale (rendering other widgets while a painter is open on the owner
    // mixes the two up).
    void prepare();
    // At the start of the owner's paint: what lies under it.
    void paintUnder(QPainter &p);
    // At the end: what lies over it.
    void paintOver(QPainter &p);
    // Something under or over the owner changed its look.
    void forget() { m_under = QImage(); }
    // How often the pictures were taken, and within which root (for tests).
    int takes() const { return m_takes; }
    QWidget *takenWithin() const { return m_root; }

private:
    void take();

    QWidget *root() const;

    QWidget *m_owner;
    QPointer<QWidget> m_namedRoot;
    QPointer<QWidget> m_root;  // when taken
    QImage m_under;
    QImage m_over;
    bool m_hasOver = false;
    QPoint m_at;  // the owner's place in its root when taken
    QSize m_size;
    qreal m_ratio = 1;
    int m_takes = 0;
};

// Keeps a widget's mask to its shape less the boxes of other widgets under
// it that draw its pixels over themselves (StillBackdrop), so that their
// updates do not repaint it. Follows the left-out widgets and the widgets
// between them and the masked one as they move, resize, show and hide.
class MaskLeavingOut : public QObject {
public:
    // `shape` is what the widget paints, in its own coordinates; an empty
    // shape hides it.
    MaskLeavingOut(QWidget *widget, std::function<QRegion()> shape);
    void leaveOut(QWidget *widget);
    // The shape or the widget's geometry changed.
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_widget;
    std::function<QRegion()> m_shape;
    std::vector<QPointer<QWidget>> m_leftOut;
};
