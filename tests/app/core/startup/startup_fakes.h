#pragma once

#include "core/platform/memory_preferences.h"
#include "core/platform/platform_services.h"

#include <QMap>
#include <QStringList>

#include <memory>
#include <optional>

// Records every window request in order.
class FakeWindowManager : public WindowManagerService {
public:
    QStringList calls;
    std::vector<WindowOptions> prepared;
    // The latest minimum wins, whether it came with the window options or from setMinimumSize.
    // Options without a minimum leave the earlier one in force, and it stays empty until one is
    // given.
    std::optional<QSize> minimumInForce;
    // What size() and position() report. All four numbers differ, so a mix-up of width, height, x
    // and y would show when they are saved.
    QSize currentSize{1300, 850};
    QPoint currentPosition{40, 70};

    QCoro::Task<> ensureInitialized() override
    {
        calls << QStringLiteral("ensureInitialized");
        co_return;
    }
    QCoro::Task<> waitUntilReadyToShow(WindowOptions options) override
    {
        calls << QStringLiteral("waitUntilReadyToShow");
        prepared.push_back(options);
        if (options.minimumSize)
            minimumInForce = options.minimumSize;
        co_return;
    }
    QCoro::Task<> setMinimumSize(QSize size) override
    {
        calls << QStringLiteral("setMinimumSize %1x%2").arg(size.width()).arg(size.height());
        minimumInForce = size;
        co_return;
    }
    QCoro::Task<> show() override
    {
        calls << QStringLiteral("show");
        co_return;
    }
    QCoro::Task<> focus() override
    {
        calls << QStringLiteral("focus");
        co_return;
    }
    QCoro::Task<QSize> size() override { co_return currentSize; }
    QCoro::Task<QPoint> position() override { co_return currentPosition; }
    bool preventClose = false;
    QCoro::Task<> setPreventClose(bool prevent) override
    {
        preventClose = prevent;
        co_return;
    }
    bool isPreventClose() override { return preventClose; }
    // What the window would do on a click of its close control.
    void requestClose() { m_events.add(QStringLiteral("close")); }
    QCoro::Task<> destroy() override { co_return; }
    morvi::Broadcast<QString> &windowEvents() override { return m_events; }

private:
    morvi::Broadcast<QString> m_events;
};

// Notes each written key, repeats included, and then stores the value as the base class does, so
// both the order of the writes and their result can be checked.
class FakePreferences : public MemoryPreferencesService {
public:
    QStringList writes;
    QCoro::Task<> set(const QString &key, QVariant value) override
    {
        writes << key;
        // This is a plain function that hands on the base class's task, not a coroutine; the key
        // is therefore noted at the call itself, before anything is awaited.
        return MemoryPreferencesService::set(key, std::move(value));
    }
};

// Only joins paths and creates no folder, which lets a test conclude from a missing folder that
// the code never made it.
class FakeDirectories : public DirectoryService {
public:
    explicit FakeDirectories(QString root) : m_root(std::move(root)) {}
    QString applicationSupportDirectory() override { return m_root + QStringLiteral("/support"); }
    QString documentsDirectory() override { return m_root + QStringLiteral("/documents"); }

private:
    QString m_root;
};

class FakePackageInfo : public PackageInfoProvider {
public:
    QCoro::Task<PackageInfo> packageInfo() override
    {
        co_return PackageInfo{QStringLiteral("MORVI Control"), QStringLiteral("morvi.control"), QStringLiteral("1.2.3"),
                              QStringLiteral("45")};
    }
};

class FakeRiveNative : public RiveNativeService {
public:
    // Counts the calls, so a second initialisation would be noticed too.
    int initialized = 0;
    QCoro::Task<> initialize() override
    {
        ++initialized;
        co_return;
    }
};

// Registers the fakes a start needs; clear() the registry afterwards.
struct StartupFakes {
    // Held by shared pointer, so the recordings stay readable after the registry has been cleared.
    std::shared_ptr<FakeWindowManager> windows = std::make_shared<FakeWindowManager>();
    std::shared_ptr<FakePreferences> preferences = std::make_shared<FakePreferences>();
    std::shared_ptr<FakePackageInfo> packageInfo = std::make_shared<FakePackageInfo>();
    std::shared_ptr<FakeRiveNative> rive = std::make_shared<FakeRiveNative>();

    void registerAll(const QString &root)
    {
        auto &r = PlatformServices::instance();
        // Starts from an empty registry, so no service of an earlier test remains in use.
        r.clear();
        // The interface is named explicitly because the pointer has the fake's type, while the
        // program looks services up by interface.
        r.add<PackageInfoProvider>(QStringLiteral("package_info"), packageInfo);
        // Created here and not kept as a member, because it needs the root and records nothing.
        r.add<DirectoryService>(QStringLiteral("directories"), std::make_shared<FakeDirectories>(root));
        r.add<RiveNativeService>(QStringLiteral("rive_native"), rive);
        r.add<PreferencesService>(QStringLiteral("preferences"), preferences);
        r.add<WindowManagerService>(QStringLiteral("window_manager"), windows);
    }
};
