#pragma once

#include <QObject>

// The main window's tab controller: two tabs (0 Creator, 1 Dashboard), the
// first selected. Listeners get changed() for every notification: a new
// index, and each step of a running tab animation (index unchanged).
class ClientTabController : public QObject {
    Q_OBJECT
public:
    static constexpr int length = 2;

    explicit ClientTabController(QObject *parent = nullptr) : QObject(parent) {}

    int index() const { return m_index; }
    // Moves to the tab; out-of-range indexes are ignored.
    void animateTo(int index);
    // One step of the tab animation; leaves the index as it is.
    void notifyAnimationStep() { Q_EMIT changed(); }

Q_SIGNALS:
    void changed();

private:
    int m_index = 0;
};
