#pragma once

#include "feature/creator/presentation/grid/grid_item.h"

#include <QColor>
#include <QTextDocument>

class QPainter;

// Dashes of 5 with gaps of 3 along a rounded outline (corner radius 4).
class DashedBorderPainter {
public:
    explicit DashedBorderPainter(QColor color = QColor::fromRgba(0xFF757575), double strokeWidth = 2, double dashLength = 5, double gap = 3,
                                 double radius = 4)
        : m_color(color), m_strokeWidth(strokeWidth), m_dash(dashLength), m_gap(gap), m_radius(radius)
    {
    }
    void paint(QPainter &painter, QSizeF size) const;

private:
    QColor m_color;
    double m_strokeWidth;
    double m_dash;
    double m_gap;
    double m_radius;
};

// The column right of the last path: a drop here, or a tap, adds a path.
class CreatorGridPlaceholder : public CreatorDropArea {
    Q_OBJECT
public:
    CreatorGridPlaceholder(CreatorGridContext &context, QWidget *parent = nullptr);
    void setPlaceholderHeight(double height);
    static const QString text;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void dropped(const ModuleDragObject &object) override;
};

// The empty creator: one large drop area inviting the first module.
class CreatorInitialView : public CreatorDropArea {
    Q_OBJECT
public:
    CreatorInitialView(CreatorGridContext &context, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void dropped(const ModuleDragObject &object) override;

private:
    // Parsed and laid out once per width: the view repaints with every
    // change around it while hosts connect.
    QTextDocument m_invitation;
};
