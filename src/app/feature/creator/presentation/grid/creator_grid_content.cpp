#include "feature/creator/presentation/grid/creator_grid_content.h"

#include "feature/creator/application/creator_bloc.h"
#include "feature/creator/application/creator_grid_size_cubit.h"
#include "feature/creator/presentation/grid/creator_grid.h"
#include "feature/creator/presentation/grid/creator_grid_placeholder.h"
#include "feature/creator/presentation/view/creator_button_rows.h"

#include <QScrollArea>
#include <QScrollBar>

CreatorGridContent::CreatorGridContent(CreatorGridContext &context, CreatorGridSizeCubit &sizes, QWidget *parent)
    : QWidget(parent), m_context(context), m_sizes(sizes), m_data(context.creator.state().data)
{
    setObjectName(QStringLiteral("creator_grid_content"));
    m_initial = new CreatorInitialView(context, this);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("creator_grid_content_scrollView"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(false);
    // Transparent without a style sheet: one here would put every widget of
    // the grid through style-sheet matching on each polish and paint.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_row = new QWidget;
    m_row->setObjectName(QStringLiteral("creator_grid_content_row"));
    m_column = new QWidget(m_row);
    m_column->setObjectName(QStringLiteral("creator_grid_content_column"));
    m_labels = new CreatorPathLabels(context.creator, context.services, m_column);
    m_labels->setObjectName(QStringLiteral("creator_grid_content_pathLabels"));
    m_inputs = new CreatorIOButtonsRow(true, context.creator, context.services, m_column);
    m_inputs->setObjectName(QStringLiteral("creator_grid_content_ioButtonsRowInput"));
    m_grid = new CreatorGrid(context, sizes, m_column);
    m_grid->setObjectName(QStringLiteral("creator_grid_content_grid"));
    m_outputs = new CreatorIOButtonsRow(false, context.creator, context.services, m_column);
    m_outputs->setObjectName(QStringLiteral("creator_grid_content_ioButtonsRowOutput"));
    m_placeholder = new CreatorGridPlaceholder(context, m_row);
    m_placeholder->setObjectName(QStringLiteral("creator_grid_content_gridPlaceholder"));
    m_scroll->setWidget(m_row);
    m_row->setAutoFillBackground(false);
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateShownRange(); });
    m_subscription = context.creator.listen([this](const CreatorState &s) {
        m_data = s.data;
        relayout();
    });
    relayout();
}

CreatorGridContent::~CreatorGridContent()
{
    m_subscription.cancel();
}

QScrollBar *CreatorGridContent::horizontalController() const
{
    return m_scroll->horizontalScrollBar();
}
QScrollBar *CreatorGridContent::contentVerticalController() const
{
    return m_scroll->verticalScrollBar();
}
QScrollBar *CreatorGridContent::verticalController() const
{
    return m_grid->verticalController();
}

void CreatorGridContent::resizeEvent(QResizeEvent *)
{
    relayout();
}

void CreatorGridContent::relayout()
{
    using namespace creator_grid;
    if (m_data.paths.isEmpty()) {
        m_sizes.hide();
        m_scroll->hide();
        // The next grid starts at its top left, not where the last one was.
        m_grid->verticalController()->setValue(0);
        m_scroll->horizontalScrollBar()->setValue(0);
        m_grid->layoutFor(m_data, height());
        m_initial->setGeometry(rect());
        m_initial->setVisible(!m_data.isSnapshotLoading);
        return;
    }
    m_initial->hide();
    m_sizes.show();
    updateShownRange();
    const CreatorGridLayout l = m_grid->layoutFor(m_data, height());
    const int gridWidth = int(l.gridWidth);
    m_labels->move(0, 0);
    m_inputs->move(0, buttonRowHeight + gap);
    m_grid->move(0, 2 * (buttonRowHeight + gap));
    m_outputs->move(0, 2 * (buttonRowHeight + gap) + int(l.parentHeight) + gap);
    const int columnHeight = 3 * buttonRowHeight + 3 * gap + int(l.parentHeight);
    m_column->setGeometry(insetLeft, insetTop, gridWidth, columnHeight);
    const double placeholder = CreatorGridLayout::placeholderHeight(rowCount(m_data), height());
    m_placeholder->setPlaceholderHeight(placeholder);
    m_placeholder->move(insetLeft + gridWidth + placeholderGap, insetTop);
    const int rowWidth = insetLeft + gridWidth + placeholderGap + columnWidth + insetRight;
    // The placeholder is sized from the view and never makes the content
    // taller than it: only the rows of labels, buttons and modules do.
    const int rowHeight = std::max(insetTop + columnHeight + insetBottom,
                                   std::min(insetTop + m_placeholder->height() + insetBottom, height()));
    m_row->setFixedSize(rowWidth, std::max(rowHeight, height()));
    m_scroll->setGeometry(rect());
    m_scroll->show();
    updateShownRange();
}

void CreatorGridContent::updateShownRange()
{
    using namespace creator_grid;
    // What is in view and half a view either side, in the grid's own x.
    const int view = std::max(width(), 1);
    const int left = m_scroll->horizontalScrollBar()->value() - insetLeft;
    const ShownRange range{left - view / 2, left + view + view / 2};
    m_grid->body()->setShownRange(range);
    m_labels->setShownRange(range);
    m_inputs->setShownRange(range);
    m_outputs->setShownRange(range);
}
