/*
 * Switches a module between its current values and those of a baseline preset. The first state is
 * worked out from the baseline kept in the repository; after that a new preset replaces the
 * baseline, a manual control change sets the status again, and toggle moves between enabled and
 * active. Going active saves the current values in previousControlValues and writes the baseline;
 * going back writes the saved ones. isProcessingToggle is raised around those writes so that
 * control updates arriving meanwhile do not count as manual changes.
 */
#include "feature/module/application/module_compare_bloc.h"

QString toString(ModuleCompareStatus status)
{
    switch (status) {
    case ModuleCompareStatus::disabled: return QStringLiteral("ModuleCompareStatus.disabled");
    case ModuleCompareStatus::enabled: return QStringLiteral("ModuleCompareStatus.enabled");
    case ModuleCompareStatus::active: return QStringLiteral("ModuleCompareStatus.active");
    }
    return {};
}

ModuleCompareState ModuleCompareState::copyWith(const Changes &c) const
{
    ModuleCompareState s = *this;
    if (c.status)
        s.status = *c.status;
    if (c.baselineControlValues)
        s.baselineControlValues = *c.baselineControlValues;
    if (c.previousControlValues)
        s.previousControlValues = *c.previousControlValues;
    if (c.isProcessingToggle)
        s.isProcessingToggle = *c.isProcessingToggle;
    return s;
}

QString ModuleCompareState::toString() const
{
    return QStringLiteral("ModuleCompareState(status: %1, baseline: %2 values, previous: %3 values, isProcessingToggle: %4)")
        .arg(::toString(status))
        .arg(baselineControlValues.size())
        .arg(previousControlValues.size())
        .arg(isProcessingToggle ? QStringLiteral("true") : QStringLiteral("false"));
}

// Static and with a helper of its own, because it runs in the base initializer, before m_helper
// exists. The repository must not be null.
ModuleCompareState ModuleCompareBloc::firstState(const ModuleRepositoryPtr &repository)
{
    ModuleCompareControlValuesHelper helper(repository);
    ModuleCompareState s;
    s.baselineControlValues = ModuleCompareControlValuesHelper::createControlValuesMapFromPresetData(
        helper.filterPresetControlData(repository->compareBaselineControlValues()));
    // Without a baseline there is nothing to compare, and with a match a toggle would change
    // nothing, so both start disabled.
    s.status = s.baselineControlValues.isEmpty() || helper.matchesControlValues(s.baselineControlValues) ? ModuleCompareStatus::disabled
                                                                                                         : ModuleCompareStatus::enabled;
    return s;
}

ModuleCompareBloc::ModuleCompareBloc(ModuleRepositoryPtr repository)
    : Bloc(firstState(repository), morvi::EventPolicy::sequential), m_repository(std::move(repository)), m_helper(m_repository)
{
    onSync<ModuleCompareToggled>([this](const ModuleCompareToggled &, EmitterT &emit) { toggle(emit); });
    onSync<ModuleComparePresetBaselineUpdated>([this](const ModuleComparePresetBaselineUpdated &e, EmitterT &emit) {
        const QList<RiveDatum> filtered = m_helper.filterPresetControlData(e.preset.controlData);
        const ControlValuesMap baseline = ModuleCompareControlValuesHelper::createControlValuesMapFromPresetData(filtered);
        // Stored in the repository as well, so that firstState of a later bloc for this module can
        // start from the same baseline.
        m_repository->setCompareBaselineControlValues(filtered);
        emit(ModuleCompareState{ModuleCompareStatus::disabled, baseline, {}, false});
    });
    onSync<ModuleCompareManualControlValueChanged>([this](const ModuleCompareManualControlValueChanged &, EmitterT &emit) {
        if (state().isProcessingToggle)
            return;
        // Leaving active this way keeps previousControlValues, but the next toggle from enabled
        // either captures them afresh or clears them.
        emit(state().copyWith(
            {.status = state().baselineControlValues.isEmpty() ? ModuleCompareStatus::disabled : ModuleCompareStatus::enabled}));
    });
    _manualControlUpdateSubscription = m_repository->controlUpdateStream().listen([this](const ControlUpdate &) {
        // Checked on arrival too, because a queued event could be handled after the toggle has
        // lowered the flag.
        if (!state().isProcessingToggle)
            add(ModuleCompareManualControlValueChanged());
    });
}

ModuleCompareBloc::~ModuleCompareBloc()
{
    ModuleCompareBloc::close();
}

void ModuleCompareBloc::toggle(EmitterT &emit)
{
    const ModuleCompareState s = state();
    switch (s.status) {
    case ModuleCompareStatus::disabled: return;
    case ModuleCompareStatus::enabled: {
        if (s.baselineControlValues.isEmpty()) {
            emit(ModuleCompareState{ModuleCompareStatus::disabled, {}, {}, false});
            return;
        }
        // Controls turned back by hand to the baseline values leave nothing to switch to.
        if (m_helper.matchesControlValues(s.baselineControlValues)) {
            emit(s.copyWith({.status = ModuleCompareStatus::disabled, .previousControlValues = ControlValuesMap{}}));
            return;
        }
        ControlValuesMap current;
        m_helper.captureControlValues(current);
        // The old values must be captured before the baseline is written over them, and the flag
        // must be up before the first write.
        emit(s.copyWith({.previousControlValues = current, .isProcessingToggle = true}));
        m_helper.applyControlValues(s.baselineControlValues);
        emit(state().copyWith({.status = ModuleCompareStatus::active, .isProcessingToggle = false}));
        return;
    }
    case ModuleCompareStatus::active: {
        emit(s.copyWith({.isProcessingToggle = true}));
        m_helper.applyControlValues(s.previousControlValues);
        emit(state().copyWith({.status = s.baselineControlValues.isEmpty() ? ModuleCompareStatus::disabled : ModuleCompareStatus::enabled,
                               .previousControlValues = ControlValuesMap{},
                               .isProcessingToggle = false}));
        return;
    }
    }
}

void ModuleCompareBloc::close()
{
    _manualControlUpdateSubscription.cancel();
    Bloc::close();
}
