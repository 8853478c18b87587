#include "feature/base/presentation/base_main_body.h"

#include "feature/base/presentation/app_providers.h"
#include "feature/base/presentation/client_tab_controller.h"
#include "feature/creator/presentation/view/creator_view.h"
#include "presentation_2/spinner.h"

#include <QStackedWidget>
#include <QVBoxLayout>

CreatorTab::CreatorTab(AppProviders &providers, QWidget *parent) : QWidget(parent)
{
    setObjectName(QString::fromLatin1(objectKey));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *view = new CreatorView(providers.creatorBloc(), providers.creatorGridSizeCubit(), providers.creatorModuleDragBloc());
    column->addWidget(view, 1);
    // The bottom panel joins here.
}

BaseMainBody::BaseMainBody(AppProviders &providers, QWidget *parent) : QWidget(parent), m_providers(providers)
{
    setObjectName(QString::fromLatin1(objectKey));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_switch = new QStackedWidget;
    layout->addWidget(m_switch);
    m_spinnerPage = new QWidget;
    auto *spinnerLayout = new QVBoxLayout(m_spinnerPage);
    auto *spinner = new Spinner;
    spinner->setObjectName(QString::fromLatin1(spinnerKey));
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_switch->addWidget(m_spinnerPage);
    if (providers.deviceManagerInit().isCompleted())
        showTabs();
    else
        morvi::spawn(showTabsAfterInit(), "BaseMainBody initialisation");
}

BaseMainBody::~BaseMainBody() { m_lifetime.close(); }

bool BaseMainBody::isShowingTabs() const { return m_tabsPage && m_switch->currentWidget() == m_tabsPage; }

QCoro::Task<> BaseMainBody::showTabsAfterInit()
{
    const auto token = m_lifetime.token();
    try {
        co_await morvi::guard(token, m_providers.deviceManagerInit());
    } catch (const morvi::OwnerClosed &) {
        throw;
    } catch (...) {
        // A failed initialisation shows the tabs all the same.
        token.check();
    }
    showTabs();
}

void BaseMainBody::showTabs()
{
    if (m_tabsPage)
        return;
    m_tabsPage = new QWidget;
    auto *column = new QVBoxLayout(m_tabsPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_tabs = new QStackedWidget;
    m_tabs->setObjectName(QString::fromLatin1(tabsKey));
    m_creatorTab = new CreatorTab(m_providers);
    m_tabs->addWidget(m_creatorTab);
    m_tabs->addWidget(new QWidget);  // the dashboard page joins here
    column->addWidget(m_tabs, 1);
    // The snapshot section's place, empty for now.
    auto *snapshotPlace = new QWidget;
    snapshotPlace->setObjectName(QString::fromLatin1(snapshotPlaceKey));
    snapshotPlace->setFixedHeight(0);
    column->addWidget(snapshotPlace);
    m_switch->addWidget(m_tabsPage);
    m_switch->setCurrentWidget(m_tabsPage);

    auto &controller = m_providers.clientTabController();
    m_tabs->setCurrentIndex(controller.index());
    connect(&controller, &ClientTabController::changed, this, [this, &controller] {
        if (m_tabs->currentIndex() != controller.index())
            m_tabs->setCurrentIndex(controller.index());
    });
}
