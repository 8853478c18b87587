#pragma once

#include "async/broadcast.h"
#include "feature/dashboard/domain/dashboard_path_size.h"
#include "feature/dashboard/presentation/fullscreen_path_widget_label.h"
#include "feature/host/domain/path.h"

#include <QWidget>

#include <functional>

class CustomScrollBar;
class DashboardMeter;
class DashboardModuleControl;
class DashboardRiveBoardScrollCubit;
class QScrollArea;

// One dashboard column: label bar, the meter of the path's last module and
// the path's faceplates in a vertically scrolling area with a drag strip.
// Columns sharing a label scroll together on faceplate scrolling.
class DashboardPathWidget : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        Path path;
        int position = 0;
        DashboardPathSize baseSize = DashboardPathSize::m;
        bool isZoomedIn = false;
        std::function<void()> onZoomIn;
        std::function<void()> onZoomOut;
        double availableHeight = 0;  // what the row gives the column
        DashboardDragHandle::Callbacks handle;
    };

    DashboardPathWidget(Inputs inputs, DashboardRiveBoardScrollCubit &scrollCubit, QWidget *parent = nullptr);
    // The width a column of this size takes, known before it is built.
    static int widthFor(DashboardPathSize baseSize, bool isZoomedIn);
    ~DashboardPathWidget() override;

    const Path &path() const { return m_inputs.path; }
    const QString &label() const { return m_inputs.path.label; }
    DashboardPathSize size() const { return m_size; }
    double faceplateWidth() const;
    bool scrolls() const { return m_scrolls; }
    FullscreenPathWidgetLabel *labelBar() const { return m_labelBar; }
    DashboardMeter *meter() const { return m_meter; }
    QScrollArea *faceplateArea() const { return m_area; }
    QWidget *dragStrip() const { return m_dragStrip; }
    QList<DashboardModuleControl *> controls() const { return m_controls; }
    // Scrolls the faceplates by twice the delta against it, in range; only
    // when the column scrolls.
    void scrollBy(double dy);
    // The same column at another place in the row: only its names and its
    // path's indexes change.
    void moveTo(const Path &path, int position);

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    Inputs m_inputs;
    DashboardPathSize m_size;
    bool m_scrolls = false;
    FullscreenPathWidgetLabel *m_labelBar = nullptr;
    DashboardMeter *m_meter = nullptr;
    QScrollArea *m_area = nullptr;
    CustomScrollBar *m_bar = nullptr;
    QWidget *m_dragStrip = nullptr;
    QList<DashboardModuleControl *> m_controls;
    morvi::Subscription m_scrollSubscription;
};
