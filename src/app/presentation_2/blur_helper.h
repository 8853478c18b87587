#pragma once

#include <QImage>
#include <QWidget>

// Blurs what lies under its child (a Gaussian blur of 7 units both ways),
// clipped to its own bounds, and shows the child on top. The picture under
// it is taken when it is shown or resized: the drawer and the closing dialog
// sit over a window that does not change while they are open.
class BlurHelper : public QWidget {
    Q_OBJECT
public:
    explicit BlurHelper(QWidget *child, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    // Takes a new picture of what lies under it.
    void refresh();

    // What the window shows under `widget` inside `area` (window
    // coordinates): the window and its top-level children stacked below the
    // one that holds `widget`. Device pixels, with the window's pixel ratio.
    static QImage grabBehind(const QWidget *widget, const QRect &area);
    // A Gaussian blur of `sigma` logical pixels, edges clamped. The result
    // covers the same logical size, possibly at a lower resolution (its
    // device pixel ratio says so): draw it with smooth scaling.
    static QImage blur(const QImage &image, double sigma);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_child;
    QImage m_blurred;
};
