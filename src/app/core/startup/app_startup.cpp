/*
 * Runs start-up as one coroutine in which later steps build on earlier ones: platform flags and
 * store, then window, animation runtime and logger, then the saved tabs, and the root component
 * last. Operations that may overlap are gathered in vectors and awaited together through
 * morvi::whenAll. Reordering the steps breaks what they rely on, such as the logger's need for the
 * store.
 */
#include "core/startup/app_startup.h"

#include "core/platform/platform_services.h"
#include "core/services/artboard_tab/artboard_tab_service.h"
#include "core/services/hive/hive_service.h"
#include "core/services/logger/client_bloc_observer.h"
#include "core/services/logger/client_logger.h"
#include "core/services/store_adapters/store_adapters.h"
#include "core/startup/build_info_service.h"
#include "core/startup/package_info_service.h"
#include "core/startup/platform_utils.h"
#include "core/startup/window_geometry.h"

#include "async/when_all.h"
#include "state/bloc_base.h"

#include <QCoreApplication>
#include <QSize>

#include <stdexcept>

namespace {

// Wraps a synchronous call as a task so that it can join the others of step 5. It asks the store
// for its directory, so the store's init must have completed.
QCoro::Task<> initializeLogger()
{
    // Never fails to its caller; without a log box the records stay on the console.
    ClientLogger::initialize(HiveService::instance(), HiveService::instance().directory());
    co_return;
}

}  // namespace

QCoro::Task<> AppStartup::run(std::function<void()> showRoot)
{
    auto &registry = PlatformServices::instance();

    // 1.
    if (!QCoreApplication::instance())
        throw std::logic_error("start-up needs the Qt application");

    // 2. The tasks are built before the co_await: GCC 12 may destroy
    // temporaries inside a co_await expression twice.
    std::vector<QCoro::Task<>> step2;
    step2.push_back(PlatformUtils::init());
    step2.push_back(HiveService::instance().init(HiveService::AdapterRegistration(registerStoreAdapters)));
    step2.push_back(PackageInfoService::init());
    step2.push_back(BuildInfoService::init());
    co_await morvi::whenAll(std::move(step2));

    // 3.
    const bool desktop = PlatformUtils::isDesktop();
    if (desktop) {
        co_await registry.require<WindowManagerService>().ensureInitialized();
        co_await WindowGeometry::_restoreWindowSize();
    }

    // 4. Issued before the second restore, so the restore's minimum size wins.
    std::vector<QCoro::Task<>> further;
    // Elsewhere the vector stays empty and step 5 awaits just the runtime and the logger.
    if (desktop) {
        auto &windows = registry.require<WindowManagerService>();
        further.push_back(windows.ensureInitialized());
        further.push_back(windows.setMinimumSize(QSize(480, 790)));
        further.push_back(WindowGeometry::_restoreWindowSize());
    }

    // 5.
    std::vector<QCoro::Task<>> step5;
    step5.push_back(registry.require<RiveNativeService>().initialize());
    step5.push_back(initializeLogger());
    // QCoro tasks start running when they are created, so these are already under way; they are
    // moved because a task cannot be copied.
    for (auto &t : further)
        step5.push_back(std::move(t));
    co_await morvi::whenAll(std::move(step5));

    // 6.
    co_await ArtboardTabService::initialize();

    // 7.
    morvi::setBlocObserver(std::make_shared<ClientBlocObserver>(QStringList{QStringLiteral("ModuleRiveControlValueChanged")}));

    // 8.
    showRoot();
}
