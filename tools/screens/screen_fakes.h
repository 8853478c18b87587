// Stand-ins for the platform services the screens reach: in memory, no
// dialogs of the system, no DNS-SD.
#pragma once

#include "core/platform/memory_preferences.h"
#include "core/platform/platform_services.h"

#include <QMainWindow>
#include <QMap>
#include <QPointer>

namespace screens {

// Supplies in-memory answers to the service interfaces the screens call. Each coroutine here
// reaches co_return without awaiting anything, so no answer waits on the system. The event streams
// are members handed out by reference, so a fake must outlive whoever uses its stream. State that
// changes between calls is the queue of save answers, the prevent-close flag and whatever the
// streams hold.
class FixedDirectories : public DirectoryService {
public:
    explicit FixedDirectories(QString root) : m_root(std::move(root)) {}
    // Joins by plain concatenation and creates nothing on disk: a root of "/tmp/a" gives
    // "/tmp/a/support".
    QString applicationSupportDirectory() override { return m_root + QStringLiteral("/support"); }
    QString documentsDirectory() override { return m_root + QStringLiteral("/documents"); }

private:
    QString m_root;
};

// Every picker answers at once with a fixed choice.
class AnsweringFileDialogs : public FileDialogService {
public:
    explicit AnsweringFileDialogs(QString folder) : m_folder(std::move(folder)) {}
    QCoro::Task<QStringList> pickFiles(QString, QString, QStringList, bool) override { co_return QStringList{}; }
    // The optional always holds a value, so even an empty folder string counts as a choice and not
    // as a cancel.
    QCoro::Task<std::optional<QString>> pickDirectory(QString, QString) override { co_return m_folder; }
    QCoro::Task<std::optional<QString>> saveFileLocation(QString, QString, QString, QStringList) override
    {
        // The emptiness test must come first, since takeFirst needs a non-empty list. With two
        // queued paths, the first two calls return them in order and the third returns nullopt.
        std::optional<QString> out = saveAnswers.isEmpty() ? std::nullopt : std::optional<QString>(saveAnswers.takeFirst());
        co_return out;
    }
    // Paths the next save dialogs answer, one each; none left: cancelled.
    QStringList saveAnswers;

private:
    QString m_folder;
};

class FixedPackageInfo : public PackageInfoProvider {
public:
    QCoro::Task<PackageInfo> packageInfo() override
    {
        co_return PackageInfo{QStringLiteral("MORVI Control"), QStringLiteral("morvi.control"), QStringLiteral("1.0.0"),
                              QStringLiteral("1")};
    }
};

class QuietDnsSd : public DnsSdService {
public:
    QCoro::Task<> startDiscovery(QString) override { co_return; }
    QCoro::Task<> stopDiscovery() override { co_return; }
    // Neither discovery call adds to this stream; entries come only from code that adds them
    // through the returned reference.
    morvi::Broadcast<std::vector<DnsSdServiceInfo>> &services() override { return m_services; }

private:
    morvi::Broadcast<std::vector<DnsSdServiceInfo>> m_services;
};

class WiredConnectivity : public ConnectivityService {
public:
    QCoro::Task<QStringList> checkConnectivity() override { co_return QStringList{QStringLiteral("ethernet")}; }
    morvi::Broadcast<QStringList> &onConnectivityChanged() override { return m_changes; }

private:
    morvi::Broadcast<QStringList> m_changes;
};

// The window as the root sees it; the close control can be clicked by hand.
class WindowManager : public WindowManagerService {
public:
    explicit WindowManager(QMainWindow *window) : m_window(window) {}
    QCoro::Task<> ensureInitialized() override { co_return; }
    QCoro::Task<> waitUntilReadyToShow(WindowOptions) override { co_return; }
    QCoro::Task<> setMinimumSize(QSize) override { co_return; }
    QCoro::Task<> show() override { co_return; }
    QCoro::Task<> focus() override { co_return; }
    // Once the window is gone this gives an invalid size of -1 by -1, while position falls back to
    // 0,0.
    QCoro::Task<QSize> size() override { co_return m_window ? m_window->size() : QSize(); }
    QCoro::Task<QPoint> position() override { co_return m_window ? m_window->pos() : QPoint(); }
    QCoro::Task<> setPreventClose(bool prevent) override
    {
        m_prevent = prevent;
        co_return;
    }
    bool isPreventClose() override { return m_prevent; }
    QCoro::Task<> destroy() override { co_return; }
    morvi::Broadcast<QString> &windowEvents() override { return m_events; }
    // Only announces "close": it neither checks the prevent-close flag nor closes the window, so
    // the outcome is left to the listeners.
    void requestClose() { m_events.add(QStringLiteral("close")); }

private:
    // QPointer turns null when the window is deleted, which the checks in size and position rely
    // on; the window is not owned here.
    QPointer<QMainWindow> m_window;
    bool m_prevent = false;
    morvi::Broadcast<QString> m_events;
};

}  // namespace screens
