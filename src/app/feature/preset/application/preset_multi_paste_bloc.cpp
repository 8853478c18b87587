/*
 * Keeps a list of modules, each with a mark, and applies one set of boards to the marked ones. The
 * constructor builds the first list and registers one handler per event; the handlers change a
 * copy of the list and emit it, while the paste reads the state and emits nothing. A new module
 * list arrives as an event too, so it takes the same path as the other changes. Entries are
 * created without null modules, and the handlers rely on this when they dereference them.
 */
#include "feature/preset/application/preset_multi_paste_bloc.h"

#include "feature/module/application/module_repository_common_mixin.h"

std::optional<bool> PresetMultiPasteState::isSelected(const ModuleRepositoryPtr &module) const
{
    for (const auto &e : modules)
        if (e.first == module)
            return e.second;
    // No value means that the module is not listed; false means that it is listed but unmarked.
    return std::nullopt;
}

QString PresetMultiPasteState::toString() const
{
    QStringList parts;
    for (const auto &e : modules)
        parts << QStringLiteral("%1: %2").arg(e.first ? e.first->serialNumber() : QStringLiteral("null"), e.second ? "true" : "false");
    return QStringLiteral("PresetMultiPasteState({%1})").arg(parts.join(QStringLiteral(", ")));
}

QString PresetMultiPasteToggleModule::toString() const
{
    return QStringLiteral("PresetMultiPasteToggleModule(%1)").arg(module ? module->serialNumber() : QStringLiteral("null"));
}

// The base is initialised first, so firstState reads guid and sourceDeviceUrl before the members
// take them by move.
PresetMultiPasteBloc::PresetMultiPasteBloc(const QList<ModuleRepositoryPtr> &modules, GUID guid,
                                           morvi::Broadcast<QList<ModuleRepositoryPtr>> &moduleListStream, QList<RiveDatum> controlData,
                                           DeviceUrl sourceDeviceUrl, Apply apply)
    : Bloc(firstState(modules, guid, sourceDeviceUrl), morvi::EventPolicy::sequential), m_guid(std::move(guid)),
      m_controlData(std::move(controlData)), m_sourceDeviceUrl(std::move(sourceDeviceUrl)),
      m_apply(apply ? std::move(apply) : Apply([](ModuleRepository &m, const QList<RiveDatum> &b) {
          ModuleRepositoryExtension::externalRiveDataApplied(m, b);
      }))
{
    onSync<PresetMultiPasteSelectAll>([this](const PresetMultiPasteSelectAll &, EmitterT &emit) {
        // Marks true, false become true, true; a second run finds all marked and clears both.
        bool all = true;
        for (const auto &e : state().modules)
            if (e.first->modelGuid() == m_guid)
                all = all && e.second;
        auto next = state().modules;
        for (auto &e : next)
            if (e.first->modelGuid() == m_guid)
                e.second = !all;
        emit(state().copyWith(next));
    });
    onSync<PresetMultiPasteToggleModule>([this](const PresetMultiPasteToggleModule &e, EmitterT &emit) {
        if (!e.module)
            return;
        auto next = state().modules;
        for (auto &entry : next)
            if (entry.first == e.module) {
                entry.second = !entry.second;
                emit(state().copyWith(next));
                return;
            }
        // A module not listed yet is added marked, whatever its model; the model check on execute
        // still keeps another model out of the paste.
        next.append({e.module, true});
        emit(state().copyWith(next));
    });
    onSync<PresetMultiPasteExecute>([this](const PresetMultiPasteExecute &, EmitterT &) {
        for (const auto &e : state().modules)
            if (e.second && e.first->modelGuid() == m_guid)
                m_apply(*e.first, m_controlData);
    });
    onSync<PresetMultiPastModulesUpdate>([this](const PresetMultiPastModulesUpdate &e, EmitterT &emit) {
        // Modules still present keep their mark, new ones start unmarked, and those gone from the
        // list are dropped.
        QList<PresetMultiPasteState::Entry> next;
        for (const auto &m : e.modules)
            if (m && m->modelGuid() == m_guid)
                next.append({m, state().isSelected(m).value_or(false)});
        emit(state().copyWith(next));
    });
    // Subscribed last, with the handlers in place. The callback holds this, so both close and the
    // destructor cancel it.
    m_subscription = moduleListStream.listen([this](const QList<ModuleRepositoryPtr> &list) { add(PresetMultiPastModulesUpdate(list)); });
}

PresetMultiPasteBloc::~PresetMultiPasteBloc()
{
    m_subscription.cancel();
}

void PresetMultiPasteBloc::close()
{
    m_subscription.cancel();
    Bloc::close();
}

PresetMultiPasteState PresetMultiPasteBloc::firstState(const QList<ModuleRepositoryPtr> &modules, const GUID &guid, const DeviceUrl &source)
{
    PresetMultiPasteState s;
    for (const auto &m : modules)
        if (m && m->modelGuid() == guid)
            s.modules.append({m, m->deviceUrl() == source});
    return s;
}

bool PresetMultiPasteBloc::listsSourceModule() const
{
    for (const auto &e : state().modules)
        if (e.first->deviceUrl() == m_sourceDeviceUrl)
            return true;
    return false;
}
