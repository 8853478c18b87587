/*
 * Sets up the application root with fake platform services, fake hosts and a temporary directory,
 * so that tests can run the whole shell without touching the user's data. SetUp registers the
 * fakes and fills in the options but makes no root, which leaves a test free to change an option
 * before it calls start(). From then on tests look widgets up by object name and let the event
 * loop run with settle(). TearDown takes down the root before the services it uses.
 */
#pragma once

#include "app/core/startup/startup_fakes.h"
#include "app/feature/base/base_fakes.h"
#include "device_manager_fixture.h"

#include "core/services/hive/hive_service.h"
#include "core/services/store_adapters/store_adapters.h"
#include "core/startup/package_info_service.h"
#include "core/startup/platform_utils.h"
#include "feature/base/base_bloc.h"
#include "feature/base/presentation/app_providers.h"
#include "feature/base/presentation/base_view.h"
#include "feature/base/presentation/loading_page.h"
#include "feature/device_manager/presentation/manual_ip_dialog.h"
#include "feature/rive/global_keys.h"
#include "morvi_app.h"
#include "presentation_2/dialog_host.h"

#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

// Folder pickers answer with what the test sets.
class FakeFileDialogs : public FileDialogService {
public:
    // Without a value the picker answers as if the user had cancelled.
    std::optional<QString> folder;
    // The start folder of each request in call order, cancelled ones included.
    QStringList startedIn;
    QCoro::Task<QStringList> pickFiles(QString, QString, QStringList, bool) override { co_return QStringList{}; }
    QCoro::Task<std::optional<QString>> pickDirectory(QString, QString initial) override
    {
        startedIn << initial;
        co_return folder;
    }
    QCoro::Task<std::optional<QString>> saveFileLocation(QString, QString, QString, QStringList) override { co_return std::nullopt; }
};

// The root over a real window with fake hosts and fake platform services;
// the loading page's wait is short and the exit is recorded.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // This list is static and outlives a test, so it is emptied both before and after each
        // one; otherwise hosts from one test could turn up in the next.
        DeviceManager::_hostInitList().clear();
        fakes.registerAll(dir.path());
        // The fakes have to be in the registry before the init() calls below, so that whatever
        // these look up there is already the fake.
        auto &r = PlatformServices::instance();
        r.add<DnsSdService>(QStringLiteral("dnssd"), dnsSd);
        r.add<ConnectivityService>(QStringLiteral("connectivity"), connectivity);
        r.add<FileDialogService>(QStringLiteral("file_dialogs"), fileDialogs);
        // The result is kept statically for the process, so it is reset first to let init() run
        // afresh for this test.
        PlatformUtils::resetForTesting();
        testing_support::runTask(PlatformUtils::init());
        PackageInfoService::resetForTesting();
        testing_support::runTask(PackageInfoService::init());
        HiveService::instance().initWithDirectory(dir.path() + QStringLiteral("/hive"), registerStoreAdapters);
        options.hostFactory = farm.factory();
        options.deviceManagerSettings = fastSettings();
        options.lifecycle = lifecycle;
        options.shell.loadingDelay = std::chrono::milliseconds(10);
        options.shell.precache = [] { return noWait(); };
        // Only records the code, so the test process goes on running.
        options.shell.exit = [this](int code) { exits.push_back(code); };
    }
    void TearDown() override
    {
        // The root was given a plain pointer to the window and uses the stores and services, so it
        // is destroyed before any of them.
        app.reset();
        window.reset();
        HiveService::instance().reset();
        PlatformServices::instance().clear();
        DeviceManager::_hostInitList().clear();
    }
    static QCoro::Task<> noWait() { co_return; }

    // Makes the root and shows the window.
    void start(QSize size = {1280, 800})
    {
        window = std::make_unique<QMainWindow>();
        window->resize(size);
        // The fake window service has to report the same size as the real widget by the time the
        // root is built.
        fakes.windows->currentSize = size;
        app = std::make_unique<MorviApp>(window.get(), options);
        app->build();
        window->show();
    }
    // Start, then wait for the base view.
    BaseView &startToBaseView(QSize size = {1280, 800})
    {
        start(size);
        // EXPECT is used because the ASSERT macros return without a value and do not compile in a
        // function that returns a reference.
        EXPECT_TRUE(testing_support::waitUntil([&] { return baseView() != nullptr; }, std::chrono::seconds(5)));
        return *baseView();
    }
    // Null before start() and as long as the loading page has not given way to the base view.
    BaseView *baseView() const { return window ? window->findChild<BaseView *>() : nullptr; }
    AppProviders &providers() const { return app->providers(); }
    template<typename T = QWidget>
    T *find(const QString &name) const
    {
        return window->findChild<T *>(name);
    }
    template<typename T = QWidget>
    T *find(const char *name) const
    {
        return find<T>(QString::fromLatin1(name));
    }
    // Deletions asked for from the test body itself wait for an outer event
    // loop that tests do not run: done here first.
    static QWidget *manualDialog()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return GlobalKeys::getKey(QString::fromLatin1(ManualIpDialog::manualIpDialogKey))->widget();
    }
    // Counts the dialogs whose content has this object name. A host that is closing or has no
    // content is left out, so the count drops when closing begins and not when the widget is
    // deleted.
    int openDialogs(const char *contentName) const
    {
        int n = 0;
        for (auto *host : window->findChildren<DialogHost *>())
            if (!host->isClosing() && host->content() && host->content()->objectName() == QString::fromLatin1(contentName))
                ++n;
        return n;
    }
    // Runs the event loop for a fixed time; meant for checking that nothing more happens, where
    // there is no condition to wait for.
    void settle(std::chrono::milliseconds t = std::chrono::milliseconds(30)) { testing_support::spin(t); }

    QTemporaryDir dir;
    StartupFakes fakes;
    std::shared_ptr<FakeDnsSd> dnsSd = std::make_shared<FakeDnsSd>();
    std::shared_ptr<FakeConnectivity> connectivity = std::make_shared<FakeConnectivity>();
    std::shared_ptr<FakeFileDialogs> fileDialogs = std::make_shared<FakeFileDialogs>();
    std::shared_ptr<ManualAppLifecycleSource> lifecycle = std::make_shared<ManualAppLifecycleSource>();
    HostFarm farm;
    MorviAppOptions options;
    std::vector<int> exits;
    std::unique_ptr<QMainWindow> window;
    std::unique_ptr<MorviApp> app;
};
