#pragma once

#include "async/broadcast.h"
#include "feature/device/domain/device_url.h"
#include "feature/device/domain/guid.h"
#include "feature/module/domain/module_repository.h"
#include "feature/module/domain/rive_datum.h"
#include "state/bloc.h"

#include <QList>
#include <QPair>

#include <functional>

// The modules a preset may be pasted to, in the device manager's order, each
// with its mark. Modules are compared by identity.
class PresetMultiPasteState {
public:
    using Entry = QPair<ModuleRepositoryPtr, bool>;
    QList<Entry> modules;

    PresetMultiPasteState copyWith(QList<Entry> modules) const { return PresetMultiPasteState{std::move(modules)}; }
    std::optional<bool> isSelected(const ModuleRepositoryPtr &module) const;
    QString toString() const;
    friend bool operator==(const PresetMultiPasteState &, const PresetMultiPasteState &) = default;
};

class PresetMultiPasteEvent {
public:
    virtual ~PresetMultiPasteEvent() = default;
};

class PresetMultiPasteSelectAll : public PresetMultiPasteEvent {
public:
    QString toString() const { return QStringLiteral("PresetMultiPasteSelectAll"); }
};

class PresetMultiPasteToggleModule : public PresetMultiPasteEvent {
public:
    explicit PresetMultiPasteToggleModule(ModuleRepositoryPtr module) : module(std::move(module)) {}
    ModuleRepositoryPtr module;
    QString toString() const;
};

class PresetMultiPasteExecute : public PresetMultiPasteEvent {
public:
    QString toString() const { return QStringLiteral("PresetMultiPasteExecute"); }
};

class PresetMultiPastModulesUpdate : public PresetMultiPasteEvent {
public:
    explicit PresetMultiPastModulesUpdate(QList<ModuleRepositoryPtr> modules) : modules(std::move(modules)) {}
    QList<ModuleRepositoryPtr> modules;
    QString toString() const { return QStringLiteral("PresetMultiPastModulesUpdate(%1 modules)").arg(modules.size()); }
};

// One per open paste dialog. Sequential; follows the module list until
// closed. Pasting sends each changed value to the device without publishing
// a control update, so ganged modules do not follow.
class PresetMultiPasteBloc : public morvi::Bloc<PresetMultiPasteEvent, PresetMultiPasteState> {
public:
    // How boards reach one module; without one, externalRiveDataApplied.
    using Apply = std::function<void(ModuleRepository &, const QList<RiveDatum> &)>;

    PresetMultiPasteBloc(const QList<ModuleRepositoryPtr> &modules, GUID guid,
                         morvi::Broadcast<QList<ModuleRepositoryPtr>> &moduleListStream, QList<RiveDatum> controlData,
                         DeviceUrl sourceDeviceUrl, Apply apply = {});
    ~PresetMultiPasteBloc() override;

    const DeviceUrl &sourceDeviceUrl() const { return m_sourceDeviceUrl; }
    // True when any listed module, marked or not, is the source module.
    bool listsSourceModule() const;
    void close() override;

private:
    static PresetMultiPasteState firstState(const QList<ModuleRepositoryPtr> &modules, const GUID &guid, const DeviceUrl &source);

    GUID m_guid;
    QList<RiveDatum> m_controlData;
    DeviceUrl m_sourceDeviceUrl;
    Apply m_apply;
    morvi::Subscription m_subscription;
};
