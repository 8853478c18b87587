/*
 * Keeps the list of module presets, the file name selected for each module GUID and the search
 * text, and saves presets in the background. The repository owns the list: its stream triggers a
 * Read event, which copies the repository's current presets into the state. A save selects its
 * preset at once and starts the write; if that fails, a SaveFailed event comes back to undo the
 * selection. State objects are never edited in place, since each handler emits a changed copy.
 */
#include "feature/preset/application/module_preset_list_bloc.h"

#include "async/detached.h"
#include "feature/preset/application/preset_file_repository.h"

// A field left unset in the changes keeps its value, while one set to an empty list, map or string
// replaces it, which is how a search is cleared.
ModulePresetListState ModulePresetListState::copyWith(const Changes &c) const
{
    ModulePresetListState s = *this;
    if (c.modulePresets)
        s.modulePresets = *c.modulePresets;
    if (c.selectedPresetFileNameByGuid)
        s.selectedPresetFileNameByGuid = *c.selectedPresetFileNameByGuid;
    if (c.searchQuery)
        s.searchQuery = *c.searchQuery;
    return s;
}

// Positions in this result are not positions in modulePresets. With presets "Lead" and "Bass" and
// the query "bass", the one match is at 0 here but at 1 in the full list, and the Select event and
// getSelectedPresetIndexForGuid use the full list.
QList<ModulePresetPtr> ModulePresetListState::filteredPresets() const
{
    if (searchQuery.isEmpty())
        return modulePresets;
    const QString query = searchQuery.toLower();
    QList<ModulePresetPtr> out;
    for (const auto &p : modulePresets)
        if (p->fileName.toLower().contains(query))
            out << p;
    return out;
}

std::optional<int> ModulePresetListState::getSelectedPresetIndexForGuid(const GUID &guid) const
{
    const auto it = selectedPresetFileNameByGuid.constFind(guid.string());
    if (it == selectedPresetFileNameByGuid.cend())
        return std::nullopt;
    // The GUID is compared as well as the name, because presets of different modules may share a
    // file name. A selected name that is not in the list yields no index.
    for (qsizetype i = 0; i < modulePresets.size(); ++i)
        if (modulePresets[i]->guid == guid && modulePresets[i]->fileName == *it)
            return static_cast<int>(i);
    return std::nullopt;
}

ModulePresetListState ModulePresetListState::withSelectedPresetForGuid(const std::optional<QString> &fileName, const GUID &guid) const
{
    // No file name removes the entry rather than storing an empty one, so a GUID without a
    // selection is absent from the map.
    auto map = selectedPresetFileNameByGuid;
    if (fileName)
        map.insert(guid.string(), *fileName);
    else
        map.remove(guid.string());
    return copyWith({.selectedPresetFileNameByGuid = map});
}

QString ModulePresetListState::toString() const
{
    QStringList selected;
    for (auto it = selectedPresetFileNameByGuid.cbegin(); it != selectedPresetFileNameByGuid.cend(); ++it)
        selected << it.key() + QStringLiteral(": ") + it.value();
    return QStringLiteral("ModulePresetListState(%1 presets, {%2}, \"%3\")")
        .arg(modulePresets.size())
        .arg(selected.join(QStringLiteral(", ")), searchQuery);
}

ModulePresetListBloc::ModulePresetListBloc(PresetFileRepository &repository)
    : Bloc(ModulePresetListState{}, morvi::EventPolicy::sequential), m_repository(repository)
{
    onSync<ModulePresetListRead>([this](const ModulePresetListRead &, EmitterT &emit) {
        const auto presets = m_repository.modulePresets();
        // Only selections whose preset is still listed under the same GUID and file name are kept,
        // so a deleted or renamed file loses its mark on the next read.
        QMap<QString, QString> kept;
        const auto &old = state().selectedPresetFileNameByGuid;
        for (auto it = old.cbegin(); it != old.cend(); ++it)
            for (const auto &p : presets)
                if (p->guid.string() == it.key() && p->fileName == it.value()) {
                    kept.insert(it.key(), it.value());
                    break;
                }
        emit(state().copyWith({.modulePresets = presets, .selectedPresetFileNameByGuid = kept}));
    });
    onSync<ModulePresetListSave>([this](const ModulePresetListSave &e, EmitterT &emit) {
        emit(state().withSelectedPresetForGuid(e.preset.fileName, e.preset.guid));
        // The task outlives this handler, so it takes the preset and completer by value. It holds
        // the alive flag weakly, to tell whether the bloc may still be used when the write ends.
        morvi::spawn(saveInBackground(&m_repository, e.preset, e.written, m_alive, this), "ModulePresetListBloc.save");
    });
    onSync<ModulePresetListSaveFailed>([this](const ModulePresetListSaveFailed &e, EmitterT &emit) {
        // Another preset may have been chosen while the write ran: if saving "A" fails after "B"
        // was selected, "B" stays. The selection from before the save is not restored.
        const auto it = state().selectedPresetFileNameByGuid.constFind(e.guid.string());
        if (it != state().selectedPresetFileNameByGuid.cend() && *it == e.fileName)
            emit(state().withSelectedPresetForGuid(std::nullopt, e.guid));
    });
    onSync<ModulePresetListSelect>([this](const ModulePresetListSelect &e, EmitterT &emit) {
        const auto &presets = state().modulePresets;
        // An index outside the full list, such as -1, clears the selection for the GUID.
        if (e.index >= 0 && e.index < presets.size())
            emit(state().withSelectedPresetForGuid(presets[e.index]->fileName, e.guid));
        else
            emit(state().withSelectedPresetForGuid(std::nullopt, e.guid));
    });
    onSync<ModulePresetListSearchChanged>(
        [this](const ModulePresetListSearchChanged &e, EmitterT &emit) { emit(state().copyWith({.searchQuery = e.text})); });
    // The list sent by the stream is ignored, as Read fetches it from the repository; the Read
    // added below fills the state the first time.
    m_listSubscription = m_repository.presetListStream().listen([this](const QList<ModulePresetPtr> &) { add(ModulePresetListRead()); });
    add(ModulePresetListRead());
}

ModulePresetListBloc::~ModulePresetListBloc()
{
    *m_alive = false;
}

void ModulePresetListBloc::close()
{
    // Cancelled first, so that a list change cannot add a Read to a closed bloc.
    m_listSubscription.cancel();
    Bloc::close();
}

QCoro::Task<> ModulePresetListBloc::read()
{
    return m_repository.readModulePresets();
}

// Returns before anything is written. The caller's completer finishes when the background write
// succeeds or fails.
morvi::Completer<void> ModulePresetListBloc::save(ModulePreset preset)
{
    morvi::Completer<void> written;
    add(ModulePresetListSave(std::move(preset), written));
    return written;
}

QCoro::Task<> ModulePresetListBloc::deletePreset(ModulePresetPtr preset)
{
    return m_repository.deleteModulePreset(std::move(preset));
}

// The list does not wait for the save it starts; a failure takes back the
// selection it set, so the list never marks a preset that was not written.
QCoro::Task<> ModulePresetListBloc::saveInBackground(PresetFileRepository *repository, ModulePreset preset, morvi::Completer<void> written,
                                                     std::weak_ptr<bool> alive, ModulePresetListBloc *bloc)
{
    // Copied now because the preset is moved into the save below, and a failure still needs both.
    const GUID guid = preset.guid;
    const QString name = preset.fileName;
    std::exception_ptr failure;
    try {
        co_await repository->saveModulePreset(std::move(preset));
    } catch (...) {
        failure = std::current_exception();  // logged by the repository
    }
    if (!failure) {
        written.complete();
        co_return;
    }
    // The bloc pointer is used only while the flag says it lives. The completer fails either way,
    // so the caller hears of the error even after the bloc is gone.
    if (auto a = alive.lock(); a && *a)
        bloc->add(ModulePresetListSaveFailed(guid, name));
    written.fail(failure);
}
