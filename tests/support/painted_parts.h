// Records what a widget's paint events asked it to draw: the event that
// shows a view repaints what changed and nothing else.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

namespace testing_support {

class PaintedParts : public QObject {
public:
    explicit PaintedParts(QWidget *widget) { widget->installEventFilter(this); }
    QRegion painted;
    int paints = 0;
    void clear()
    {
        painted = {};
        paints = 0;
    }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent *>(e)->region();
            ++paints;
        }
        return false;
    }
};

}  // namespace testing_support
