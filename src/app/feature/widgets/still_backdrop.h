#pragma once

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRegion>
#include <QSize>
#include <QWidget>

#include <functional>
#include <vector>

class QPainter;

// For a small widget that changes often over parts that do not (a meter bar
// over a faceplate, a colour mark on a tile): what the widgets under it and
// over it paint there, kept as two pictures and drawn around each of its own
// paints. With Qt::WA_OpaquePaintEvent set, Qt repaints such a widget alone
// on update(); otherwise it repaints every widget under it up to the window
// and every one over it, and walks their siblings, for each change. That
// holds while no widget over it that is not opaque covers it: one that lies
// over it leaves it out of its mask (MaskLeavingOut) and is drawn into the
// "over" picture, by its own painter where it gives one.
//
// The "under" picture is copied from what Qt itself painted under the owner:
// until it has one the owner is not opaque, so Qt paints the widgets under it
// first, and the owner copies its box from the device before painting itself.
// Rendering those widgets instead (QWidget::render) walks every widget of the
// window and delivers all their pending move and resize events, hidden ones
// included, which cost tens of milliseconds per picture in a window of a few
// thousand widgets. It renders only where no copy can be had: a paint found
// its place in its root changed unseen, or an over widget gives no painter.
// A move or resize of the owner or of a parent up to its root, a root that
// resizes, and forget() make the owner paint the ordinary way once more, and
// that paint takes the pictures again.
class StillBackdrop {
public:
    explicit StillBackdrop(QWidget *owner);
    ~StillBackdrop();
    StillBackdrop(const StillBackdrop &) = delete;
    StillBackdrop &operator=(const StillBackdrop &) = delete;
    // A parent that paints every pixel of the owner's box.
    void setRoot(QWidget *root)
    {
        m_namedRoot = root;
        forget();
    }
    // Off while something under the owner animates: it then paints the
    // ordinary way, without pictures.
    void setActive(bool active);
    bool active() const { return m_active; }

    // Before the owner's painter begins: renders the pictures if the owner
    // paints opaque with pictures found stale only now (rendering other
    // widgets while a painter is open on the owner mixes the two up).
    void prepare();
    // At the start of the owner's paint: what lies under it (or, while it is
    // not opaque, copies what Qt painted there).
    void paintUnder(QPainter &p);
    // At the end: what lies over it.
    void paintOver(QPainter &p);
    // Something under or over the owner changed its look.
    void forget();
    // How often the pictures were taken, how many of those rendered widgets,
    // and within which root (for tests).
    int takes() const { return m_takes; }
    int renders() const { return m_renders; }
    QWidget *takenWithin() const { return m_root; }

private:
    class Watch;
    // Where a picture was taken: it holds while the owner keeps its place,
    // size and pixel ratio in the same root.
    struct Place {
        QWidget *root = nullptr;
        QPoint at;
        QSize size;
        qreal ratio = 0;
        bool operator==(const Place &) const = default;
    };
    Place place() const;
    void render(const Place &now);
    bool copyUnder(QPainter &p);
    void takeOver(const Place &now);
    void draw(QImage &image, QWidget *w, QWidget::RenderFlags flags, const Place &at, bool &drawn);
    void invalidate();
    QWidget *root() const;

    QWidget *m_owner;
    Watch *m_watch;
    QPointer<QWidget> m_namedRoot;
    QPointer<QWidget> m_root;  // when taken
    QImage m_under;
    QImage m_over;
    bool m_hasOver = false;
    bool m_overTaken = false;
    Place m_underPlace;
    Place m_overPlace;
    Place m_now;  // found by prepare()
    bool m_active = true;
    bool m_forgetQueued = false;
    int m_takes = 0;
    int m_renders = 0;
};

// Keeps a widget's mask to its shape less the boxes of other widgets under
// it that draw its pixels over themselves (StillBackdrop), so that their
// updates do not repaint it. Follows the left-out widgets and the widgets
// between them and the masked one as they move, resize, show and hide.
class MaskLeavingOut : public QObject {
public:
    // `shape` is what the widget paints, in its own coordinates; an empty
    // shape hides it. `paint` draws the widget as its paint event does (in
    // its own coordinates), so the left-out widgets draw their share of it
    // without rendering it.
    MaskLeavingOut(QWidget *widget, std::function<QRegion()> shape, std::function<void(QPainter &)> paint = {});
    // The widget's painter (empty when it gave none).
    const std::function<void(QPainter &)> &painter() const { return m_paint; }
    void leaveOut(QWidget *widget);
    // The shape or the widget's geometry changed.
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_widget;
    std::function<QRegion()> m_shape;
    std::function<void(QPainter &)> m_paint;
    std::vector<QPointer<QWidget>> m_leftOut;
};
