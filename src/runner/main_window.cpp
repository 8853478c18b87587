/*
 * Names the main window and accepts key events that reach it, which ends their propagation.
 */
#include "main_window.h"

#include <QKeyEvent>

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("main_window"));
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    event->accept();
}

void MainWindow::keyReleaseEvent(QKeyEvent *event)
{
    event->accept();
}
