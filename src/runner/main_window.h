#pragma once

#include <QMainWindow>

// The one main window. Key events that nothing inside consumed end here and
// are dropped, so the platform plays no alert sound for them.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
};
