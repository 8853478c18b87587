#include "feature/dashboard/presentation/dashboard_tab_page.h"

#include "feature/dashboard/application/chain_panel_size_cubit.h"
#include "feature/dashboard/presentation/dahsboard_scroll_container.h"

#include <QVBoxLayout>

DashboardTabPage::DashboardTabPage(std::function<DashboardHolders()> holders, QWidget *parent)
    : QWidget(parent), m_resolve(std::move(holders))
{
    setObjectName(QString::fromLatin1(objectKey));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

DashboardTabPage::~DashboardTabPage()
{
    m_sizeSubscription.cancel();
    delete m_container;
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
    delete m_container;
    m_container = new DahsboardScrollContainer(m_holders);
    layout()->addWidget(m_container);
    ++m_builds;
    m_container->setFocus(Qt::OtherFocusReason);
}
