#pragma once

#include <QLabel>

// A dialog's title: white, 16 units, semi-bold.
class TitleText : public QLabel {
    Q_OBJECT
public:
    explicit TitleText(const QString &text, QWidget *parent = nullptr);
};
