// Counts the paint events one widget gets and the region they asked it to
// draw: "no repaint", "at most one repaint per frame" and "repaints only what
// changed" in tests of views.
#pragma once

#include <QApplication>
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

namespace testing_support {

// Every widget of the application that got a paint event, by class and
// object name: "a change repaints this widget alone".
class PaintedWidgets : public QObject {
public:
    PaintedWidgets() { qApp->installEventFilter(this); }
    ~PaintedWidgets() override { qApp->removeEventFilter(this); }
    const QList<const QObject *> &widgets() const { return m_widgets; }
    const QStringList &names() const { return m_names; }
    void clear()
    {
        m_widgets.clear();
        m_names.clear();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && !m_widgets.contains(watched)) {
            m_widgets << watched;
            m_names << QString::fromLatin1(watched->metaObject()->className()) + QLatin1Char(':') + watched->objectName();
        }
        return false;
    }

private:
    QList<const QObject *> m_widgets;
    QStringList m_names;
};

}  // namespace testing_support
