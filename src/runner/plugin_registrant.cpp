/*
 * Fills the registry it is given with one entry per platform service, pairing an interface type
 * and a string name with a shared implementation, while names passed to addNative come without an
 * implementation object.
 */
#include "plugin_registrant.h"

#include "dnssd_service.h"
#include "runner_services.h"

void registerGeneratedPlugins(PlatformServices &r, QMainWindow *window)
{
    r.addNative(QStringLiteral("dnssd_browser"));
    r.add<ConnectivityService>(QStringLiteral("connectivity"), std::make_shared<QtConnectivityService>());
    r.add<SecondaryWindowService>(QStringLiteral("secondary_windows"), std::make_shared<NullSecondaryWindowService>());
    r.addNative(QStringLiteral("device_info"));
    r.add<FileDialogService>(QStringLiteral("file_dialogs"), std::make_shared<QtFileDialogService>());
    r.add<FileSaverService>(QStringLiteral("file_saver"), std::make_shared<QtFileSaverService>());
    r.add<NetworkInfoService>(QStringLiteral("network_info"), std::make_shared<QtNetworkInfoService>());
    r.add<DnsSdService>(QStringLiteral("dnssd_discovery"), std::make_shared<AvahiDnsSdService>());
    r.add<PackageInfoProvider>(QStringLiteral("package_info"), std::make_shared<QtPackageInfoProvider>());
    r.add<DirectoryService>(QStringLiteral("directories"), std::make_shared<QtDirectoryService>());
    // Awaiting its initialize() finishes at once and loads nothing.
    r.add<RiveNativeService>(QStringLiteral("rive_native"), std::make_shared<NoopRiveNativeService>());
    r.add<ScreenService>(QStringLiteral("screens"), std::make_shared<QtScreenService>());
    r.add<PreferencesService>(QStringLiteral("preferences"), std::make_shared<QSettingsPreferencesService>());
    r.add<UrlLauncherService>(QStringLiteral("url_launcher"), std::make_shared<QtUrlLauncherService>());
    // The window is passed on here alone: the constructor installs an event filter on it, so
    // close, resize and focus reports start with this line. A null window is accepted and leaves
    // the service answering with empty sizes and positions.
    r.add<WindowManagerService>(QStringLiteral("window_manager"), std::make_shared<QtWindowManagerService>(window));
    r.addNative(QStringLiteral("window_size"));
}
