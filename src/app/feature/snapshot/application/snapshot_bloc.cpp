/*
 * Keeps the list of saved and loaded snapshots and works out how each one fits the hosts now
 * present. Two lists move together in the state, tied by id: the snapshots as read, and their
 * versions after conflict checking. Events go through a single handler queue; a handler reads the
 * state, changes copies of the lists and emits a new state. A change of modules queues a recheck
 * of the snapshots as read. A selected snapshot that passes its check is handed to the device
 * manager's notifier.
 */
#include "feature/snapshot/application/snapshot_bloc.h"

#include "core/log/log.h"
#include "core/services/file_manager/file_manager_service.h"
#include "feature/device_manager/device_manager.h"
#include "feature/snapshot/application/snapshot_bloc_helper.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <cmath>

namespace {

QString errorText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// A value nobody can write back as JSON: refused with the member's place.
void requireFinite(const Snapshot &s)
{
    // JSON has no NaN or infinity. The message leads to the value:
    // hosts[0].presetModules[2].presetRives[5].value is the sixth entry of the third module of the
    // first host.
    auto check = [](const PresetModule &m, const QString &where) {
        for (qsizetype k = 0; k < m.presetRives.size(); ++k)
            if (!std::isfinite(m.presetRives[k].value))
                throw JsonFormatError((where + QStringLiteral(".presetRives[%1].value is not a finite number").arg(k)).toStdString());
    };
    for (qsizetype h = 0; h < s.hosts.size(); ++h) {
        const SnapshotHost &host = s.hosts[h];
        for (qsizetype j = 0; j < host.presetModules.size(); ++j)
            check(host.presetModules[j], QStringLiteral("hosts[%1].presetModules[%2]").arg(h).arg(j));
        // Path cells hold module records of their own, so they are checked too; empty cells are
        // passed over.
        for (qsizetype p = 0; p < host.paths.size(); ++p)
            for (qsizetype r = 0; r < host.paths[p].presetModules.size(); ++r)
                if (const auto &cell = host.paths[p].presetModules[r])
                    check(*cell, QStringLiteral("hosts[%1].paths[%2].presetModules[%3]").arg(h).arg(p).arg(r));
    }
}

bool hasId(const QList<Snapshot> &list, const QString &id)
{
    return std::any_of(list.begin(), list.end(), [&](const Snapshot &s) { return s.id == id; });
}

// The first conflict that filters, else the first one.
SnapshotConflictPtr reportedConflict(const Snapshot &s)
{
    for (const auto &c : s.conflicts)
        if (c->level() == SnapshotConflictLevel::high)
            return c;
    return s.conflicts.isEmpty() ? SnapshotConflict::unresolved() : s.conflicts.first();
}

}  // namespace

QString snapshotStateName(SnapshotStateKind kind)
{
    switch (kind) {
    case SnapshotStateKind::initial: return QStringLiteral("SnapshotInitial");
    case SnapshotStateKind::loading: return QStringLiteral("SnapshotLoading");
    case SnapshotStateKind::selectionSuccess: return QStringLiteral("SnapshotSelectionSuccess");
    case SnapshotStateKind::filesLoadSuccess: return QStringLiteral("SnapshotFilesLoadSuccess");
    case SnapshotStateKind::savingSuccess: return QStringLiteral("SnapshotSavingSuccess");
    case SnapshotStateKind::deletionSuccess: return QStringLiteral("SnapshotDeletionSuccess");
    case SnapshotStateKind::resolvedSuccess: return QStringLiteral("SnapshotResolvedSuccess");
    }
    // Reached only by a value that is none of the enumerators. Without a default label, compilers
    // can warn when a new kind is not named above.
    return {};
}

SnapshotBloc::SnapshotBloc(DeviceManager &deviceManager)
    : Bloc(SnapshotState(), morvi::EventPolicy::sequential), m_deviceManager(deviceManager)
{
    // One registration for every event: one queue, arrival order.
    on<SnapshotEvent>([this](const SnapshotEvent &event, EmitterT &emit) { return handle(event, emit); }, morvi::EventPolicy::sequential);
    // Compared with every module list: a saved snapshot (never resolved)
    // is not rechecked for the modules that were there all along.
    rememberModules();
    m_modulesSubscription = m_deviceManager.moduleRepositoriesStream().listen(
        [this](const QList<ModuleRepositoryPtr> &m) { onModules(m); });
    notifyCreate();
}

SnapshotBloc::~SnapshotBloc()
{
    close();
}

void SnapshotBloc::close()
{
    // Cancelled first, so no module list can add an event to a bloc that is closing.
    m_modulesSubscription.cancel();
    Bloc::close();
}

void SnapshotBloc::onModules(const QList<ModuleRepositoryPtr> &modules)
{
    if (state().data.originalStateSnapshots.isEmpty())
        return;
    const QStringList serials = ModuleRepositoryListExtension::originalSlotSerialNumbers(modules);
    // Compared as sets: [A, B] and [B, A] count as equal, so a list that differs only in order
    // queues nothing.
    if (QSet<QString>(serials.begin(), serials.end()) == QSet<QString>(m_rememberedSerials.begin(), m_rememberedSerials.end()))
        return;
    // Renewed here too, so one change queues one recheck.
    m_rememberedSerials = serials;
    // Each increment matches one queued event; the handler counts down and uses what is left to
    // see whether a newer one is waiting.
    ++m_pendingRechecks;
    add(SnapshotConflictsRechecked());
}

void SnapshotBloc::rememberModules()
{
    m_rememberedSerials = ModuleRepositoryListExtension::originalSlotSerialNumbers(m_deviceManager.moduleRepositories());
}

void SnapshotBloc::prompt(const QString &message, bool success)
{
    m_deviceManager.promptRepository().addPrompt(Prompt{message, success ? PromptType::success : PromptType::error});
}

QString SnapshotBloc::suggestedName(const QDateTime &time)
{
    QString text = time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // Colons cannot stand in Windows file names, and a dot could be taken for the start of an
    // extension. 07:08:09.012 becomes 07-08-09-012.
    text.replace(QLatin1Char(':'), QLatin1Char('-')).replace(QLatin1Char('.'), QLatin1Char('-'));
    return QStringLiteral("snapshot_") + text;
}

QString SnapshotBloc::fileNameId(const QString &fileName)
{
    QString name = QFileInfo(fileName).fileName();
    // The longer suffix must go first: removing .json from kit.host.json would leave kit.host.
    // Each removal takes out every occurrence, not just the one at the end.
    name.remove(QStringLiteral(".host.json"));
    name.remove(QStringLiteral(".json"));
    name.replace(QStringLiteral("%20"), QStringLiteral(" "));
    return name;
}

Snapshot SnapshotBloc::readSnapshotFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("cannot read " + path + ": " + file.errorString()).toStdString());
    const QByteArray bytes = file.readAll();
    // Stateless makes a sequence cut off at the end of the file an error, not a rest kept for a
    // next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    // Decoding happens when the decoder's result is turned into a QString, so the text has to be
    // built here before hasError() means anything.
    const QString text = decoder(bytes);
    if (decoder.hasError())
        throw std::runtime_error(("not UTF-8 text: " + path).toStdString());
    const Json document = JsonUtil::parse(text);
    if (!document.is_object())
        throw JsonFormatError("a snapshot file holds one JSON object");
    Snapshot snapshot = Snapshot::fromJson(document);
    requireFinite(snapshot);
    return snapshot;
}

// The queue is sequential, so while a save or a file choice is awaited, later events wait their
// turn.
QCoro::Task<> SnapshotBloc::handle(const SnapshotEvent &event, EmitterT &emit)
{
    if (auto *e = dynamic_cast<const SnapshotSaved *>(&event))
        co_await _snapshotSaved(*e, emit);
    else if (dynamic_cast<const SnapshotFileLoaded *>(&event))
        co_await _snapshotLoaded(emit);
    else if (auto *e = dynamic_cast<const SnapshotSelected *>(&event))
        co_await _snapshotItemSelected(*e, emit);
    else if (auto *e = dynamic_cast<const SnapshotRemoved *>(&event))
        _snapshotItemRemoved(*e, emit);
    else if (dynamic_cast<const SnapshotConflictsRechecked *>(&event))
        _snapshotConflictsRechecked(emit);
}

Snapshot SnapshotBloc::presentSnapshot() const
{
    Snapshot present;
    present.hosts = HostRepositoryExtension::snapshotHosts(m_deviceManager.hosts());
    return present;
}

Snapshot SnapshotBloc::_checkSnapshotCreatorForConflicts(const Snapshot &snapshot)
{
    // Remembered before the check, so the next module list is compared with the modules this
    // result was based on.
    rememberModules();
    try {
        return SnapshotBlocHelper().resolveSnapshotConflicts(snapshot, presentSnapshot());
    } catch (const std::exception &e) {
        Log::e(QStringLiteral("PresetBloc._snapshotItemSelected Error: ") + errorText(e));
        // A failed check still returns a snapshot, marked filtered, so selecting it is refused and
        // the two lists keep the same entries.
        return snapshot.copyWith({.conflicts = QList<SnapshotConflictPtr>{SnapshotConflict::unresolved()}, .filtered = true});
    }
}

QCoro::Task<> SnapshotBloc::_snapshotSaved(const SnapshotSaved &event, EmitterT &emit)
{
    QList<SnapshotHost> hosts;
    for (const auto &host : m_deviceManager.hosts()) {
        const auto paths = host->hostCreatorData().paths;
        // A host whose paths hold no module is left out of the file. A path's list can contain
        // null pointers, so a list with entries is not enough; one of them must be a real module.
        const bool holdsModule = std::any_of(paths.begin(), paths.end(), [](const Path &p) {
            return std::any_of(p.moduleRepositories.begin(), p.moduleRepositories.end(), [](const auto &m) { return m != nullptr; });
        });
        if (holdsModule)
            hosts.append(host->snapshotHost());
    }
    Snapshot snapshot;
    snapshot.hosts = hosts;
    snapshot.gangDatas = event.gangDatas;
    const QString failed = QStringLiteral("File export failed. Please try again.");
    try {
        const QString suggested = suggestedName(QDateTime::currentDateTime());
        const Json map = snapshot.toJson();
        const std::optional<QString> path = co_await FileManagerService::saveAsFile(map, suggested);
        if (!path || path->isEmpty()) {
            prompt(failed, false);
            co_return;
        }
        const SnapshotData now = state().data;
        const QString name = fileNameId(*path);
        // With kit and kit (1) taken, the loop tries kit, then kit (1), and settles on kit (2).
        // Ids must be unique, since the two lists are matched by id.
        QString id = name;
        for (int n = 1; hasId(now.originalStateSnapshots, id); ++n)
            id = name + QStringLiteral(" (%1)").arg(n);
        prompt(QStringLiteral("File ") + name + QStringLiteral(" exported successfully!"), true);
        const Snapshot saved = snapshot.copyWith({.id = id});
        QList<Snapshot> resolved = SnapshotListExtension::copyWith(now.resolvedSnapshots);
        QList<Snapshot> sources = SnapshotListExtension::copyWith(now.originalStateSnapshots);
        resolved.append(saved);
        sources.append(saved);
        emit(SnapshotState(SnapshotStateKind::savingSuccess,
                           now.copyWith({.resolvedSnapshots = resolved, .originalStateSnapshots = sources})));
    } catch (const std::exception &e) {
        Log::e(QStringLiteral("PresetBloc._snapshotSaved Error: ") + errorText(e));
        prompt(failed, false);
    }
}

QCoro::Task<> SnapshotBloc::_snapshotLoaded(EmitterT &emit)
{
    std::optional<QStringList> files;
    try {
        files = co_await FileManagerService::pickMultipleJsonFiles();
    } catch (const std::exception &e) {
        Log::e(QStringLiteral("PresetBloc._snapshotLoaded Error: ") + errorText(e));
        prompt(QStringLiteral("Failed to open File Manager. Please try again."), false);
        co_return;
    }
    if (!files)
        co_return;
    const SnapshotData now = state().data;
    QList<Snapshot> sources = SnapshotListExtension::copyWith(now.originalStateSnapshots);
    QList<Snapshot> resolved = SnapshotListExtension::copyWith(now.resolvedSnapshots);
    for (const QString &file : *files) {
        // The try stands inside the loop, so one bad file costs only itself.
        try {
            const Snapshot read = readSnapshotFile(file);
            const QString id = fileNameId(file);
            // `sources` already holds the files accepted in this round, so two files named
            // kit.json from different folders clash as well, and the second is refused.
            if (hasId(sources, id)) {
                prompt(QStringLiteral("Snapshot \"") + id + QStringLiteral("\" already exists. ") + QStringLiteral("Rename and try again."),
                       false);
                continue;
            }
            const Snapshot named = read.copyWith({.id = id});
            // Kept as read, before checking can empty any path; later checks start from this
            // version.
            sources.append(named);
            resolved.append(_checkSnapshotCreatorForConflicts(named));
        } catch (const std::exception &e) {
            Log::e(QStringLiteral("PresetBloc._snapshotLoaded Error: ") + errorText(e));
            prompt(QStringLiteral("Invalid file. Please select a valid file."), false);
        }
    }
    // Unequal lists mean at least one file was accepted. The success prompt then appears even if
    // others were refused.
    if (sources == now.originalStateSnapshots)
        co_return;
    prompt(QStringLiteral("Snapshots loaded successfully!"), true);
    emit(SnapshotState(SnapshotStateKind::filesLoadSuccess,
                       state().data.copyWith({.resolvedSnapshots = resolved, .originalStateSnapshots = sources})));
}

QCoro::Task<> SnapshotBloc::_snapshotItemSelected(const SnapshotSelected &event, EmitterT &emit)
{
    const SnapshotData now = state().data;
    const int i = event.index;
    emit(SnapshotState(SnapshotStateKind::loading, now));
    // This test runs before the range check, so choosing the selected item again deselects it, and
    // -1 with nothing selected also ends here.
    if (i == now.selectedSnapshotIndex) {
        emit(SnapshotState(SnapshotStateKind::selectionSuccess, now.copyWith({.selectedSnapshotIndex = -1})));
        co_return;
    }
    if (i < 0 || i >= now.resolvedSnapshots.size()) {
        Log::e(QStringLiteral("PresetBloc._snapshotItemSelected Error: no snapshot at %1").arg(i));
        emit(SnapshotState(SnapshotStateKind::selectionSuccess, now));
        co_return;
    }
    rememberModules();
    QList<Snapshot> resolved = SnapshotListExtension::copyWith(now.resolvedSnapshots);
    const QList<Snapshot> sources = SnapshotListExtension::copyWith(now.originalStateSnapshots);
    const Snapshot present = presentSnapshot();
    const Snapshot s = resolved[i];
    // No state is emitted here: the removal queued by this call runs after this handler, and its
    // deletionSuccess follows the loading state.
    auto refuse = [&](const Snapshot &filtered) {
        prompt(reportedConflict(filtered)->message(), false);
        add(SnapshotRemoved(i));
    };
    if (s.filtered) {
        refuse(s);
        co_return;
    }
    // Resolving starts from the version as read, because a resolved one may already have lost path
    // modules that the present hosts could take. If no source has the id, the resolved version
    // serves instead.
    const auto source = std::find_if(sources.begin(), sources.end(), [&](const Snapshot &o) { return o.id == s.id; });
    const Snapshot o = source != sources.end() ? *source : s;
    Snapshot r;
    try {
        r = SnapshotBlocHelper().resolveSnapshotConflicts(o, present);
    } catch (const std::exception &e) {
        Log::e(QStringLiteral("PresetBloc._snapshotItemSelected Error: ") + errorText(e));
        r = o.copyWith({.conflicts = QList<SnapshotConflictPtr>{SnapshotConflict::unresolved()}, .filtered = true});
    }
    // Found filtered only now (the system changed without a module-list
    // event, or the snapshot was just saved): not applied either.
    if (r.filtered) {
        refuse(r);
        co_return;
    }
    resolved[i] = r;
    m_deviceManager.snapshotNotifier().addSnapshot(r);
    emit(SnapshotState(SnapshotStateKind::selectionSuccess, now.copyWith({.resolvedSnapshots = resolved, .selectedSnapshotIndex = i})));
}

void SnapshotBloc::_snapshotItemRemoved(const SnapshotRemoved &event, EmitterT &emit)
{
    const SnapshotData now = state().data;
    const int i = event.index;
    if (i < 0 || i >= now.resolvedSnapshots.size())
        return;
    QList<Snapshot> resolved = SnapshotListExtension::copyWith(now.resolvedSnapshots);
    QList<Snapshot> sources = SnapshotListExtension::copyWith(now.originalStateSnapshots);
    // The source is found by the id of the removed entry, so the two lists need not share an
    // order.
    const QString id = resolved.takeAt(i).id;
    sources.removeIf([&](const Snapshot &s) { return s.id == id; });
    // With 3 selected, removing 1 moves the selection to 2, removing 3 clears it to -1, and
    // removing 4 leaves it alone.
    int selected = now.selectedSnapshotIndex;
    if (selected == i)
        selected = -1;
    else if (selected > i)
        --selected;
    emit(
        SnapshotState(SnapshotStateKind::deletionSuccess,
                      now.copyWith({.resolvedSnapshots = resolved, .originalStateSnapshots = sources, .selectedSnapshotIndex = selected})));
}

void SnapshotBloc::_snapshotConflictsRechecked(EmitterT &emit)
{
    // With three rechecks queued the count goes 3, 2, 1, 0, and only the third event does the
    // work. The guard keeps the count from going below zero for an event that was added without
    // being counted.
    if (m_pendingRechecks > 0)
        --m_pendingRechecks;
    // A newer recheck waits behind this one: it alone runs.
    if (m_pendingRechecks > 0)
        return;
    const SnapshotData now = state().data;
    QList<Snapshot> resolved = SnapshotListExtension::copyWith(now.resolvedSnapshots);
    for (const Snapshot &o : now.originalStateSnapshots) {
        const Snapshot r = _checkSnapshotCreatorForConflicts(o);
        // Results are replaced in place, so selectedSnapshotIndex keeps pointing at the same
        // snapshot. One that is now filtered stays in the list until it is selected, and the
        // notifier is not told of the new results.
        auto it = std::find_if(resolved.begin(), resolved.end(), [&](const Snapshot &s) { return s.id == o.id; });
        if (it != resolved.end())
            *it = r;
        else
            resolved.append(r);
    }
    emit(SnapshotState(SnapshotStateKind::resolvedSuccess, now.copyWith({.resolvedSnapshots = resolved})));
}
