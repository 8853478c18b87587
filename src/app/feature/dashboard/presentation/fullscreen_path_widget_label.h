#pragma once

#include <QWidget>

#include <functional>

class SvgIconButton;

// The drag handle of a column's label bar: grab cursor, grabbing while
// pressed. It reports press, moves and release in global coordinates.
class DashboardDragHandle : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(QPointF global)> onPress;
        std::function<void(QPointF global)> onMove;
        std::function<void(QPointF global)> onRelease;
    };
    explicit DashboardDragHandle(Callbacks callbacks, QWidget *parent = nullptr);
    bool tapDown() const { return m_tapDown; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    Callbacks m_callbacks;
    bool m_tapDown = false;
};

// A column's label bar: the label (one line, elided, centred, 40 clear of
// each end), the drag handle on the left and the zoom button 6 from the right.
class FullscreenPathWidgetLabel : public QWidget {
    Q_OBJECT
public:
    static QString zoomTooltip(bool isZoomedIn)
    {
        return QStringLiteral("Zoom ") + (isZoomedIn ? QStringLiteral("Out") : QStringLiteral("In"));
    }

    FullscreenPathWidgetLabel(QString label, int position, double width, bool isZoomedIn, std::function<void()> onZoomToggle,
                              DashboardDragHandle::Callbacks handle, QWidget *parent = nullptr);

    const QString &label() const { return m_label; }
    void setPosition(int position);  // renames the bar and its buttons
    DashboardDragHandle *handle() const { return m_handle; }
    SvgIconButton *zoomButton() const { return m_zoom; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_label;
    DashboardDragHandle *m_handle;
    SvgIconButton *m_zoom;
};
