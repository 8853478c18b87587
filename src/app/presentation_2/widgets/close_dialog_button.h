/*
 * Declares a self-painted button whose changing state is just two flags, hovered and pressed.
 */
#pragma once

#include <QWidget>

#include <functional>

// The close cross of a dialog, highlighted under the pointer.
class CloseDialogButton : public QWidget {
    Q_OBJECT
public:
    explicit CloseDialogButton(std::function<void()> onPressed, int size = 20, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    // Taken over at construction; may be empty, in which case a click does nothing.
    std::function<void()> m_onPressed;
    bool m_hovered = false;
    bool m_pressed = false;
};
