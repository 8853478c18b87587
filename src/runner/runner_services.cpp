/*
 * Answers the platform service interfaces with Qt calls: network state, file dialogs, saving,
 * standard folders, settings, links and the main window. The methods that return a task run
 * straight through without awaiting anything, so a modal dialog holds its caller until it closes,
 * and an exception surfaces when the task is awaited. Connectivity and window changes travel the
 * other way, from Qt signals and events into broadcasts. The window service keeps one shared flag,
 * set by setPreventClose, cleared by destroy and read by the event filter.
 */
#include "runner_services.h"

#include "core/startup/window_geometry.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMainWindow>
#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

QtConnectivityService::QtConnectivityService()
{
    // The backend may be missing (no NetworkManager); then only the interface
    // list answers, without change reports.
    if (QNetworkInformation::loadDefaultBackend()) {
        auto *info = QNetworkInformation::instance();
        auto publish = [this] { m_changes.add(currentKinds()); };
        // With m_context as the receiver, Qt drops both connections when the service is destroyed,
        // so the captured this is not used afterwards.
        QObject::connect(info, &QNetworkInformation::reachabilityChanged, &m_context, publish);
        QObject::connect(info, &QNetworkInformation::transportMediumChanged, &m_context, publish);
    }
}

// Asks the loaded backend first and falls back to the interface list when there is no backend or
// it cannot name the medium. The result is never empty: no connection is the single entry "none".
QStringList QtConnectivityService::currentKinds()
{
    if (auto *info = QNetworkInformation::instance()) {
        if (info->reachability() == QNetworkInformation::Reachability::Disconnected)
            return {QStringLiteral("none")};
        switch (info->transportMedium()) {
        case QNetworkInformation::TransportMedium::WiFi: return {QStringLiteral("wifi")};
        case QNetworkInformation::TransportMedium::Ethernet: return {QStringLiteral("ethernet")};
        case QNetworkInformation::TransportMedium::Cellular: return {QStringLiteral("mobile")};
        case QNetworkInformation::TransportMedium::Bluetooth: return {QStringLiteral("bluetooth")};
        // An unknown medium is not the same as being offline, so it goes on to the interface list.
        default: break;
        }
    }
    QStringList kinds;
    for (const auto &iface : QNetworkInterface::allInterfaces()) {
        if (!(iface.flags() & QNetworkInterface::IsUp) || (iface.flags() & QNetworkInterface::IsLoopBack))
            continue;
        // Whatever is not Wi-Fi counts as ethernet here. One Wi-Fi and two wired interfaces that
        // are up give "wifi" and "ethernet", one entry each.
        const auto k = iface.type() == QNetworkInterface::Wifi ? QStringLiteral("wifi") : QStringLiteral("ethernet");
        if (!kinds.contains(k))
            kinds << k;
    }
    return kinds.isEmpty() ? QStringList{QStringLiteral("none")} : kinds;
}

QCoro::Task<QStringList> QtConnectivityService::checkConnectivity()
{
    co_return currentKinds();
}

// Builds the name filter of the Qt dialogs: "png" and "jpg" become "Files (*.png *.jpg)".
// Extensions are expected without their dot. An empty list gives an empty filter, which restricts
// nothing.
static QString filterFor(const QStringList &extensions)
{
    if (extensions.isEmpty())
        return {};
    QStringList globs;
    for (const auto &e : extensions)
        globs << QStringLiteral("*.") + e;
    return QStringLiteral("Files (%1)").arg(globs.join(' '));
}

QCoro::Task<QStringList> QtFileDialogService::pickFiles(QString title, QString initialDirectory, QStringList extensions, bool multiple)
{
    if (multiple)
        co_return QFileDialog::getOpenFileNames(nullptr, title, initialDirectory, filterFor(extensions));
    // Cancelling returns an empty string, which must become an empty list and not a list holding
    // one empty path.
    const auto f = QFileDialog::getOpenFileName(nullptr, title, initialDirectory, filterFor(extensions));
    co_return f.isEmpty() ? QStringList{} : QStringList{f};
}

QCoro::Task<std::optional<QString>> QtFileDialogService::pickDirectory(QString title, QString initialDirectory)
{
    const auto d = QFileDialog::getExistingDirectory(nullptr, title, initialDirectory);
    co_return d.isEmpty() ? std::nullopt : std::optional<QString>(d);
}

QCoro::Task<std::optional<QString>> QtFileDialogService::saveFileLocation(QString title, QString initialDirectory, QString suggestedName,
                                                                          QStringList extensions)
{
    QFileDialog dialog(nullptr, title, initialDirectory, filterFor(extensions));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets the type's, before the dialog
    // asks whether to replace a file of that name.
    if (!extensions.isEmpty())
        dialog.setDefaultSuffix(extensions.first());
    if (!suggestedName.isEmpty())
        dialog.selectFile(suggestedName);
    // selectedFiles() can be read after exec() because the dialog object is still alive; leaving
    // by Cancel yields no value.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        co_return std::nullopt;
    const QString f = dialog.selectedFiles().first();
    co_return f.isEmpty() ? std::nullopt : std::optional<QString>(f);
}

// Writes the bytes into the download folder, or the documents folder when the platform names no
// download folder, and returns the full path. An existing file of that name is replaced, since
// WriteOnly truncates it.
QCoro::Task<QString> QtFileSaverService::saveFile(QString name, QByteArray bytes, QString extension)
{
    auto dir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(dir);
    // The dot is added here: "report" with "pdf" ends in "/report.pdf", while an empty extension
    // leaves the name as it is.
    const auto path = dir + QLatin1Char('/') + name + (extension.isEmpty() ? QString() : QStringLiteral(".") + extension);
    QFile f(path);
    // A short write counts as a failure just like a failed open, and the message carries the path
    // and Qt's reason.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error(("cannot write " + path + ": " + f.errorString()).toStdString());
    co_return path;
}

// Returns the first IPv4 address of a Wi-Fi interface that is up. IPv6 entries are passed over,
// and an interface without IPv4 lets the search go on to the next one.
QCoro::Task<std::optional<QString>> QtNetworkInfoService::wifiIpAddress()
{
    for (const auto &iface : QNetworkInterface::allInterfaces()) {
        if (iface.type() != QNetworkInterface::Wifi || !(iface.flags() & QNetworkInterface::IsUp))
            continue;
        for (const auto &entry : iface.addressEntries())
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                co_return entry.ip().toString();
    }
    co_return std::nullopt;
}

QCoro::Task<> UnavailableDnsSdService::startDiscovery(QString serviceType)
{
    throw std::runtime_error(("DNS-SD is not available for " + serviceType).toStdString());
    // Not reached, but it makes this function a coroutine. Without it the exception would leave
    // the call itself instead of the awaited task.
    co_return;
}

QCoro::Task<PackageInfo> QtPackageInfoProvider::packageInfo()
{
    co_return PackageInfo{QCoreApplication::applicationName(), QCoreApplication::organizationDomain(),
                          QCoreApplication::applicationVersion(), QString()};
}

QString QtDirectoryService::applicationSupportDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString QtDirectoryService::documentsDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QSize QtScreenService::primaryScreenSize()
{
    auto *s = QGuiApplication::primaryScreen();
    // Without a screen the result is an invalid size (-1 by -1). Otherwise it is the area left
    // beside panels and docks, not the full resolution.
    return s ? s->availableSize() : QSize();
}

// QSettings takes its location from the organization and application names, so these must be set
// before the service is constructed.
QSettingsPreferencesService::QSettingsPreferencesService() : m_settings(std::make_unique<QSettings>()) {}
QSettingsPreferencesService::QSettingsPreferencesService(const QString &fileName)
    : m_settings(std::make_unique<QSettings>(fileName, QSettings::IniFormat))
{
}
// Defined here, where QSettings is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
QSettingsPreferencesService::~QSettingsPreferencesService() = default;

std::optional<QVariant> QSettingsPreferencesService::get(const QString &key)
{
    // Tells a missing key from a stored value that is itself empty or invalid.
    if (!m_settings->contains(key))
        return std::nullopt;
    return m_settings->value(key);
}

QCoro::Task<> QSettingsPreferencesService::set(const QString &key, QVariant value)
{
    m_settings->setValue(key, value);
    // Writes through at once instead of waiting for the event loop, so the value survives if the
    // process ends abruptly.
    m_settings->sync();
    co_return;
}

QCoro::Task<> QSettingsPreferencesService::remove(const QString &key)
{
    // QSettings also removes the keys below this one: removing "a" takes "a/b" with it.
    m_settings->remove(key);
    m_settings->sync();
    co_return;
}

QStringList QSettingsPreferencesService::keys()
{
    return m_settings->allKeys();
}

QCoro::Task<bool> QtUrlLauncherService::launch(QString url)
{
    co_return QDesktopServices::openUrl(QUrl(url));
}

QtWindowManagerService::QtWindowManagerService(QMainWindow *window) : m_window(window)
{
    if (window)
        window->installEventFilter(this);
}

// Applies size, position and minimum size while leaving the window's visibility alone; show() is a
// separate call. Absent options leave the matching property unchanged.
QCoro::Task<> QtWindowManagerService::waitUntilReadyToShow(WindowOptions options)
{
    if (!m_window)
        co_return;
    auto state = m_window->windowState();
    // A maximized or full-screen window would not keep the geometry set below; the other state
    // flags are preserved.
    state &= ~(Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized);
    m_window->setWindowState(state);
    QScreen *screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    if (screen && (options.size || options.center)) {
        // Fitted to the screen it opens on, the frame included.
        const QRect frame = m_window->frameGeometry();
        const QRect inner = m_window->geometry();
        // The frame's thickness on each side. A frame at (100, 100) with its content at (108, 131)
        // gives 8 on the left and 31 on top.
        const QMargins decoration(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                                  frame.bottom() - inner.bottom());
        // Shrunk by the frame, so the rectangle is fitted for the content alone: 1920x1040 at (0,
        // 0) with margins 8, 31, 8, 8 leaves 1904x1001 at (8, 31).
        const QRect available = screen->availableGeometry() - decoration;
        const QRect placed = WindowGeometry::centredIn(options.size.value_or(m_window->size()),
                                                       options.minimumSize.value_or(m_window->minimumSize()), available);
        if (options.size)
            m_window->resize(placed.size());
        // move() positions the frame while the rectangle describes the content, hence the
        // subtraction: content at (8, 31) puts the frame at (0, 0).
        if (options.center)
            m_window->move(placed.topLeft() - QPoint(decoration.left(), decoration.top()));
    } else if (options.size) {
        m_window->resize(*options.size);
    }
    // Comes after the resize, and Qt enlarges a window that is smaller than its new minimum.
    if (options.minimumSize)
        m_window->setMinimumSize(*options.minimumSize);
    co_return;
}

QCoro::Task<> QtWindowManagerService::setMinimumSize(QSize size)
{
    if (m_window)
        m_window->setMinimumSize(size);
    co_return;
}

QCoro::Task<> QtWindowManagerService::show()
{
    if (m_window)
        m_window->show();
    co_return;
}

QCoro::Task<> QtWindowManagerService::focus()
{
    if (m_window) {
        // raise() changes the stacking order and activateWindow() asks for keyboard focus; neither
        // does the other's work.
        m_window->raise();
        m_window->activateWindow();
    }
    co_return;
}

QCoro::Task<QSize> QtWindowManagerService::size()
{
    co_return m_window ? m_window->size() : QSize();
}

QCoro::Task<QPoint> QtWindowManagerService::position()
{
    // Includes the frame, unlike size(), which measures the content.
    co_return m_window ? m_window->pos() : QPoint();
}

QCoro::Task<> QtWindowManagerService::setPreventClose(bool prevent)
{
    m_preventClose = prevent;
    co_return;
}

QCoro::Task<> QtWindowManagerService::destroy()
{
    // Must precede close(): with the flag still set the event filter would refuse the close event.
    // Listeners still receive a "close" for this call.
    m_preventClose = false;
    if (m_window)
        m_window->close();
    co_return;
}

// Sees the window's events before the window does and publishes them by name. Apart from a refused
// close, events are passed on, so the window handles them as usual.
bool QtWindowManagerService::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Close:
            // Published even when the close is about to be refused, which gives a listener the
            // chance to finish its work and then call destroy().
            m_events.add(QStringLiteral("close"));
            if (m_preventClose) {
                // Both steps are needed: returning true keeps the event from the window, but Qt
                // would still close it if the event stayed accepted.
                event->ignore();
                return true;
            }
            break;
        case QEvent::Resize: m_events.add(QStringLiteral("resize")); break;
        case QEvent::Move: m_events.add(QStringLiteral("move")); break;
        case QEvent::WindowActivate: m_events.add(QStringLiteral("focus")); break;
        case QEvent::WindowDeactivate: m_events.add(QStringLiteral("blur")); break;
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}
