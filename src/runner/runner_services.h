/*
 * Declares the Qt implementations of the platform service interfaces, which callers reach through
 * the base classes. Most keep no state and ask Qt on each call; the others own a broadcast that
 * subscribers reach by reference, a settings store or a guarded window pointer. Services with
 * nothing to do here still complete their tasks, so code that awaits them carries on.
 */
#pragma once

#include "core/platform/platform_services.h"

#include <QObject>
#include <QPointer>

// Forward declarations keep the widget and settings headers out of the files that include this
// one.
class QMainWindow;
class QSettings;

// The runner's native side of the platform services, on Qt.

class QtConnectivityService : public ConnectivityService {
public:
    QtConnectivityService();
    QCoro::Task<QStringList> checkConnectivity() override;
    morvi::Broadcast<QStringList> &onConnectivityChanged() override { return m_changes; }
    // Static because it reads the system's present state and no member; the change reports and
    // checkConnectivity() share it.
    static QStringList currentKinds();

private:
    morvi::Broadcast<QStringList> m_changes;
    // Receiver of the network signals. Declared after m_changes, so it is destroyed first and the
    // connections end while the broadcast still exists.
    QObject m_context;
};

// Offers a stream that can be subscribed to, but nothing in this class publishes to it.
class NullSecondaryWindowService : public SecondaryWindowService {
public:
    morvi::Broadcast<QString> &messages() override { return m_messages; }

private:
    morvi::Broadcast<QString> m_messages;
};

class QtFileDialogService : public FileDialogService {
public:
    QCoro::Task<QStringList> pickFiles(QString title, QString initialDirectory, QStringList extensions, bool multiple) override;
    QCoro::Task<std::optional<QString>> pickDirectory(QString title, QString initialDirectory) override;
    QCoro::Task<std::optional<QString>> saveFileLocation(QString title, QString initialDirectory, QString suggestedName,
                                                         QStringList extensions) override;
};

class QtFileSaverService : public FileSaverService {
public:
    QCoro::Task<QString> saveFile(QString name, QByteArray bytes, QString extension) override;
};

class QtNetworkInfoService : public NetworkInfoService {
public:
    QCoro::Task<std::optional<QString>> wifiIpAddress() override;
};

// Stands in until a DNS-SD daemon binding is registered.
class UnavailableDnsSdService : public DnsSdService {
public:
    QCoro::Task<> startDiscovery(QString serviceType) override;
    // Completes even though discovery can't have started, so a caller may stop without checking.
    QCoro::Task<> stopDiscovery() override { co_return; }
    morvi::Broadcast<std::vector<DnsSdServiceInfo>> &services() override { return m_services; }

private:
    morvi::Broadcast<std::vector<DnsSdServiceInfo>> m_services;
};

class QtPackageInfoProvider : public PackageInfoProvider {
public:
    QCoro::Task<PackageInfo> packageInfo() override;
};

class QtDirectoryService : public DirectoryService {
public:
    QString applicationSupportDirectory() override;
    QString documentsDirectory() override;
};

class NoopRiveNativeService : public RiveNativeService {
public:
    QCoro::Task<> initialize() override { co_return; }
};

class QtScreenService : public ScreenService {
public:
    QSize primaryScreenSize() override;
};

class QSettingsPreferencesService : public PreferencesService {
public:
    QSettingsPreferencesService();
    // Keeps the settings in the named file in INI format, apart from the application's usual
    // store.
    explicit QSettingsPreferencesService(const QString &fileName);
    ~QSettingsPreferencesService() override;
    std::optional<QVariant> get(const QString &key) override;
    QCoro::Task<> set(const QString &key, QVariant value) override;
    QCoro::Task<> remove(const QString &key) override;
    QStringList keys() override;

private:
    // QSettings is incomplete here, which is why the destructor is declared above and defined in
    // the source file.
    std::unique_ptr<QSettings> m_settings;
};

class QtUrlLauncherService : public UrlLauncherService {
public:
    QCoro::Task<bool> launch(QString url) override;
};

// QObject is a base so that the service can be installed as an event filter; changes leave through
// the broadcast and not through Qt signals.
class QtWindowManagerService : public QObject, public WindowManagerService {
public:
    explicit QtWindowManagerService(QMainWindow *window);
    QCoro::Task<> ensureInitialized() override { co_return; }
    QCoro::Task<> waitUntilReadyToShow(WindowOptions options) override;
    QCoro::Task<> setMinimumSize(QSize size) override;
    QCoro::Task<> show() override;
    QCoro::Task<> focus() override;
    QCoro::Task<QSize> size() override;
    QCoro::Task<QPoint> position() override;
    QCoro::Task<> setPreventClose(bool prevent) override;
    bool isPreventClose() override { return m_preventClose; }
    QCoro::Task<> destroy() override;
    morvi::Broadcast<QString> &windowEvents() override { return m_events; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Becomes null by itself when the window is deleted, so the service may outlive it; the
    // methods check it before use.
    QPointer<QMainWindow> m_window;
    // While true, eventFilter() refuses the window's close events.
    bool m_preventClose = false;
    morvi::Broadcast<QString> m_events;
};
