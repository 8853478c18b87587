#pragma once

#include <QApplication>
#include <QEnterEvent>
#include <QWidget>

// Hover as the window system delivers it: enter at (5, 5), then leave.
inline void sendEnter(QWidget *w)
{
    QEnterEvent e(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(w, &e);
}

inline void sendLeave(QWidget *w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}
