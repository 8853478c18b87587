/*
 * Assembles the creator's view: the grid content, its two scroll bars, the scroll manager that
 * couples them and the loading layer. The content, the horizontal bar and the layer overlap inside
 * m_left and are placed by hand in placeParts(), while the vertical bar sits beside them in the
 * layout. Bar callbacks set the manager's flags, and wheel turns over the horizontal strip go to
 * the manager. Module drags are reported to the drag bloc, whose updates scroll the grid sideways
 * near the left and right edges.
 */
#include "feature/creator/presentation/view/creator_view.h"

#include "feature/creator/application/creator_bloc.h"
#include "feature/creator/application/creator_module_drag_bloc.h"
#include "feature/creator/presentation/grid/creator_dnd.h"
#include "feature/creator/presentation/grid/creator_grid.h"
#include "feature/creator/presentation/grid/creator_grid_content.h"
#include "feature/creator/presentation/io_buttons/io_button.h"
#include "feature/creator/presentation/io_buttons/io_button_utils.h"
#include "feature/creator/presentation/io_buttons/label_button.h"
#include "feature/creator/presentation/path_dialog/path_dialog.h"
#include "feature/creator/presentation/view/creator_button_rows.h"
#include "feature/creator/presentation/view/creator_grid_scroll_bar.h"
#include "feature/creator/presentation/view/creator_loading_overlay.h"
#include "feature/creator/presentation/view/creator_scroll_manager.h"

#include <QDropEvent>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
constexpr double edgeZone = 200;
constexpr double horizontalMaxStep = 30;
}  // namespace

CreatorView::CreatorView(CreatorBloc &creator, CreatorGridSizeCubit &sizes, CreatorModuleDragBloc &drag, CreatorViewServices services,
                         QWidget *parent)
    : QWidget(parent), m_creator(creator), m_drag(drag)
{
    setObjectName(QString::fromLatin1(objectKey));
    setAcceptDrops(true);
    // The real IO and label buttons and the path dialog unless told otherwise.
    if (!services.ioButton)
        services.ioButton = [&creator](const CreatorIOButtonArgs &args, QWidget *parent) -> QWidget * {
            return new IOButton(ioButtonDataOf(args), creator, parent);
        };
    if (!services.labelButton)
        services.labelButton = [](const CreatorLabelButtonArgs &args, QWidget *parent) -> QWidget * {
            return new LabelButton(args.label, args.column, args.onTap, UiKey::text(args.key), parent);
        };
    if (!services.ioButtonText)
        services.ioButtonText = [](bool digital, bool isInput, const QString &port) {
            return IOButtonUtils::getIOButtonText(digital, isInput, port);
        };
    if (!services.openPathDialog)
        services.openPathDialog = [&creator](QWidget *from, int column) { openPathDialog(from, creator, column); };
    // The fallbacks above must be in place first: the context is made from the services as they
    // stand here, and the content is built from the context.
    m_context = std::make_unique<CreatorGridContext>(CreatorGridContext{creator, drag, services.withDefaults()});
    // Made before the two bars, because their callbacks write through m_manager.
    m_manager = new CreatorScrollManager(this);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_left = new QWidget;
    layout->addWidget(m_left, 1);
    m_content = new CreatorGridContent(*m_context, sizes, m_left);
    m_horizontalBar = new CreatorGridScrollBar(
        Qt::Horizontal, sizes, [this](bool on) { m_manager->isHorizontalBarHovered = on; },
        [this](bool on) { m_manager->isHorizontalBarScrolling = on; }, m_left);
    m_horizontalBar->installEventFilter(this);
    // Created without a parent, so it cannot appear as a window of its own; adding it to the
    // layout gives it one.
    m_verticalBar = new CreatorGridScrollBar(
        Qt::Vertical, sizes, [this](bool on) { m_manager->isVerticalBarHovered = on; },
        [this](bool on) { m_manager->isVerticalBarScrolling = on; });
    layout->addWidget(m_verticalBar);
    m_left->installEventFilter(this);

    m_manager->verticalController = m_content->verticalController();
    m_manager->verticalBarController = m_verticalBar->controller();
    m_manager->horizontalController = m_content->horizontalController();
    m_manager->horizontalBarController = m_horizontalBar->controller();
    m_manager->contentVerticalController = m_content->contentVerticalController();
    // Only after all five controllers are set, since the manager attaches no listener to one that
    // is null.
    m_manager->initialize();
    // A view lower than the content shows the vertical bar for it, and keeps
    // the horizontal bar's strip clear of the tiles; once the content's own
    // layout is over, as the range changes inside it.
    connect(
        m_content->contentVerticalController(), &QScrollBar::rangeChanged, this,
        [this] {
            const bool hidden = m_content->contentVerticalController()->maximum() > 0;
            m_verticalBar->setContentHidden(hidden);
            if (hidden != m_contentHidden) {
                m_contentHidden = hidden;
                placeParts();
            }
        },
        Qt::QueuedConnection);
    m_sizesSubscription = sizes.listen([this](const CreatorGridSizeState &) {
        // New sizes can show or hide the horizontal bar, and that changes the content's height
        // only while content is hidden.
        if (m_contentHidden)
            placeParts();
    });

    // Made once: it follows the host list itself, so a host that joins while
    // another writes does not uncover the grid.
    m_overlay = new CreatorLoadingOverlay(m_creator, m_left);
    placeParts();
    m_dragSubscription = drag.listen([this](const CreatorModuleDragState &s) {
        if (s.kind() == CreatorModuleDragState::Kind::updatedDetails && s.details())
            _onDragUpdate(s.details()->globalPosition);
    });
}

CreatorView::~CreatorView()
{
    // The listeners capture this, so they end before the members do. The scroll bars and the
    // manager are children that the base class deletes later; dispose() parts them first, so no
    // value change during teardown is copied.
    m_dragSubscription.cancel();
    m_sizesSubscription.cancel();
    m_manager->dispose();
}

void CreatorView::resizeEvent(QResizeEvent *)
{
    placeParts();
}

// In an area 600 px high with a strip of 16, the strip starts at y = 584. The content gets all
// 600, or 584 when part of it is hidden and the horizontal bar shows. The order of the raise()
// calls matters: the strip goes above the content, then the loading layer above both.
void CreatorView::placeParts()
{
    const QRect area = m_left->rect();
    const int h = m_horizontalBar->sizeHint().height() > 0 ? CreatorGridScrollBar::thickness + CreatorGridScrollBar::margin
                                                           : m_horizontalBar->height();
    // Over the bottom inset while the content fits; below the content once
    // it does not, where it would lie across the tiles.
    m_content->setGeometry(m_contentHidden && m_horizontalBar->isBarShown() ? area.adjusted(0, 0, 0, -h) : area);
    m_horizontalBar->setGeometry(0, area.height() - h, area.width(), h);
    m_horizontalBar->raise();
    if (m_overlay) {
        m_overlay->setGeometry(area);
        m_overlay->raise();
    }
}

bool CreatorView::eventFilter(QObject *watched, QEvent *event)
{
    // m_left can change size while the view does not: when the vertical bar appears, it takes 16
    // px of width from it.
    if (watched == m_left && event->type() == QEvent::Resize)
        placeParts();
    if (watched == m_horizontalBar && event->type() == QEvent::Wheel) {
        // Pixel deltas are used as they are when the device sends them. Otherwise a common wheel
        // notch of 120 becomes 120 / 3 = 40 scroll units.
        auto *wheel = static_cast<QWheelEvent *>(event);
        // Qt's deltas point where the wheel turned; scroll units point into the content.
        const QPointF delta = !wheel->pixelDelta().isNull() ? -QPointF(wheel->pixelDelta()) : -QPointF(wheel->angleDelta()) / 3.0;
        if (m_manager->handlePointerScroll(delta))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CreatorView::dragEnterEvent(QDragEnterEvent *e)
{
    // Qt sends drag moves only to a widget that accepted the enter, so this is needed although
    // every drop on the view is refused.
    creator_dnd::acceptIfOurs(e);
}

void CreatorView::dragMoveEvent(QDragMoveEvent *e)
{
    // A drag without a module payload is turned away before anything reaches the drag bloc.
    if (!creator_dnd::payload(e->mimeData())) {
        e->ignore();
        return;
    }
    creator_dnd::reportMove(m_drag, e, this);
    // Moves only: nothing may be dropped on the view itself.
    e->ignore();
}

void CreatorView::dropEvent(QDropEvent *e)
{
    e->ignore();
}

// The step grows in proportion to the depth in the edge zone, up to 30 at the view's edge. In a
// width of 1000, x = 100 is halfway into the left zone and takes 15 off; x = 950 is 150 into the
// right zone and adds 22.5. Results stop at 0 and at maxExtent, and between the zones there is no
// value. In a view narrower than 400 the zones overlap and the left one wins.
std::optional<double> CreatorView::horizontalStep(double x, double width, double current, double maxExtent)
{
    if (x < edgeZone)
        return std::max(0.0, current - (edgeZone - x) / edgeZone * horizontalMaxStep);
    if (x > width - edgeZone)
        return std::min(std::max(0.0, maxExtent), current + (x - (width - edgeZone)) / edgeZone * horizontalMaxStep);
    return std::nullopt;
}

void CreatorView::_onDragUpdate(QPointF windowPosition)
{
    QScrollBar *h = m_manager->horizontalController;
    // A hidden grid is left where it is, even if its scroll bar still has a range.
    if (!h || !m_content->grid()->isVisible())
        return;
    const QPointF local = creator_dnd::fromWindow(this, windowPosition);
    // Measured across the whole view, so the right zone includes the vertical bar's strip.
    const auto target = horizontalStep(local.x(), width(), h->value(), h->maximum());
    // Setting the grid's own bar is enough: the manager's listener moves the visible bar along. A
    // target of 522.5 is rounded to 523.
    if (target)
        h->setValue(int(std::lround(*target)));
}
