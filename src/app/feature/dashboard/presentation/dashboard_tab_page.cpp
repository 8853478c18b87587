#include "feature/dashboard/presentation/dashboard_tab_page.h"

#include "feature/dashboard/application/chain_panel_size_cubit.h"
#include "feature/dashboard/presentation/dahsboard_scroll_container.h"
#include "presentation_2/custom_scroll_bar.h"

#include <QScrollArea>
#include <QVBoxLayout>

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
    layout->addWidget(new CustomScrollBar(m_scroll, Qt::Vertical, false, true));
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
    ++m_builds;
    m_container->setFocus(Qt::OtherFocusReason);
}
