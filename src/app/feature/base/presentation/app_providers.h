#pragma once

#include "async/completer.h"
#include "feature/base/presentation/shell_settings.h"
#include "feature/gang_2/presentation/gang_scope.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class AllHostsBloc;
class BaseBloc;
class ChangelogBloc;
class ClientTabController;
class CreatorBloc;
class ModuleDialogCreator;
class CreatorGridSizeCubit;
class CreatorModuleDragBloc;
class ChainPanelSizeCubit;
class DashboardBloc;
class DashboardRiveBoardScrollCubit;
class DashboardZoomCubit;
class DeviceManager;
class DeviceManagerInitializationBloc;
class ModulePresetListBloc;
class PresetImportExportBloc;
class PanelBloc;
class SetupHostsBloc;
class GangBloc;
class GangRepository;
class GangSetupBloc;

// The state holders the root component hands to every screen below it, as
// typed getters. Members of the root are handed out as they are; the others
// are made here, three at the first build (createEager) and the rest on
// first request. Each exists once for the whole run.
class AppProviders {
public:
    // What the root made at its start.
    struct Members {
        DeviceManager *deviceManager = nullptr;
        DeviceManagerInitializationBloc *devicManagerInitBloc = nullptr;
        // Completes (or fails) when the device manager's initialisation ends.
        morvi::Completer<> deviceManagerInit;
        ClientTabController *clientTabController = nullptr;
        CreatorBloc *creatorBloc = nullptr;
        // What the module dialog sees of the editor.
        ModuleDialogCreator *moduleDialogCreator = nullptr;
        ChangelogBloc *changelogBloc = nullptr;
        PanelBloc *panelBloc = nullptr;
        // The preset list and the preset import and export.
        ModulePresetListBloc *modulePresetListBloc = nullptr;
        PresetImportExportBloc *presetImportExportBloc = nullptr;
        GangRepository *gangRepository = nullptr;
        GangSetupBloc *gangSetupBloc = nullptr;
        GangBloc *gangBloc = nullptr;
    };

    explicit AppProviders(Members members, ShellSettings settings = {});
    ~AppProviders();
    AppProviders(const AppProviders &) = delete;
    AppProviders &operator=(const AppProviders &) = delete;

    // The holders provided "at once": the zoom, column-size and host-setup ones.
    void createEager();
    // The shell's state holder of the current build.
    void setBaseBloc(BaseBloc *bloc) { m_baseBloc = bloc; }
    // The dashboard's state holder of the main view, while it exists.
    void setDashboardBloc(DashboardBloc *bloc) { m_dashboardBloc = bloc; }

    DeviceManager &deviceManager() const { return *m_members.deviceManager; }
    ClientTabController &clientTabController() const { return *m_members.clientTabController; }
    morvi::Completer<> deviceManagerInit() const { return m_members.deviceManagerInit; }
    const ShellSettings &settings() const { return m_settings; }
    GangRepository &gangRepository() const { return *m_members.gangRepository; }
    GangSetupBloc &gangSetupBloc() const { return *m_members.gangSetupBloc; }
    GangBloc &gangBloc() const { return *m_members.gangBloc; }
    // What the gang screens (the panel's Gangs tab, the module dialog) read.
    GangScope gangScope() const { return GangScope{gangBloc(), gangSetupBloc(), deviceManager()}; }

    // In the order of the root's providers.
    CreatorBloc &creatorBloc() const;
    ModuleDialogCreator &moduleDialogCreator() const;
    CreatorModuleDragBloc &creatorModuleDragBloc();
    ChangelogBloc &changelogBloc();
    BaseBloc &baseBloc();
    CreatorGridSizeCubit &creatorGridSizeCubit();
    DeviceManagerInitializationBloc &deviceManagerInitializationBloc();
    DashboardZoomCubit &dashboardZoomCubit();
    ChainPanelSizeCubit &chainPanelSizeCubit();
    ModulePresetListBloc &modulePresetListBloc();
    PresetImportExportBloc &presetImportExportBloc();
    PanelBloc &panelBloc();
    AllHostsBloc &allHostsBloc();
    SetupHostsBloc &setupHostsBloc();
    DashboardRiveBoardScrollCubit &dashboardRiveBoardScrollCubit();
    DashboardBloc &dashboardBloc();

    // Type names of the holders made here, in the order they were made.
    const QStringList &created() const { return m_created; }

private:
    template<typename T, typename Make>
    T &lazy(std::unique_ptr<T> &slot, const char *name, Make make);
    template<typename T>
    static T &member(T *value, const char *name);

    Members m_members;
    ShellSettings m_settings;
    BaseBloc *m_baseBloc = nullptr;
    DashboardBloc *m_dashboardBloc = nullptr;
    std::unique_ptr<CreatorModuleDragBloc> m_creatorModuleDragBloc;
    std::unique_ptr<CreatorGridSizeCubit> m_creatorGridSizeCubit;
    std::unique_ptr<DashboardZoomCubit> m_dashboardZoomCubit;
    std::unique_ptr<ChainPanelSizeCubit> m_chainPanelSizeCubit;
    std::unique_ptr<AllHostsBloc> m_allHostsBloc;
    std::unique_ptr<SetupHostsBloc> m_setupHostsBloc;
    std::unique_ptr<DashboardRiveBoardScrollCubit> m_dashboardRiveBoardScrollCubit;
    QStringList m_created;
};
