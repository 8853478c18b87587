#pragma once

#include "async/broadcast.h"
#include "async/completer.h"
#include "feature/base/app_lifecycle.h"
#include "feature/base/presentation/shell_settings.h"
#include "feature/device_manager/device_manager.h"

#include <QObject>
#include <QPointer>

#include <memory>

class AppProviders;
class BaseBloc;
class ChangelogBloc;
class CreatorModuleDialogAdapter;
class CreatorBloc;
class ClientTabController;
class DeviceManagerInitializationBloc;
class ModulePresetListBloc;
class PresetFileRepository;
class PresetImportExportBloc;
class PanelBloc;
class GangBloc;
class GangRepository;
class GangSetupBloc;
class QMainWindow;

// How the root component is put together; tests and the screenshot tool
// replace the parts.
struct MorviAppOptions {
    HostRepositoryFactory hostFactory;
    DeviceManagerSettings deviceManagerSettings;
    DiscoveryServiceFactory discoveryFactory;
    ShellSettings shell;
    // Without one, Qt's application state.
    std::shared_ptr<AppLifecycleSource> lifecycle;
};

// The root component: makes the process-wide managers and state holders in
// a fixed order, hands them to the screens, keeps the window geometry and
// follows the application's lifecycle.
// - Order: the tab controller, the DeviceManager and its initialisation
//   holder; `init` starts unawaited (its end in a Completer). After the
//   device manager: CreatorBloc (with the snapshot loader), PanelBloc, the
//   gang repository and holders, the preset repository and holders, and
//   ChangelogBloc (read at start).
// - The screens get the holders through AppProviders (typed getters; lazy
//   ones made on first call). The root fills the screens' seams
//   (ModuleWidget::dialogOpener through CreatorModuleDialogAdapter, the
//   module dialog's preset, gang and confirmation services with
//   ConfirmationDialog::ask, ModuleGangColors, PanelArea::gangPanelFactory)
//   and empties them again when it goes.
// - The geometry is saved on the first show and every resize; the lifecycle
//   (AppLifecycleSource; Qt Suspended/Hidden is paused) maps onto
//   storeState/reInit. app_entry.cpp creates the root and deletes it when
//   the loop ends.
class MorviApp : public QObject {
    Q_OBJECT
public:
    MorviApp(QMainWindow *window, MorviAppOptions options = {});
    ~MorviApp() override;

    // The first page (the loading page), the look and the window-size
    // saving; once.
    void build();

    // Members, in the order they are made.
    ClientTabController &clientTabController() const { return *m_clientTabController; }
    DeviceManager &deviceManager() const { return *m_deviceManager; }
    DeviceManagerInitializationBloc &devicManagerInitBloc() const { return *m_devicManagerInitBloc; }
    // The end of DeviceManager::init (a value or an error).
    morvi::Completer<> deviceManagerInit() const { return m_deviceManagerInit; }
    ChangelogBloc &changelogBloc() const { return *m_changelogBloc; }
    // Presets.
    PresetFileRepository &presetFileRepository() const { return *m_presetFileRepository; }
    ModulePresetListBloc &modulePresetListBloc() const { return *m_modulePresetListBloc; }
    PresetImportExportBloc &presetImportExportBloc() const { return *m_presetImportExportBloc; }
    CreatorBloc &creatorBloc() const { return *m_creatorBloc; }
    AppLifecycleState lastLifecycleState() const { return m_lastLifecycleState; }
    PanelBloc &panelBloc() const { return *m_panelBloc; }
    GangRepository &gangRepository() const { return *m_gangRepository; }
    GangSetupBloc &gangSetupBloc() const { return *m_gangSetupBloc; }
    GangBloc &gangBloc() const { return *m_gangBloc; }

    AppProviders &providers() const { return *m_providers; }
    BaseBloc *baseBloc() const { return m_baseBloc.get(); }

    // The window is being destroyed: nothing of it is touched from now on.
    void forgetWindow()
    {
        m_window.clear();
        m_windowObject = nullptr;
    }

    // Called with each new lifecycle state.
    void didChangeAppLifecycleState(AppLifecycleState state);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void connectGangScreens();
    void saveWindowSize();
    void showBaseView();
    static QCoro::Task<> runInit(DeviceManager *deviceManager, morvi::Completer<> done);

    QPointer<QMainWindow> m_window;
    QObject *m_windowObject;
    MorviAppOptions m_options;
    std::unique_ptr<ClientTabController> m_clientTabController;
    std::unique_ptr<DeviceManager> m_deviceManager;
    std::unique_ptr<DeviceManagerInitializationBloc> m_devicManagerInitBloc;
    morvi::Completer<> m_deviceManagerInit;
    std::unique_ptr<CreatorBloc> m_creatorBloc;
    std::unique_ptr<CreatorModuleDialogAdapter> m_moduleDialogCreator;
    std::unique_ptr<PanelBloc> m_panelBloc;
    std::unique_ptr<ChangelogBloc> m_changelogBloc;
    // Presets: the list and the import-export holder go before the repository.
    std::unique_ptr<PresetFileRepository> m_presetFileRepository;
    std::unique_ptr<ModulePresetListBloc> m_modulePresetListBloc;
    std::unique_ptr<PresetImportExportBloc> m_presetImportExportBloc;
    AppLifecycleState m_lastLifecycleState = AppLifecycleState::resumed;
    std::unique_ptr<GangRepository> m_gangRepository;
    std::unique_ptr<GangSetupBloc> m_gangSetupBloc;
    std::unique_ptr<GangBloc> m_gangBloc;
    std::unique_ptr<AppProviders> m_providers;
    std::unique_ptr<BaseBloc> m_baseBloc;
    morvi::Subscription m_lifecycleSubscription;
    morvi::Subscription m_gangColorsSubscription;
    bool m_built = false;
};
