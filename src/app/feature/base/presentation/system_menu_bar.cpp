/*
 * Builds the menu bar, whose items call the shared shell commands and dialogs, and stacks it with
 * the app bar. On the desktop it also asks the window service to hold back closing and listens for
 * the window's "close" event, which then leads to the closing question.
 */
#include "feature/base/presentation/system_menu_bar.h"

#include "async/detached.h"
#include "core/platform/platform_services.h"
#include "core/startup/platform_utils.h"
#include "feature/base/presentation/app_providers.h"
#include "feature/base/presentation/dialogs.h"
#include "feature/base/presentation/shell_commands.h"

#include <QMainWindow>
#include <QVBoxLayout>

// The handlers keep plain pointers to the providers and the window, so both must outlive this bar.
// The state holders are fetched only when an item is triggered.
MacOSMenuBar::MacOSMenuBar(AppProviders &providers, QWidget *window, QWidget *parent) : QMenuBar(parent)
{
    setObjectName(QString::fromLatin1(objectKey));
    AppProviders *p = &providers;
    auto *file = addMenu(QStringLiteral("File"));
    auto *addHost = file->addAction(QStringLiteral("Add Host Manually"));
    addHost->setObjectName(QString::fromLatin1(addHostKey));
    connect(addHost, &QAction::triggered, this, [p, window] { ShellCommands::addHost(window, p->deviceManager()); });
    auto *exportLog = file->addAction(QStringLiteral("Export Log File"));
    exportLog->setObjectName(QString::fromLatin1(exportLogKey));
    connect(exportLog, &QAction::triggered, this, [p, window] { LogFileDialog::show(window, p->baseBloc()); });

    auto *about = addMenu(QStringLiteral("About"));
    auto *changelog = about->addAction(QStringLiteral("Changelog"));
    changelog->setObjectName(QString::fromLatin1(changelogKey));
    connect(changelog, &QAction::triggered, this, [p, window] { ShellCommands::showChangelog(window, *p); });
    // The text is read once, here; a version that becomes known later does not change the item.
    auto *version = about->addAction(ShellCommands::versionText());
    version->setObjectName(QString::fromLatin1(versionKey));
    version->setEnabled(false);
    // No "Morvi" menu: this platform's window gives no Quit item of its own.
}

QAction *MacOSMenuBar::action(const char *key) const
{
    // The search has to be recursive, findChild's default, because the actions are children of the
    // menus and not of the bar. An unknown key gives null.
    return findChild<QAction *>(QString::fromLatin1(key));
}

SystemMenuBar::SystemMenuBar(AppProviders &providers, QWidget *appBar, QWidget *window, QWidget *parent)
    : QWidget(parent), m_providers(providers), m_window(window)
{
    setObjectName(QString::fromLatin1(objectKey));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_menuBar = new MacOSMenuBar(providers, window);
    // The menu bar belongs to the window, as a platform menu bar would.
    if (auto *main = qobject_cast<QMainWindow *>(window))
        main->setMenuBar(m_menuBar);
    else
        layout->addWidget(m_menuBar);
    layout->addWidget(appBar);

    if (PlatformUtils::isDesktop()) {
        if (auto *windows = PlatformServices::instance().get<WindowManagerService>()) {
            // Listening starts before closing is held back, so no "close" event is missed in
            // between.
            m_windowEvents = windows->windowEvents().listen([this](const QString &event) { onWindowEvent(event); });
            morvi::spawn(windows->setPreventClose(true), "SystemMenuBar.setPreventClose");
        }
    }
}

SystemMenuBar::~SystemMenuBar()
{
    // The listener captures this object, so it must not be called once destruction is under way.
    m_windowEvents.cancel();
}

void SystemMenuBar::onWindowEvent(const QString &event)
{
    if (event != QStringLiteral("close"))
        return;
    auto *windows = PlatformServices::instance().get<WindowManagerService>();
    // While closing is not held back the question is skipped, as it could no longer keep the
    // window open.
    if (windows && windows->isPreventClose())
        showClientClosingDialog(m_window, {}, m_providers.settings().exit);
}
