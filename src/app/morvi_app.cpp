#include "morvi_app.h"

#include "async/detached.h"
#include "core/log/log.h"
#include "core/services/logger/client_logger.h"
#include "core/startup/platform_utils.h"
#include "core/startup/window_geometry.h"
#include "feature/base/base_bloc.h"
#include "feature/base/presentation/app_providers.h"
#include "feature/base/presentation/base_view.h"
#include "feature/base/presentation/client_tab_controller.h"
#include "feature/base/presentation/creator_module_dialog_adapter.h"
#include "feature/base/presentation/dialogs.h"
#include "feature/module/presentation/dialog/module_dialog_v2.h"
#include "feature/module/presentation/widget/module_widget.h"
#include "feature/base/presentation/loading_page.h"
#include "presentation_2/theme.h"
#include "feature/creator/application/creator_bloc.h"
#include "feature/creator/application/default_snapshot_creator_loader.h"
#include "feature/device_manager/device_manager_initialization_bloc.h"
#include "libmorvi/application/changelog/changelog_bloc.h"
#include "feature/preset/application/module_preset_list_bloc.h"
#include "feature/preset/application/preset_file_repository.h"
#include "feature/preset/application/preset_import_export_bloc.h"
#include "feature/preset/presentation/preset_screens.h"
#include "feature/panel/application/panel_bloc.h"
#include "feature/gang_2/gang_bloc/gang_bloc.h"
#include "feature/gang_2/gang_setup_bloc/gang_setup_bloc.h"
#include "feature/gang/domain/gang_list_extension.h"
#include "feature/gang_2/presentation/gang_setup.h"
#include "feature/gang_3/gang_repository.h"
#include "feature/panel/presentation/panel.h"
#include "feature/module/presentation/dialog/module_dialog_context.h"
#include "feature/module/presentation/rive/module_dialog_board.h"
#include "presentation_2/dialog_host.h"

#include <QApplication>
#include <QEvent>
#include <QLocale>
#include <QMainWindow>
#include <QMenuBar>
#include <QPalette>
#include <QStyleFactory>

namespace {

void applyLook()
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    if (auto *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    const QColor page = QColor::fromRgba(shell_theme::colour::page);
    QPalette dark;
    dark.setColor(QPalette::Window, page);
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(0x16, 0x16, 0x16));
    dark.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x26));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::Button, QColor(0x32, 0x32, 0x32));
    dark.setColor(QPalette::ButtonText, Qt::white);
    dark.setColor(QPalette::ToolTipBase, QColor(0x32, 0x32, 0x32));
    dark.setColor(QPalette::ToolTipText, Qt::white);
    dark.setColor(QPalette::Highlight, QColor(0x05, 0xD3, 0xFF));
    dark.setColor(QPalette::HighlightedText, page);
    dark.setColor(QPalette::PlaceholderText, QColor(0x9E, 0x9E, 0x9E));
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0x9E, 0x9E, 0x9E));
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x9E, 0x9E, 0x9E));
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x9E, 0x9E, 0x9E));
    QApplication::setPalette(dark);
}

}  // namespace

MorviApp::MorviApp(QMainWindow *window, MorviAppOptions options) : m_window(window), m_windowObject(window), m_options(std::move(options))
{
    // 1. The tab controller: two tabs, the first selected.
    m_clientTabController = std::make_unique<ClientTabController>();
    // 2.-3. The device manager and its initialisation state holder.
    m_deviceManager = std::make_unique<DeviceManager>(m_options.hostFactory, m_options.deviceManagerSettings, m_options.discoveryFactory);
    m_devicManagerInitBloc = std::make_unique<DeviceManagerInitializationBloc>(*m_deviceManager);
    // 4. Discovery and reconnection start in the background; the main body
    // waits for their end through the completer.
    morvi::spawn(runInit(m_deviceManager.get(), m_deviceManagerInit), "DeviceManager.init");
    // 5. The creator's state holder, for the whole run.
    m_creatorBloc = std::make_unique<CreatorBloc>(*m_deviceManager, DefaultSnapshotCreatorLoader::factory());
    // Tapped module tiles open the module dialog over the editor.
    m_moduleDialogCreator = std::make_unique<CreatorModuleDialogAdapter>(*m_deviceManager, *m_creatorBloc);
    ModuleDialogV2::installTileOpener(*m_moduleDialogCreator);
    // 6. The panel's state holder, for the whole run.
    m_panelBloc = std::make_unique<PanelBloc>(*m_deviceManager);
    // 7.-9. The gang repository, the shared gang selection and the gangs.
    m_gangRepository = std::make_unique<GangRepository>(m_deviceManager->hostRepositoriesStream(), m_deviceManager->hosts(),
                                                        m_deviceManager->moduleRepositoriesStream(), m_deviceManager->moduleRepositories(),
                                                        m_deviceManager->snapshotNotifier().snapshotStream());
    m_gangSetupBloc = std::make_unique<GangSetupBloc>(m_deviceManager->moduleSerialNumbers(), m_deviceManager->moduleSerialNumbersStream());
    {
        GangSetupBloc *setup = m_gangSetupBloc.get();
        const auto deselectAll = [setup] { setup->deselectAll(); };
        m_gangBloc = std::make_unique<GangBloc>(
            *m_gangRepository, deselectAll, deselectAll,
            [](std::exception_ptr e) {
                try {
                    std::rethrow_exception(e);
                } catch (const std::exception &ex) {
                    Log::e(QString::fromUtf8(ex.what()), QString::fromUtf8(ex.what()));
                } catch (...) {
                    Log::e(QStringLiteral("Unknown gang error"));
                }
            },
            deselectAll);
    }
    connectGangScreens();
    // 10.-13. The preset files, the preset list and the import-export holder;
    // the first reads run in the background.
    m_presetFileRepository = std::make_unique<PresetFileRepository>();
    m_modulePresetListBloc = std::make_unique<ModulePresetListBloc>(*m_presetFileRepository);
    m_presetImportExportBloc = std::make_unique<PresetImportExportBloc>(*m_presetFileRepository);
    morvi::spawn(m_presetFileRepository->initialize(), "PresetFileRepository.initialize");
    morvi::spawn(m_modulePresetListBloc->read(), "ModulePresetListBloc.read");
    PresetScreens::install(PresetDialogContext{m_modulePresetListBloc.get(),
                                               [dm = m_deviceManager.get()] { return dm->moduleRepositories(); },
                                               &m_deviceManager->moduleRepositoriesStream()});
    // 14. The changelog is read once, at start.
    m_changelogBloc = std::make_unique<ChangelogBloc>();
    m_changelogBloc->read();
    AppProviders::Members members;
    members.deviceManager = m_deviceManager.get();
    members.devicManagerInitBloc = m_devicManagerInitBloc.get();
    members.deviceManagerInit = m_deviceManagerInit;
    members.clientTabController = m_clientTabController.get();
    members.creatorBloc = m_creatorBloc.get();
    members.moduleDialogCreator = m_moduleDialogCreator.get();
    members.changelogBloc = m_changelogBloc.get();
    members.modulePresetListBloc = m_modulePresetListBloc.get();
    members.presetImportExportBloc = m_presetImportExportBloc.get();
    members.panelBloc = m_panelBloc.get();
    members.gangRepository = m_gangRepository.get();
    members.gangSetupBloc = m_gangSetupBloc.get();
    members.gangBloc = m_gangBloc.get();
    m_providers = std::make_unique<AppProviders>(members, m_options.shell);
    // 15. The application lifecycle.
    if (!m_options.lifecycle)
        m_options.lifecycle = std::make_shared<QtAppLifecycleSource>();
    m_lifecycleSubscription = m_options.lifecycle->states().listen([this](AppLifecycleState s) { didChangeAppLifecycleState(s); });
}

void MorviApp::connectGangScreens()
{
    // Module tiles, faceplates and the module dialog draw gang colours from
    // the gang state; the module dialog's Gangs action shows the gang setup.
    GangBloc *gangs = m_gangBloc.get();
    GangSetupBloc *setup = m_gangSetupBloc.get();
    DeviceManager *devices = m_deviceManager.get();
    ModuleGangColors::source() = [gangs](const QString &hostUrl, int slot) -> std::optional<quint32> {
        return GangListExtension::getColor(gangs->state().gangs, hostUrl, slot);
    };
    // Every rebuild is published; the colours change only with the list.
    auto shown = std::make_shared<std::optional<QList<Gang>>>();
    m_gangColorsSubscription = gangs->listen([shown](const GangState &s) {
        if (*shown == s.gangs)
            return;
        *shown = s.gangs;
        ModuleGangColors::changes().add(0);
    });
    auto &services = ModuleDialogServices::current();
    services.makeGangSetup = [gangs, setup, devices]() -> QWidget * {
        return new GangSetup(GangScope{*gangs, *setup, *devices}, Position::bottom);
    };
    services.deselectAllGangs = [setup] { setup->deselectAll(); };
    // The module dialog's question before it links a module again.
    services.confirm = &ConfirmationDialog::ask;
    // The panel's Gangs tab.
    PanelArea::gangPanelFactory() = [gangs, setup, devices]() -> QWidget * { return new GangPanel(GangScope{*gangs, *setup, *devices}); };
}

MorviApp::~MorviApp()
{
    // The seams filled at the start point into this root.
    ModuleGangColors::source() = {};
    ModuleDialogServices::current().makeGangSetup = {};
    ModuleDialogServices::current().deselectAllGangs = {};
    ModuleDialogServices::current().confirm = {};
    PanelArea::gangPanelFactory() = {};
    ModuleWidget::dialogOpener() = {};
    m_gangColorsSubscription.cancel();
    // Disposal: the log's output closes, the lifecycle is no longer followed.
    ClientLogger::dispose();
    m_lifecycleSubscription.cancel();
    if (m_window) {
        m_window->removeEventFilter(this);
        // The screens read the state holders below: they go first.
        delete m_window->takeCentralWidget();
        // Open dialogs hold on to the device manager and the state holders too.
        qDeleteAll(m_window->findChildren<DialogHost *>(QString(), Qt::FindDirectChildrenOnly));
    }
    // Closed dialogs wait for their deletion and still listen until then.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (m_window) {
        if (auto *bar = m_window->menuBar(); bar && bar->objectName() == QStringLiteral("macos_menu_bar"))
            m_window->setMenuBar(nullptr);
    }
    if (m_baseBloc)
        m_baseBloc->close();
    m_providers.reset();
    m_baseBloc.reset();
    if (m_changelogBloc)
        m_changelogBloc->close();
    if (m_gangBloc)
        m_gangBloc->close();
    if (m_gangSetupBloc)
        m_gangSetupBloc->close();
    if (m_creatorBloc)
        m_creatorBloc->close();
    if (m_devicManagerInitBloc)
        m_devicManagerInitBloc->close();
    // Presets: no module dialog opens a preset dialog any more.
    PresetScreens::uninstall();
    if (m_presetImportExportBloc)
        m_presetImportExportBloc->close();
    if (m_modulePresetListBloc)
        m_modulePresetListBloc->close();
}

QCoro::Task<> MorviApp::runInit(DeviceManager *deviceManager, morvi::Completer<> done)
{
    try {
        co_await deviceManager->init();
        done.complete();
    } catch (...) {
        done.fail(std::current_exception());
    }
}

void MorviApp::build()
{
    if (m_built)
        return;
    m_built = true;
    // 1.
    PlatformUtils::setTablet();
    // 2.
    m_baseBloc = std::make_unique<BaseBloc>(*m_deviceManager);
    m_baseBloc->add(BaseLogFileNameAcquired(QString()));
    m_providers->setBaseBloc(m_baseBloc.get());
    // 3. The providers that exist from the first frame, the look, the first
    // page, and the geometry saved on every layout pass.
    m_providers->createEager();
    applyLook();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    if (!m_window)
        return;
    m_window->installEventFilter(this);
    auto *loading = new LoadingPage(*m_providers);
    connect(loading, &LoadingPage::finished, this, [this] { showBaseView(); });
    m_window->setCentralWidget(loading);
    if (m_window->isVisible())
        saveWindowSize();
}

void MorviApp::showBaseView()
{
    if (!m_window)
        return;
    auto *view = new BaseView(*m_providers, m_window);
    // The loading page goes for good: there is no way back.
    if (auto *old = m_window->takeCentralWidget())
        old->deleteLater();
    m_window->setCentralWidget(view);
    view->show();
}

void MorviApp::saveWindowSize()
{
    morvi::spawn(WindowGeometry::_saveWindowSize(), "WindowGeometry._saveWindowSize");
}

bool MorviApp::eventFilter(QObject *watched, QEvent *event)
{
    // Compared as a plain object: the window may be in its destructor already.
    if (watched == m_windowObject && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        saveWindowSize();
    return QObject::eventFilter(watched, event);
}

void MorviApp::didChangeAppLifecycleState(AppLifecycleState state)
{
    // Both steps finish before the new state is remembered.
    if (state == AppLifecycleState::resumed && m_lastLifecycleState == AppLifecycleState::paused)
        m_deviceManager->reInit();
    else if (state == AppLifecycleState::paused)
        m_deviceManager->storeState();
    m_lastLifecycleState = state;
}
