/*
 * Defines the state, events and bloc for comparing a module's values with a preset baseline.
 * Events pass through the bloc's handlers, the state keeps both sets of values, and the helper
 * reads and writes the controls on the repository it shares with the bloc.
 */
#pragma once

#include "async/broadcast.h"
#include "feature/module/application/module_compare_control_values_helper.h"
#include "feature/preset/domain/module_preset.h"
#include "state/bloc.h"

#include <optional>

// disabled ignores a toggle; enabled answers one by applying the baseline if the values differ;
// active means the baseline was applied, and a toggle restores the previous values.
enum class ModuleCompareStatus { disabled, enabled, active };

QString toString(ModuleCompareStatus status);

class ModuleCompareState {
public:
    ModuleCompareStatus status = ModuleCompareStatus::disabled;
    ControlValuesMap baselineControlValues;
    // What the module held just before the baseline was applied, kept for toggling back.
    ControlValuesMap previousControlValues;
    // True while a toggle writes values; manual changes are ignored meanwhile.
    bool isProcessingToggle = false;

    struct Changes {
        std::optional<ModuleCompareStatus> status = std::nullopt;
        std::optional<ControlValuesMap> baselineControlValues = std::nullopt;
        std::optional<ControlValuesMap> previousControlValues = std::nullopt;
        std::optional<bool> isProcessingToggle = std::nullopt;
    };
    ModuleCompareState copyWith(const Changes &c) const;

    QString toString() const;
    friend bool operator==(const ModuleCompareState &, const ModuleCompareState &) = default;
};

class ModuleCompareEvent {
public:
    virtual ~ModuleCompareEvent() = default;
};

class ModuleCompareToggled : public ModuleCompareEvent {
public:
    QString toString() const { return QStringLiteral("ModuleCompareToggled"); }
};

// A preset was saved or loaded for the module: its values are the new baseline.
class ModuleComparePresetBaselineUpdated : public ModuleCompareEvent {
public:
    explicit ModuleComparePresetBaselineUpdated(ModulePreset preset) : preset(std::move(preset)) {}
    ModulePreset preset;
    QString toString() const { return QStringLiteral("ModuleComparePresetBaselineUpdated(%1)").arg(preset.fileName); }
};

// Added by the bloc itself for a control update that arrives outside a toggle.
class ModuleCompareManualControlValueChanged : public ModuleCompareEvent {
public:
    QString toString() const { return QStringLiteral("ModuleCompareManualControlValueChanged"); }
};

// A/B compare of a module's values against its last saved or loaded preset.
// Sequential; the baseline itself lives in the module repository.
class ModuleCompareBloc : public morvi::Bloc<ModuleCompareEvent, ModuleCompareState> {
public:
    explicit ModuleCompareBloc(ModuleRepositoryPtr repository);
    ~ModuleCompareBloc() override;

    const ModuleRepositoryPtr &repository() const { return m_repository; }
    // Stops listening for control updates before closing.
    void close() override;

private:
    static ModuleCompareState firstState(const ModuleRepositoryPtr &repository);
    void toggle(EmitterT &emit);

    // Must stay declared before m_helper, which is constructed from it.
    ModuleRepositoryPtr m_repository;
    ModuleCompareControlValuesHelper m_helper;
    morvi::Subscription _manualControlUpdateSubscription;
};
