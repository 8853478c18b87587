/*
 * Builds the main body of the window: a stack that holds a spinner page first and, once the device
 * manager's initialisation has ended, a page with the tabs and the snapshot strip. The constructor
 * either builds the tabs at once or starts a coroutine that waits and then calls the same
 * showTabs. From there the tab stack follows the ClientTabController. The holders the pages need
 * come from AppProviders, which must outlive these widgets because several callbacks reach into it
 * later.
 */
#include "feature/base/presentation/base_main_body.h"

#include "feature/base/base_bloc.h"
#include "feature/base/presentation/app_providers.h"
#include "feature/base/presentation/client_tab_controller.h"
#include "feature/dashboard/presentation/dashboard_tab_page.h"
#include "feature/snapshot/presentation/snapshot_section.h"
#include "feature/gang/domain/gang_list_extension.h"
#include "feature/gang_2/gang_bloc/gang_bloc.h"
#include "feature/gang_2/gang_setup_bloc/gang_setup_bloc.h"
#include "feature/panel/presentation/panel.h"
#include "feature/creator/presentation/view/creator_view.h"
#include "feature/module/presentation/dialog/module_dialog_v2.h"
#include "presentation_2/spinner.h"

#include <QStackedWidget>
#include <QVBoxLayout>

CreatorTab::CreatorTab(AppProviders &providers, QWidget *parent) : QWidget(parent)
{
    setObjectName(QString::fromLatin1(objectKey));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Tiles open the module dialog.
    CreatorViewServices viewServices;
    ModuleDialogCreator *dialogCreator = &providers.moduleDialogCreator();
    // The window is looked up from the tile when the callback runs, so the dialog opens over the
    // window the tile is in at that moment.
    viewServices.openModuleDialog = [dialogCreator](QWidget *tile, const ModuleDialogConfig &config) {
        ModuleDialogV2::open(tile->window(), config, *dialogCreator);
    };
    auto *view = new CreatorView(providers.creatorBloc(), providers.creatorGridSizeCubit(), providers.creatorModuleDragBloc(),
                                 viewServices);
    column->addWidget(view, 1);
    // The bottom panel, as wide as the window.
    PanelServices services;
    services.panelBloc = &providers.panelBloc();
    // The same drag holder the editor above received, so both work on one drag state.
    services.creatorModuleDragBloc = &providers.creatorModuleDragBloc();
    // Passed as a getter, unlike its neighbours: the holder is asked for when the panel calls
    // this, not while the tab is being built.
    services.allHostsBloc = [&providers]() -> AllHostsBloc & { return providers.allHostsBloc(); };
    services.setupHostsBloc = &providers.setupHostsBloc();
    services.deviceManager = &providers.baseBloc().deviceManager();
    m_panel = new Panel(services);
    column->addWidget(m_panel);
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
    // An initialisation that has already ended builds the tabs right here, without a wait;
    // otherwise the coroutine does it later.
    if (providers.deviceManagerInit().isCompleted())
        showTabs();
    else
        morvi::spawn(showTabsAfterInit(), "BaseMainBody initialisation");
}

BaseMainBody::~BaseMainBody()
{
    // Ends a wait that is still pending; without it the coroutine could go on to showTabs in a
    // destroyed widget.
    m_lifetime.close();
}

bool BaseMainBody::isShowingTabs() const
{
    return m_tabsPage && m_switch->currentWidget() == m_tabsPage;
}

QCoro::Task<> BaseMainBody::showTabsAfterInit()
{
    const auto token = m_lifetime.token();
    try {
        co_await morvi::guard(token, m_providers.deviceManagerInit());
    } catch (const morvi::OwnerClosed &) {
        // The body is gone: rethrowing keeps the general handler below from taking this for a
        // failed initialisation and going on to showTabs.
        throw;
    } catch (...) {
        // A failed initialisation shows the tabs all the same.
        token.check();
    }
    showTabs();
}

namespace {
// What a snapshot keeps of the gangs, and the gang selection a tap clears.
SnapshotGangAccess snapshotGangs(AppProviders &providers)
{
    GangBloc *gangs = &providers.gangBloc();
    GangSetupBloc *setup = &providers.gangSetupBloc();
    // Both callbacks go to the blocs when called, so a snapshot gets the gangs of that moment, not
    // those present when the strip was built.
    return SnapshotGangAccess{[gangs] { return GangListExtension::gangData(gangs->state().gangs); }, [setup] { setup->deselectAll(); }};
}
}  // namespace

void BaseMainBody::showTabs()
{
    // A second run would add another page and another connection to the controller.
    if (m_tabsPage)
        return;
    m_tabsPage = new QWidget;
    auto *column = new QVBoxLayout(m_tabsPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_tabs = new QStackedWidget;
    m_tabs->setObjectName(QString::fromLatin1(tabsKey));
    m_creatorTab = new CreatorTab(m_providers);
    // The page order must match the controller's index: 0 is the Creator tab, 1 the dashboard
    // added next.
    m_tabs->addWidget(m_creatorTab);
    AppProviders *providers = &m_providers;
    m_tabs->addWidget(new DashboardTabPage([providers] {
        return DashboardHolders{&providers->dashboardBloc(), &providers->chainPanelSizeCubit(), &providers->dashboardZoomCubit(),
                                &providers->dashboardRiveBoardScrollCubit()};
    }));
    column->addWidget(m_tabs, 1);
    // The snapshot strip below the tabs.
    auto *snapshotPlace = new QWidget;
    snapshotPlace->setObjectName(QString::fromLatin1(snapshotPlaceKey));
    auto *snapshotColumn = new QVBoxLayout(snapshotPlace);
    snapshotColumn->setContentsMargins(0, 0, 0, 0);
    snapshotColumn->addWidget(new SnapshotSection(m_providers.deviceManager(), &m_providers.creatorBloc(), snapshotGangs(m_providers)));
    column->addWidget(snapshotPlace);
    m_switch->addWidget(m_tabsPage);
    m_switch->setCurrentWidget(m_tabsPage);

    auto &controller = m_providers.clientTabController();
    // The controller may have moved while the spinner showed, and the signal tells only of later
    // moves, so the present index is copied first.
    m_tabs->setCurrentIndex(controller.index());
    connect(&controller, &ClientTabController::changed, this, [this, &controller] {
        if (m_tabs->currentIndex() != controller.index())
            m_tabs->setCurrentIndex(controller.index());
    });
}
