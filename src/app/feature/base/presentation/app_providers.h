#pragma once

#include "async/completer.h"
#include "feature/base/presentation/shell_settings.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class BaseBloc;
class ClientTabController;
class CreatorBloc;
class CreatorGridSizeCubit;
class CreatorModuleDragBloc;
class DashboardRiveBoardScrollCubit;
class DeviceManager;
class DeviceManagerInitializationBloc;

// The state holders the root component hands to every screen below it, as
// typed getters. Members of the root are handed out as they are; the others
// are made here, three at the first build (createEager) and the rest on
// first request. Each exists once for the whole run.
class AppProviders {
public:
    // What the root made at its start.
    struct Members {
        DeviceManager *deviceManager = nullptr;
        DeviceManagerInitializationBloc *devicManagerInitBloc = nullptr;
        // Completes (or fails) when the device manager's initialisation ends.
        morvi::Completer<> deviceManagerInit;
        ClientTabController *clientTabController = nullptr;
        CreatorBloc *creatorBloc = nullptr;
        // The gang and preset holders join here.
    };

    explicit AppProviders(Members members, ShellSettings settings = {});
    ~AppProviders();
    AppProviders(const AppProviders &) = delete;
    AppProviders &operator=(const AppProviders &) = delete;

    // The holders provided "at once": the zoom, column-size and host-setup ones.
    void createEager();
    // The shell's state holder of the current build.
    void setBaseBloc(BaseBloc *bloc) { m_baseBloc = bloc; }

    DeviceManager &deviceManager() const { return *m_members.deviceManager; }
    ClientTabController &clientTabController() const { return *m_members.clientTabController; }
    morvi::Completer<> deviceManagerInit() const { return m_members.deviceManagerInit; }
    const ShellSettings &settings() const { return m_settings; }

    // In the order of the root's providers.
    CreatorBloc &creatorBloc() const;
    CreatorModuleDragBloc &creatorModuleDragBloc();
    BaseBloc &baseBloc();
    CreatorGridSizeCubit &creatorGridSizeCubit();
    DeviceManagerInitializationBloc &deviceManagerInitializationBloc();
    DashboardRiveBoardScrollCubit &dashboardRiveBoardScrollCubit();

    // Type names of the holders made here, in the order they were made.
    const QStringList &created() const { return m_created; }

private:
    template<typename T, typename Make>
    T &lazy(std::unique_ptr<T> &slot, const char *name, Make make);
    template<typename T>
    static T &member(T *value, const char *name);

    Members m_members;
    ShellSettings m_settings;
    BaseBloc *m_baseBloc = nullptr;
    std::unique_ptr<CreatorModuleDragBloc> m_creatorModuleDragBloc;
    std::unique_ptr<CreatorGridSizeCubit> m_creatorGridSizeCubit;
    std::unique_ptr<DashboardRiveBoardScrollCubit> m_dashboardRiveBoardScrollCubit;
    QStringList m_created;
};
