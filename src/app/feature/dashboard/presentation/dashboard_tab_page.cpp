#include "feature/dashboard/presentation/dashboard_tab_page.h"

#include "feature/dashboard/application/chain_panel_size_cubit.h"
#include "feature/dashboard/presentation/dahsboard_scroll_container.h"
#include "feature/dashboard/presentation/dashboard_geometry.h"
#include "presentation_2/custom_scroll_bar.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

DashboardTabPage::DashboardTabPage(std::function<DashboardHolders()> holders, QWidget *parent)
    : QWidget(parent), m_resolve(std::move(holders))
{
    setObjectName(QString::fromLatin1(objectKey));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // A row taller than the window scrolls down here instead of growing the
    // window past the screen; the row scrolls sideways by itself.
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("dashboard_tab_scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->viewport()->installEventFilter(this);
    layout->addWidget(new CustomScrollBar(m_scroll, Qt::Vertical, false, true));
    // The tab scrolls down only as far as the deepest column reaches, and
    // the row's horizontal bar stays at the bottom of what is seen.
    QScrollBar *down = m_scroll->verticalScrollBar();
    connect(down, &QScrollBar::rangeChanged, this, [this] { fitRange(); });
    connect(down, &QScrollBar::valueChanged, this, [this] { keepBarInView(); });
}

bool DashboardTabPage::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == m_scroll->viewport() && e->type() == QEvent::Resize) {
        fitRange();
        keepBarInView();
    }
    return QWidget::eventFilter(watched, e);
}

void DashboardTabPage::fitRange()
{
    if (!m_container)
        return;
    DashBoardView *row = m_container->row();
    const int seen = m_scroll->viewport()->height();
    const int whole = std::max(0, m_container->height() - seen);
    const int content = qRound(row->y() + row->contentHeight() + DashboardGeometry::bandHeight);
    const int range = std::min(whole, std::max(0, content - seen));
    QScrollBar *down = m_scroll->verticalScrollBar();
    if (down->maximum() != range)
        down->setMaximum(range);  // comes back here once, with nothing to change
}

void DashboardTabPage::keepBarInView()
{
    if (!m_container)
        return;
    DashBoardView *row = m_container->row();
    row->setVisibleBottom(m_scroll->verticalScrollBar()->value() + m_scroll->viewport()->height() - row->y());
}

DashboardTabPage::~DashboardTabPage()
{
    m_sizeSubscription.cancel();
}

void DashboardTabPage::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (m_container)
        return;
    m_holders = m_resolve();
    m_sizeSubscription = m_holders.sizeCubit->listen([this](const DashboardPathSize &) { build(); });
    build();
}

void DashboardTabPage::build()
{
    // setWidget deletes the container it replaces.
    m_container = new DahsboardScrollContainer(m_holders);
    m_scroll->setWidget(m_container);
    connect(m_container->row(), &DashBoardView::contentHeightChanged, this, [this] {
        fitRange();
        keepBarInView();
    });
    fitRange();
    keepBarInView();
    ++m_builds;
    m_container->setFocus(Qt::OtherFocusReason);
}
