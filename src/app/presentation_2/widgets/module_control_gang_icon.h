#pragma once

#include <QWidget>

// The gang mark of a module: two links in its gang's colour.
class ModuleControlGangIcon : public QWidget {
    Q_OBJECT
public:
    explicit ModuleControlGangIcon(quint32 color, QWidget *parent = nullptr);
    quint32 color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    quint32 m_color;
};
