#pragma once

#include "async/broadcast.h"

#include <QByteArray>
#include <QCoroTask>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <vector>

// The platform services App reaches, as interfaces. The runner registers the
// real ones at start (in its fixed order); tests register fakes.

class ConnectivityService {
public:
    virtual ~ConnectivityService() = default;
    // Connection kinds by name ("wifi", "ethernet", "none", ...).
    virtual QCoro::Task<QStringList> checkConnectivity() = 0;
    virtual morvi::Broadcast<QStringList> &onConnectivityChanged() = 0;
};

class SecondaryWindowService {
public:
    virtual ~SecondaryWindowService() = default;
    virtual morvi::Broadcast<QString> &messages() = 0;
};

class FileDialogService {
public:
    virtual ~FileDialogService() = default;
    // Each dialog opens in initialDirectory. Empty when the user cancelled.
    virtual QCoro::Task<QStringList> pickFiles(QString title, QString initialDirectory, QStringList extensions, bool multiple) = 0;
    virtual QCoro::Task<std::optional<QString>> pickDirectory(QString title, QString initialDirectory) = 0;
    // The chosen path; none when the user cancelled.
    virtual QCoro::Task<std::optional<QString>> saveFileLocation(QString title, QString initialDirectory, QString suggestedName,
                                                                 QStringList extensions) = 0;
};

class FileSaverService {
public:
    virtual ~FileSaverService() = default;
    // Writes bytes under the platform's download or documents folder; returns the path.
    virtual QCoro::Task<QString> saveFile(QString name, QByteArray bytes, QString extension) = 0;
};

class NetworkInfoService {
public:
    virtual ~NetworkInfoService() = default;
    virtual QCoro::Task<std::optional<QString>> wifiIpAddress() = 0;
};

struct DnsSdServiceInfo {
    QString name;
    QString type;
    QString host;
    int port = 0;
    QStringList addresses;  // IPv6 link-local ones carry their zone ("fe80::1%eth0")
    bool operator==(const DnsSdServiceInfo &) const = default;
};

class DnsSdService {
public:
    virtual ~DnsSdService() = default;
    // Starts browsing; every change re-presents the whole list. Throws when no
    // DNS-SD daemon can be reached.
    virtual QCoro::Task<> startDiscovery(QString serviceType) = 0;
    virtual QCoro::Task<> stopDiscovery() = 0;
    virtual morvi::Broadcast<std::vector<DnsSdServiceInfo>> &services() = 0;
};

struct PackageInfo {
    QString appName;
    QString packageName;
    QString version;
    QString buildNumber;
    bool operator==(const PackageInfo &) const = default;
};

class PackageInfoProvider {
public:
    virtual ~PackageInfoProvider() = default;
    virtual QCoro::Task<PackageInfo> packageInfo() = 0;
};

class DirectoryService {
public:
    virtual ~DirectoryService() = default;
    virtual QString applicationSupportDirectory() = 0;
    virtual QString documentsDirectory() = 0;
};

class RiveNativeService {
public:
    virtual ~RiveNativeService() = default;
    virtual QCoro::Task<> initialize() = 0;
};

class ScreenService {
public:
    virtual ~ScreenService() = default;
    virtual QSize primaryScreenSize() = 0;
};

class PreferencesService {
public:
    virtual ~PreferencesService() = default;
    virtual std::optional<QVariant> get(const QString &key) = 0;
    virtual QCoro::Task<> set(const QString &key, QVariant value) = 0;
    virtual QCoro::Task<> remove(const QString &key) = 0;
    virtual QStringList keys() = 0;

    std::optional<double> getDouble(const QString &key);
    std::optional<QString> getString(const QString &key);
    std::optional<QStringList> getStringList(const QString &key);
};

class UrlLauncherService {
public:
    virtual ~UrlLauncherService() = default;
    virtual QCoro::Task<bool> launch(QString url) = 0;
};

struct WindowOptions {
    std::optional<QSize> size;
    bool center = false;
    std::optional<QSize> minimumSize;
};

class WindowManagerService {
public:
    virtual ~WindowManagerService() = default;
    virtual QCoro::Task<> ensureInitialized() = 0;
    // Leaves full screen, un-maximises, restores, then applies the options in order.
    virtual QCoro::Task<> waitUntilReadyToShow(WindowOptions options) = 0;
    virtual QCoro::Task<> setMinimumSize(QSize size) = 0;
    virtual QCoro::Task<> show() = 0;
    virtual QCoro::Task<> focus() = 0;
    virtual QCoro::Task<QSize> size() = 0;
    virtual QCoro::Task<QPoint> position() = 0;
    virtual QCoro::Task<> setPreventClose(bool prevent) = 0;
    // Whether the close control is held back (the "close" event then comes alone).
    virtual bool isPreventClose() = 0;
    virtual QCoro::Task<> destroy() = 0;
    virtual morvi::Broadcast<QString> &windowEvents() = 0;  // "close", "resize", "move", "focus", "blur"
};

// Holds the services by interface, in the order they were registered.
class PlatformServices {
public:
    static PlatformServices &instance();

    template<typename I>
    void add(const QString &registrarName, std::shared_ptr<I> service)
    {
        m_entries.push_back(Entry{registrarName, typeid(I), service});
    }
    // A name only: for services App never reaches.
    void addNative(const QString &registrarName) { m_entries.push_back(Entry{registrarName, typeid(void), nullptr}); }

    template<typename I>
    I *get() const
    {
        for (const auto &e : m_entries)
            if (e.type == typeid(I))
                return static_cast<I *>(e.service.get());
        return nullptr;
    }
    // Throws when the service is missing: a wiring fault of the runner or a test.
    template<typename I>
    I &require() const
    {
        if (auto *s = get<I>())
            return *s;
        throw std::logic_error(std::string("platform service missing: ") + typeid(I).name());
    }

    QStringList registrarNames() const;
    void clear() { m_entries.clear(); }

private:
    struct Entry {
        QString name;
        std::type_index type;
        std::shared_ptr<void> service;
    };
    std::vector<Entry> m_entries;
};
