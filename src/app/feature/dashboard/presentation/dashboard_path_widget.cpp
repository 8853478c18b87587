/*
 * Builds one column of the dashboard row and keeps its faceplates scrolled. The constructor does
 * nearly all the work: it drops null modules, works out sizes from the faceplate width, then
 * stacks label bar, meter and scroll area. Scrolling has two sources that meet in scrollBy: the
 * drag strip calls it directly, for this column alone, while a gesture on a faceplate goes out
 * through the scroll cubit and comes back to the columns listening with the same label. Size and
 * zoom are fixed at construction; afterwards only the path and position can be exchanged, through
 * moveTo.
 */
#include "feature/dashboard/presentation/dashboard_path_widget.h"

#include "feature/dashboard/application/dashboard_rive_board_scroll_cubit.h"
#include "feature/dashboard/presentation/dashboard_geometry.h"
#include "feature/dashboard/presentation/dashboard_meter.h"
#include "feature/dashboard/presentation/dashboard_module_control.h"
#include "presentation_2/custom_scroll_bar.h"

#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace G = DashboardGeometry;

namespace {
// Along the faceplates' right edge: a vertical drag scrolls the column.
class DragStrip : public QWidget {
public:
    DragStrip(std::function<void(double)> onDrag, QWidget *parent) : QWidget(parent), m_onDrag(std::move(onDrag))
    {
        setObjectName(QStringLiteral("dashboard_path_drag_strip"));
    }

protected:
    // An empty m_last means no drag is running, so the press has to store the start point before a
    // move can report anything.
    void mousePressEvent(QMouseEvent *e) override { m_last = e->position(); }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        if (!m_last)
            return;
        // The step is measured from the previous move, not from the press: y going 100, 90, 85
        // reports -10 and then -5. Local coordinates work because the strip's parent is the scroll
        // bar widget, not the scrolled content, so it stays still while the faceplates move.
        const double dy = e->position().y() - m_last->y();
        m_last = e->position();
        m_onDrag(dy);
    }
    void mouseReleaseEvent(QMouseEvent *) override { m_last.reset(); }

private:
    std::function<void(double)> m_onDrag;
    std::optional<QPointF> m_last;
};
}  // namespace

// m_size reads m_inputs, which the class declares first and which is therefore already filled; the
// inputs parameter has been moved from by then.
DashboardPathWidget::DashboardPathWidget(Inputs inputs, DashboardRiveBoardScrollCubit &scrollCubit, QWidget *parent)
    : QWidget(parent), m_inputs(std::move(inputs)),
      m_size(m_inputs.isZoomedIn ? DashboardPathSizes::zoomedIn(m_inputs.baseSize) : m_inputs.baseSize)
{
    setObjectName(QStringLiteral("dashboard_path_") + QString::number(m_inputs.position));
    const double w = faceplateWidth();
    const double h = G::faceplateHeight(w);
    const double columnW = G::columnWidth(w);
    // Null entries are dropped here, so n, the heights derived from it and the list of controls
    // all count real modules only.
    ModuleCells modules;
    for (const auto &m : m_inputs.path.moduleRepositories)
        if (m)
            modules << m;
    const int n = static_cast<int>(modules.size());
    m_scrolls = G::columnScrolls(w, n, m_inputs.availableHeight);
    setFixedWidth(widthFor(m_inputs.baseSize, m_inputs.isZoomedIn));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(qRound(G::columnMargin), 0, qRound(G::columnMargin), 0);
    column->setSpacing(0);
    column->setAlignment(Qt::AlignTop);
    const bool zoomed = m_inputs.isZoomedIn;
    // Copies of the callbacks let the button's lambda work without capturing this.
    auto onZoomIn = m_inputs.onZoomIn, onZoomOut = m_inputs.onZoomOut;
    m_labelBar = new FullscreenPathWidgetLabel(
        m_inputs.path.label, m_inputs.position, w, zoomed,
        [zoomed, onZoomIn, onZoomOut] {
            if (zoomed) {
                if (onZoomOut)
                    onZoomOut();
            } else if (onZoomIn) {
                onZoomIn();
            }
        },
        m_inputs.handle);
    column->addWidget(m_labelBar);

    // Without modules there is no last one to read the metering stream from, so m_meter stays null
    // and meter() returns null.
    if (n > 0) {
        auto *strip = new QWidget;
        strip->setFixedSize(qRound(columnW), qRound(G::meterStripHeight));
        const auto &last = modules.last();
        m_meter = new DashboardMeter(columnW, last->meteringIndicatorStream(), last->meteringRiveFile(), strip);
        m_meter->setGeometry(0, 0, qRound(columnW), qRound(G::meterStripHeight));
        column->addWidget(strip);
    }

    // The faceplates, 4 in from each side and 10 clear on the right.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("dashboard_path_faceplates"));
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(qRound(G::faceplateInset), qRound(G::faceplateInset), qRound(G::faceplateInset + G::scrollBarGap),
                             qRound(G::faceplateInset));
    list->setSpacing(0);
    DashboardRiveBoardScrollCubit *cubit = &scrollCubit;
    for (const auto &m : modules) {
        // The gesture is only published with the path's label. This column scrolls when its own
        // subscription below receives it, like the others that share the label.
        auto *control = new DashboardModuleControl(
            m, w, h, m_inputs.path.label, [cubit](QPointF delta, const QString &label) { cubit->updateScrollOffset(delta, label); });
        m_controls << control;
        list->addWidget(control);
    }
    m_area = new QScrollArea;
    m_area->setObjectName(QStringLiteral("dashboard_path_scroll"));
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_area->setWidgetResizable(false);
    m_area->setWidget(content);
    // See-through without a style sheet: a sheet here re-styles the whole
    // column (every faceplate) when the area is put into its scroll bar,
    // which was half the cost of making a column.
    m_area->setAutoFillBackground(false);
    m_area->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget, which switches the background fill on for the widget it takes.
    content->setAutoFillBackground(false);
    // The area does not resize its content, so the content takes its full size here, once the
    // controls are in the layout. The scroll range follows from that size.
    content->adjustSize();
    m_bar = new CustomScrollBar(m_area, Qt::Vertical, true, true);
    m_bar->setFixedSize(qRound(columnW), qRound(G::faceplateAreaHeight(w, n, m_inputs.availableHeight)));
    // A wheel meant sideways goes on to the row, not into this column.
    m_area->viewport()->installEventFilter(this);
    column->addWidget(m_bar);
    column->addStretch(1);

    m_dragStrip = new DragStrip([this](double dy) { scrollBy(dy); }, m_bar);
    // The strip is as long as all n faceplates together; whatever reaches past the scroll bar
    // widget is clipped by it. Raising it lets it get the presses before the faceplates below.
    m_dragStrip->setGeometry(qRound(columnW - G::dragStripWidth), 0, qRound(G::dragStripWidth), qRound(h * n));
    m_dragStrip->raise();

    const QString label = m_inputs.path.label;
    // The label is copied once, so a path given to moveTo later must carry the same label, or the
    // column would go on listening for the old one.
    m_scrollSubscription = scrollCubit.listen([this, label](const DashboardRiveBoardScrollValue &s) {
        if (s && s->label == label)
            scrollBy(s->delta.y());
    });
}

bool DashboardPathWidget::eventFilter(QObject *watched, QEvent *e)
{
    // Returning true keeps the viewport from handling the wheel, and the ignored flag makes Qt
    // offer the event to the parent widgets, which is how it gets to the row.
    if (e->type() == QEvent::Wheel && G::sidewaysScroll(*static_cast<QWheelEvent *>(e))) {
        e->ignore();
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

DashboardPathWidget::~DashboardPathWidget()
{
    // The listener captures this, so it must not outlive the column.
    m_scrollSubscription.cancel();
}

void DashboardPathWidget::moveTo(const Path &path, int position)
{
    // Stored even when the position is unchanged, because the path's own indexes may differ.
    m_inputs.path = path;
    if (position == m_inputs.position)
        return;
    m_inputs.position = position;
    setObjectName(QStringLiteral("dashboard_path_") + QString::number(position));
    m_labelBar->setPosition(position);
}

// The constructor fixes its width with this same function, so a width reserved for a column that
// is not built yet matches the real one.
int DashboardPathWidget::widthFor(DashboardPathSize baseSize, bool isZoomedIn)
{
    const DashboardPathSize size = isZoomedIn ? DashboardPathSizes::zoomedIn(baseSize) : baseSize;
    return qRound(G::columnWidth(DashboardPathSizes::width(size)) + 2 * G::columnMargin);
}

double DashboardPathWidget::faceplateWidth() const
{
    return DashboardPathSizes::width(m_size);
}

void DashboardPathWidget::scrollBy(double dy)
{
    if (!m_scrolls || !m_area)
        return;
    auto *bar = m_area->verticalScrollBar();
    // Dragging down moves towards the top: from 100, a dy of -15 gives 130, while a dy of 60 gives
    // -20, which is clamped to 0.
    const int next = std::clamp(qRound(bar->value() - 2 * dy), 0, bar->maximum());
    bar->setValue(next);
}
