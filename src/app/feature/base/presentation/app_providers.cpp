/*
 * Gives the screens one access point to the state holders, of two kinds. Borrowed ones come in as
 * pointers and pass through member(), which throws when the pointer is null. Owned ones sit in
 * unique_ptr slots and pass through lazy(), which builds them at first use and notes their names
 * in m_created. createEager() forces three of the owned ones early, and the destructor closes the
 * owned ones that were built.
 */
#include "feature/base/presentation/app_providers.h"

#include "feature/base/base_bloc.h"
#include "feature/creator/application/creator_grid_size_cubit.h"
#include "feature/creator/application/creator_module_drag_bloc.h"
#include "feature/dashboard/application/chain_panel_size_cubit.h"
#include "feature/dashboard/application/dashboard_rive_board_scroll_cubit.h"
#include "feature/dashboard/application/dashboard_zoom_cubit.h"
#include "feature/device_manager/device_manager.h"
#include "feature/device_manager/device_manager_initialization_bloc.h"
#include "feature/panel/application/all_hosts_bloc.h"
#include "feature/panel/application/panel_bloc.h"
#include "feature/setup/application/setup_hosts_bloc.h"

#include <stdexcept>
#include <string>

AppProviders::AppProviders(Members members, ShellSettings settings) : m_members(std::move(members)), m_settings(std::move(settings)) {}

// Closes the owned holders only; the borrowed ones are left to their owners. A slot that was never
// used is null and is skipped. The order is fixed here, whatever order the first uses came in, and
// a new lazy slot needs its own close() in this list.
AppProviders::~AppProviders()
{
    // Screens are gone by now; what was made here closes in reverse order.
    if (m_dashboardRiveBoardScrollCubit)
        m_dashboardRiveBoardScrollCubit->close();
    if (m_setupHostsBloc)
        m_setupHostsBloc->close();
    if (m_allHostsBloc)
        m_allHostsBloc->close();
    if (m_chainPanelSizeCubit)
        m_chainPanelSizeCubit->close();
    if (m_dashboardZoomCubit)
        m_dashboardZoomCubit->close();
    if (m_creatorGridSizeCubit)
        m_creatorGridSizeCubit->close();
    if (m_creatorModuleDragBloc)
        m_creatorModuleDragBloc->close();
}

// Builds the object on the first call and returns the same one afterwards. The name is added only
// after make() has succeeded, so m_created lists the holders in order of creation; if make()
// throws, the slot stays empty and the next call tries again.
template<typename T, typename Make>
T &AppProviders::lazy(std::unique_ptr<T> &slot, const char *name, Make make)
{
    if (!slot) {
        slot = make();
        m_created << QString::fromLatin1(name);
    }
    return *slot;
}

// Checks a borrowed pointer and turns it into a reference. The name appears in the exception, so a
// holder that was not supplied can be told from the others, as in "not provided: PanelBloc".
template<typename T>
T &AppProviders::member(T *value, const char *name)
{
    if (!value)
        throw std::logic_error(std::string("not provided: ") + name);
    return *value;
}

// Builds these three through their ordinary accessors, so a repeated call finds the slots filled
// and does nothing. The last one takes deviceManager() when it is built, which must therefore be
// available by now.
void AppProviders::createEager()
{
    // Their stores are read at start.
    dashboardZoomCubit();
    chainPanelSizeCubit();
    setupHostsBloc();
}

// Can be const because it only reads a borrowed pointer; the lazy accessors fill a slot and cannot
// be.
CreatorBloc &AppProviders::creatorBloc() const
{
    return member(m_members.creatorBloc, "CreatorBloc");
}

CreatorModuleDragBloc &AppProviders::creatorModuleDragBloc()
{
    return lazy(m_creatorModuleDragBloc, "CreatorModuleDragBloc", [] { return std::make_unique<CreatorModuleDragBloc>(); });
}

ModuleDialogCreator &AppProviders::moduleDialogCreator() const
{
    return member(m_members.moduleDialogCreator, "ModuleDialogCreator");
}

ChangelogBloc &AppProviders::changelogBloc()
{
    return member(m_members.changelogBloc, "ChangelogBloc");
}

// Read from its own pointer and not from m_members, so it throws for as long as that pointer is
// null.
BaseBloc &AppProviders::baseBloc()
{
    return member(m_baseBloc, "BaseBloc");
}

CreatorGridSizeCubit &AppProviders::creatorGridSizeCubit()
{
    return lazy(m_creatorGridSizeCubit, "CreatorGridSizeCubit", [] { return std::make_unique<CreatorGridSizeCubit>(); });
}

DeviceManagerInitializationBloc &AppProviders::deviceManagerInitializationBloc()
{
    return member(m_members.devicManagerInitBloc, "DeviceManagerInitializationBloc");
}

DashboardZoomCubit &AppProviders::dashboardZoomCubit()
{
    // The cubit is handed ownership of the repository it reads and writes through.
    return lazy(m_dashboardZoomCubit, "DashboardZoomCubit",
                [] { return std::make_unique<DashboardZoomCubit>(std::make_unique<DashboardZoomRepositoryHive>()); });
}

ChainPanelSizeCubit &AppProviders::chainPanelSizeCubit()
{
    return lazy(m_chainPanelSizeCubit, "ChainPanelSizeCubit", [] { return std::make_unique<ChainPanelSizeCubit>(); });
}

// Like baseBloc(), it depends on a pointer kept apart from m_members.
DashboardBloc &AppProviders::dashboardBloc()
{
    return member(m_dashboardBloc, "DashboardBloc");
}

ModulePresetListBloc &AppProviders::modulePresetListBloc()
{
    return member(m_members.modulePresetListBloc, "ModulePresetListBloc");
}

PresetImportExportBloc &AppProviders::presetImportExportBloc()
{
    return member(m_members.presetImportExportBloc, "PresetImportExportBloc");
}

PanelBloc &AppProviders::panelBloc()
{
    return member(m_members.panelBloc, "PanelBloc");
}

AllHostsBloc &AppProviders::allHostsBloc()
{
    // The lambda captures this so that deviceManager() is asked for at first use, not when the
    // providers are constructed.
    return lazy(m_allHostsBloc, "AllHostsBloc", [this] { return std::make_unique<AllHostsBloc>(deviceManager()); });
}

SetupHostsBloc &AppProviders::setupHostsBloc()
{
    return lazy(m_setupHostsBloc, "SetupHostsBloc", [this] { return std::make_unique<SetupHostsBloc>(deviceManager()); });
}

// Last of the owned holders in this order, and so the first that the destructor closes.
DashboardRiveBoardScrollCubit &AppProviders::dashboardRiveBoardScrollCubit()
{
    return lazy(m_dashboardRiveBoardScrollCubit, "DashboardRiveBoardScrollCubit",
                [] { return std::make_unique<DashboardRiveBoardScrollCubit>(); });
}
