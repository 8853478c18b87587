#pragma once

#include <QWidget>

#include <optional>

class QPainter;

// Black at 50 % with corners of radius 8: all four without an alignment, the
// left ones for centre-left, the right ones for any other alignment. Lets the
// pointer through.
class TintOverlay : public QWidget {
    Q_OBJECT
public:
    enum class Corners { all, left, right };

    explicit TintOverlay(std::optional<Qt::Alignment> alignment = std::nullopt, QWidget *parent = nullptr);

    Corners corners() const { return m_corners; }
    static Corners cornersFor(std::optional<Qt::Alignment> alignment);
    // Draws the tint over box with these corners rounded.
    static void paint(QPainter &p, const QRectF &box, Corners corners);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Corners m_corners;
};
