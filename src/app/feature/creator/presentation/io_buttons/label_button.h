#pragma once

#include "core/services/key_service/ui_key.h"

#include <QWidget>

#include <functional>

// The path-label button of one creator column: the label, or "Path " and
// the column number while unnamed; a tap runs the given action.
class LabelButton : public QWidget {
    Q_OBJECT
public:
    LabelButton(QString label, int column, std::function<void()> onTap, const UiKey &key, QWidget *parent = nullptr);

    // What the button reads.
    QString text() const;
    // The path moved to another column, its label the same.
    void moveTo(int column, std::function<void()> onTap, const UiKey &key);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_label;
    int m_column;
    std::function<void()> m_onTap;
    bool m_pressed = false;
};
