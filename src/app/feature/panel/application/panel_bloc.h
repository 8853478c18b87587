#pragma once

#include "core/enums/app_enums.h"
#include "feature/device_manager/device_manager.h"
#include "state/bloc.h"

#include <QList>

class PanelState {
public:
    PanelViewType viewType = PanelViewType::moduleLibrary;
    // The first host's modules, ascending slot number.
    QList<ModuleRepositoryPtr> moduleRepositories;

    struct Changes {
        std::optional<PanelViewType> viewType = std::nullopt;
        std::optional<QList<ModuleRepositoryPtr>> moduleRepositories = std::nullopt;
    };
    PanelState copyWith(const Changes &c) const;

    friend bool operator==(const PanelState &, const PanelState &) = default;
    QString toString() const;
};

class PanelEvent {
public:
    virtual ~PanelEvent() = default;
};

// A tab title was tapped.
class PanelViewTypeChanged : public PanelEvent {
public:
    explicit PanelViewTypeChanged(PanelViewType viewType) : viewType(viewType) {}
    PanelViewType viewType;
};

// The first host's module list, as the panel follows it.
class PanelModuleRepositoriesUpdated : public PanelEvent {
public:
    explicit PanelModuleRepositoriesUpdated(QList<ModuleRepositoryPtr> modules) : modules(std::move(modules)) {}
    QList<ModuleRepositoryPtr> modules;
};

// The panel's tab and the first host's modules. Follows the host list from
// construction on; an empty list keeps the current host. Concurrent.
class PanelBloc : public morvi::Bloc<PanelEvent, PanelState> {
public:
    explicit PanelBloc(DeviceManager &deviceManager);
    ~PanelBloc() override;

    void close() override;

private:
    void followFirstHost(const QList<HostRepositoryPtr> &hosts);

    DeviceManager &m_deviceManager;
    morvi::Subscription m_hostsSub;
    morvi::Subscription m_modulesSub;
};
