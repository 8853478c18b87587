// Counts the paint events one widget gets and the region they asked it to
// draw: "no repaint", "at most one repaint per frame" and "repaints only what
// changed" in tests of views.
#pragma once

#include <QEvent>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

namespace testing_support {

class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *widget) : m_widget(widget) { widget->installEventFilter(this); }
    int paints() const { return m_paints; }
    const QRegion &painted() const { return m_painted; }
    void clear()
    {
        m_paints = 0;
        m_painted = {};
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget && event->type() == QEvent::Paint) {
            ++m_paints;
            m_painted += static_cast<QPaintEvent *>(event)->region();
        }
        return false;
    }

private:
    QWidget *m_widget;
    int m_paints = 0;
    QRegion m_painted;
};

}  // namespace testing_support
