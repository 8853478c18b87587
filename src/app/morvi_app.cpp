#include "morvi_app.h"

#include "async/detached.h"
#include "core/services/logger/client_logger.h"
#include "core/startup/platform_utils.h"
#include "core/startup/window_geometry.h"
#include "feature/base/base_bloc.h"
#include "feature/base/presentation/app_providers.h"
#include "feature/base/presentation/base_view.h"
#include "feature/base/presentation/client_tab_controller.h"
#include "feature/base/presentation/loading_page.h"
#include "feature/base/presentation/shell_theme.h"
#include "feature/creator/application/creator_bloc.h"
#include "feature/device_manager/device_manager_initialization_bloc.h"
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

MorviApp::MorviApp(QMainWindow *window, MorviAppOptions options)
    : m_window(window), m_windowObject(window), m_options(std::move(options))
{
    // 1. The tab controller: two tabs, the first selected.
    m_clientTabController = std::make_unique<ClientTabController>();
    // 2.-3. The device manager and its initialisation state holder.
    m_deviceManager = std::make_unique<DeviceManager>(m_options.hostFactory, m_options.deviceManagerSettings, m_options.discoveryFactory);
    m_devicManagerInitBloc = std::make_unique<DeviceManagerInitializationBloc>(*m_deviceManager);
    // 4. Discovery and reconnection start in the background; the main body
    // waits for their end through the completer.
    morvi::spawn(runInit(m_deviceManager.get(), m_deviceManagerInit), "DeviceManager.init");
    // 5. The creator's one state holder, for the whole run. Without a
    // snapshot loader yet, applying a snapshot clears the creator.
    m_creatorBloc = std::make_unique<CreatorBloc>(*m_deviceManager);
    // 6. PanelBloc joins here.
    // 7.-13. The gang repository, gang setup, gangs, the preset repository and
    // its two state holders join here, in that order, with the preset reads.
    // 14. The changelog joins here.
    AppProviders::Members members;
    members.deviceManager = m_deviceManager.get();
    members.devicManagerInitBloc = m_devicManagerInitBloc.get();
    members.deviceManagerInit = m_deviceManagerInit;
    members.clientTabController = m_clientTabController.get();
    members.creatorBloc = m_creatorBloc.get();
    m_providers = std::make_unique<AppProviders>(members, m_options.shell);
    // 15. The application lifecycle.
    if (!m_options.lifecycle)
        m_options.lifecycle = std::make_shared<QtAppLifecycleSource>();
    m_lifecycleSubscription = m_options.lifecycle->states().listen([this](AppLifecycleState s) { didChangeAppLifecycleState(s); });
}

MorviApp::~MorviApp()
{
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
    if (m_creatorBloc)
        m_creatorBloc->close();
    if (m_devicManagerInitBloc)
        m_devicManagerInitBloc->close();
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

void MorviApp::saveWindowSize() { morvi::spawn(WindowGeometry::_saveWindowSize(), "WindowGeometry._saveWindowSize"); }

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
