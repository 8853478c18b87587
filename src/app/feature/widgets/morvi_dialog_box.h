#pragma once

#include "presentation_2/theme.h"

#include <QMargins>
#include <QWidget>

// The frame of the application's dialogs: background 0xFF262626, corners of
// radius 8, the child in a box of the given size and inner margin. Shown
// through DialogHost.
class MorviDialogBox : public QWidget {
    Q_OBJECT
public:
    explicit MorviDialogBox(QWidget *child, int height = theme::size::dialogDefaultHeight, int width = theme::size::dialogDefaultWidth,
                            QMargins margin = {}, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_child;
};
