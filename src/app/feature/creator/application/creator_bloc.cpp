/*
 * Keeps the creator's columns in step with the editor data of the device hosts, and turns each
 * user edit into a local change or a call on a host. Events wait in one sequential queue and go
 * through handle() to their handler. A handler that calls a host mostly does not wait for the
 * answer: the host's stream reports the change, _requestMerge() queues a merge, and that merge
 * writes the result into the state. New states go out through emitState(), which also tells the
 * device manager when the columns look different. Order in the queue matters throughout, for
 * instance between a clear, a snapshot load and the merges around them.
 */
#include "feature/creator/application/creator_bloc.h"

#include "async/dispatcher.h"
#include "core/log/log.h"
#include "feature/creator/application/creator_lookups.h"
#include "feature/creator/application/creator_routing_access.h"
#include "feature/creator/application/host_creator_data_synchronizer.h"
#include "feature/creator/application/module_drag_handler.h"
#include "feature/creator/application/path_removal_helper.h"
#include "feature/creator/application/stereo_state_transition_handler.h"
#include "feature/creator/domain/creator_helper.h"
#include "feature/device_manager/device_manager.h"
#include "feature/host/application/helper/host_creator/host_creator_helper.h"

#include <algorithm>

using namespace CreatorLookups;

namespace {
// Runs while the base class is being constructed, before the bloc has members of its own, so it
// works from its argument alone. The columns of hosts already present show at once, ahead of the
// first merge.
CreatorState initialState(DeviceManager &dm)
{
    CreatorData data;
    data.hosts = dm.hosts();
    data.paths = HostRepositoryExtension::paths(dm.hosts());
    return CreatorState(CreatorStateKind::initial, data);
}

// What a dashboard column is made of: the path's place, label and modules.
bool showsTheSame(const QList<Path> &a, const QList<Path> &b)
{
    // The loop reads both lists with one index, so unequal lengths have to end the comparison
    // first.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].hostPathIndex != b[i].hostPathIndex || a[i].pathIndex != b[i].pathIndex || a[i].label != b[i].label ||
            a[i].moduleRepositories != b[i].moduleRepositories)
            return false;
    return true;
}

// For n = 3 the result is 0, 1, 2. For n = 0 it is empty, and a merge requested with it names no
// host.
QList<int> allIndexes(int n)
{
    QList<int> out;
    for (int i = 0; i < n; ++i)
        out << i;
    return out;
}
}  // namespace

CreatorBloc::CreatorBloc(DeviceManager &deviceManager, SnapshotCreatorLoaderFactory snapshotLoaderFactory)
    : Bloc(initialState(deviceManager), morvi::EventPolicy::sequential), m_deviceManager(deviceManager),
      m_snapshotLoaderFactory(std::move(snapshotLoaderFactory))
{
    // 1. The creator's own path editing, without a device.
    m_hostCreatorHelper = std::make_unique<HostCreatorHelper>(std::make_shared<CreatorRoutingAccess>());
    // 3. One registration for every event: the kit keeps one queue per
    //    registration, so per-type registrations would overlap.
    on<CreatorEvent>([this](const CreatorEvent &event, EmitterT &emit) { return handle(event, emit); }, morvi::EventPolicy::sequential);
    // 4.
    m_hostRepositoriesStreamSubscription = m_deviceManager.hostRepositoriesStream().listen(
        [this](const QList<HostRepositoryPtr> &) { add(CreatorHostRepositoriesUpdated()); });
    // 5. Queues the first merge.
    const QList<HostRepositoryPtr> hosts = m_deviceManager.hosts();
    // The hosts present at the start count as followed. Without this the first change of the host
    // list would take them all for newly joined ones.
    m_followedHosts.assign(hosts.cbegin(), hosts.cend());
    _updateHostSubscription(hosts);
    // Requested after the subscriptions are in place, so a host change from here on is heard and
    // either folds into this merge or queues one behind it.
    _requestMerge(allIndexes(static_cast<int>(hosts.size())), false, HostCreatorDataInvoker::others);
    // 6.
    m_snapshotStreamSubscription = m_deviceManager.snapshotNotifier().snapshotStream().listen([this](const Snapshot &snapshot) {
        // The three events rely on the sequential queue: the loading flag is up before the clear
        // starts, and the clear has finished before the load fills the columns. In another order
        // the clear would wipe what the snapshot brought.
        add(CreatorSnapshotLoadStarted());
        add(CreatorCleared(CreatorClearType::systemLabel));
        add(CreatorSnapshotLoaded(snapshot));
    });
    // The starting columns are the baseline for the comparison in emitState(), so the device
    // manager hears of columns once they differ from these.
    m_dashboardPaths = state().data.paths;
    notifyCreate();
}

CreatorBloc::~CreatorBloc()
{
    // The listeners capture this and have to end before the members go. Inside a destructor the
    // call runs this class's close(), even if a subclass overrides it.
    close();
}

void CreatorBloc::close()
{
    // The sources are cut first so that nothing new gets queued while the rest is taken down; the
    // base class closes last.
    m_hostRepositoriesStreamSubscription.cancel();
    m_snapshotStreamSubscription.cancel();
    _listnerCloser();
    // A closed creator follows no module either.
    m_moduleIsStereoSubscriptions.clear();
    // Both the map keys and m_openMerge are plain addresses of queued events, so they are dropped
    // together, before the base class closes the queue.
    m_queuedMerges.clear();
    m_openMerge = nullptr;
    // Events handed to addLater() but not yet delivered find their token dead and are dropped.
    m_lifetime.close();
    Bloc::close();
}

// Picks the handler by the event's dynamic type, first match first; a type without a branch ends
// with no effect. The handler is awaited, so the next event starts after it has finished, whereas
// calls given to spawnHostCall() run on beyond it.
QCoro::Task<> CreatorBloc::handle(const CreatorEvent &event, EmitterT &emit)
{
    if (dynamic_cast<const CreatorSnapshotLoadStarted *>(&event))
        co_await _snapshotLoadStarted(emit);
    else if (auto *e = dynamic_cast<const CreatorCleared *>(&event)) {
        // A copy: the completer shares its state and completing changes it.
        std::optional<morvi::Completer<void>> handled = e->handled;
        // Whoever waits for the clear must be released on failure too, or it would wait forever.
        // The completer is therefore completed on both ways out, and the exception still travels
        // on.
        try {
            co_await _pathsRemoved(*e, emit);
        } catch (...) {
            if (handled)
                handled->complete();
            throw;
        }
        if (handled)
            handled->complete();
    } else if (dynamic_cast<const CreatorEmptyPathAdded *>(&event))
        co_await _emptyPathAdded(emit);
    else if (auto *e = dynamic_cast<const CreatorPathDetailsProccessed *>(&event))
        co_await _pathDetailsProccessed(*e);
    else if (auto *e = dynamic_cast<const CreatorHostCreatorDataUpdated *>(&event))
        co_await _hostCreatorDataUpdated(*e, emit);
    else if (auto *e = dynamic_cast<const CreatorSnapshotLoaded *>(&event))
        co_await _snapshotLoaded(*e, emit);
    else if (auto *e = dynamic_cast<const CreatorModuleRemoved *>(&event))
        co_await _creatorModuleRemoved(*e, emit);
    else if (auto *e = dynamic_cast<const CreatorModuleSideChainUpdated *>(&event))
        co_await _creatorModuleSideChainUpdated(*e);
    else if (auto *e = dynamic_cast<const Creator48VMuteChanged *>(&event))
        co_await _creator48VEnabledChanged(*e);
    else if (auto *e = dynamic_cast<const CreatorModuleDragAccepted *>(&event))
        co_await _creatorModuleDragAccepted(*e, emit);
    else if (auto *e = dynamic_cast<const CreatorModuleIsStereoUpdated *>(&event))
        co_await _creatorModuleIsStereoUpdated(*e, emit);
    else if (auto *e = dynamic_cast<const CreatorPathTitleChanged *>(&event))
        co_await _creatorPathTitleChanged(*e, emit);
    else if (dynamic_cast<const CreatorHostRepositoriesUpdated *>(&event))
        co_await _hostRepositoriesUpdated(emit);
}

void CreatorBloc::emitState(EmitterT &emit, CreatorStateKind kind, const Changes &changes)
{
    emit(CreatorState(kind, state().data.copyWith(changes)));
    // A stereo split or join, a move or a module back in its place changes
    // no label, and the dashboard follows it all the same.
    const QList<Path> &paths = state().data.paths;
    // state() is read after the emit, so the new columns are compared with those last reported. A
    // change of flags alone, such as isSnapshotLoading, does not reach the dashboard. The baseline
    // is replaced before the call, so whatever the call sets off compares with the new columns.
    if (!showsTheSame(paths, m_dashboardPaths)) {
        m_dashboardPaths = paths;
        m_deviceManager.updateCreatorPaths(paths);
    }
}

// Posts the event instead of adding it at once, so it joins the queue behind what is already
// waiting in the dispatcher. The shared pointer keeps the event alive until then, and the token is
// asked before this is touched, because the bloc may have closed in between.
void CreatorBloc::addLater(std::shared_ptr<const CreatorEvent> event)
{
    morvi::post([this, token = m_lifetime.token(), event = std::move(event)] {
        if (token.isAlive())
            addEvent(event);
    });
}

// ---- subscriptions ----

void CreatorBloc::_requestMerge(const QList<int> &hostIndexes, bool reorder, HostCreatorDataInvoker invoker)
{
    // A request joins the open merge just as long as no other event was added after it. Host 0 and
    // then host 2 publishing in a row give one merge of 0 and 2. With a clear added between them,
    // host 2 gets a merge of its own, which then runs after the clear as it should.
    if (m_openMerge && eventsAdded() == m_openMergeAt) {
        MergeFold &open = m_queuedMerges[m_openMerge];
        // Sorting before a later merge is not the same as sorting after it.
        if (open.invoker == invoker && (!open.reorder || reorder)) {
            for (int i : hostIndexes)
                if (!open.hostIndexes.contains(i))
                    open.hostIndexes << i;
            // A plain open merge becomes a sorting one when a sorting request joins it. The
            // opposite pair, a plain request after a sorting merge, fails the condition above and
            // is queued separately.
            open.reorder = open.reorder || reorder;
            return;
        }
    }
    auto event = std::make_shared<const CreatorHostCreatorDataUpdated>(hostIndexes, reorder, invoker);
    // A refused event never reaches its handler, so an entry for it would stay in the map with
    // nobody to take it out.
    if (!addEvent(event))
        return;
    // Keyed by the event's address, because the handler receives the same object by reference and
    // looks its entry up with it. The event itself is const, so hosts that join later are
    // collected here.
    m_queuedMerges[event.get()] = MergeFold{hostIndexes, reorder, invoker};
    m_openMerge = event.get();
    // Read after the add, so the count includes the merge's own event and differs as soon as
    // another one follows.
    m_openMergeAt = eventsAdded();
}

void CreatorBloc::_updateHostSubscription(const QList<HostRepositoryPtr> &hosts)
{
    // The listeners hold a host's index, not the host. Once a host has left, index 1 may mean a
    // different one, so all of them are made anew for the current list.
    _listnerCloser();
    for (int i = 0; i < hosts.size(); ++i) {
        // The invoker from the published data is passed on, since requests with different invokers
        // must not fold into one merge.
        m_hostCreatorDataSubscriptions.push_back(hosts[i]->hostCreatorDataStream().listen(
            [this, i](const HostCreatorData &data) { _requestMerge({i}, false, data.invoker); }));
    }
    _subscribeToModuleLists(hosts);
}

// Kept apart from the editor data subscriptions because a snapshot load drops just these and calls
// this again when it is done.
void CreatorBloc::_subscribeToModuleLists(const QList<HostRepositoryPtr> &hosts)
{
    m_moduleRepositoriesSubscriptions.clear();
    for (int i = 0; i < hosts.size(); ++i) {
        m_moduleRepositoriesSubscriptions.push_back(hosts[i]->moduleRepositoriesStream().listen(
            [this, i](const QList<ModuleRepositoryPtr> &) { _requestMerge({i}, false, HostCreatorDataInvoker::others); }));
    }
}

void CreatorBloc::_listnerCloser()
{
    m_hostCreatorDataSubscriptions.clear();
    m_moduleRepositoriesSubscriptions.clear();
}

void CreatorBloc::_subscribeToModuleIsStereoStream(ModuleRepositoryPtr module, std::optional<StereoSubscriptionKey> key)
{
    if (!module)
        return;
    // Callers may file the subscription under a key of their own; without one, the key is derived
    // from the module itself.
    const StereoSubscriptionKey k = key.value_or(StereoSubscriptionKey::of(*module));
    // The module's stream holds this listener: a weak hold avoids a cycle.
    std::weak_ptr<ModuleRepository> weak = module;
    // The signal's value is ignored. The event carries the id and slot the module has when the
    // signal arrives, and a module that is already gone adds no event.
    auto subscription = module->isStereoUpdateStream().listen([this, weak](bool) {
        if (auto m = weak.lock())
            add(CreatorModuleIsStereoUpdated(m->id(), m->slotNumber()));
    });
    // Replacing a held key cancels the subscription it held.
    m_moduleIsStereoSubscriptions.insert_or_assign(k, std::move(subscription));
    Log::console(QStringLiteral("=============> Subscribed to module isStereo stream: ") + k.toString());
    Log::console(QStringLiteral("=============> Subscribed to module isStereo MAP: ") +
                 QString::number(m_moduleIsStereoSubscriptions.size()));
}

void CreatorBloc::_unsubscribeToModuleIsStereoStream(StereoSubscriptionKey key)
{
    // Erasing the entry destroys its subscription, which ends the listening; a key that is not
    // held is no error.
    m_moduleIsStereoSubscriptions.erase(key);
}

// Lets the merge, drag and stereo helpers register modules in this bloc's map while the map stays
// owned here. The callback captures this, so it may be used only while the bloc lives.
SubscribeToModuleIsStereo CreatorBloc::subscribeCallback()
{
    return [this](ModuleRepositoryPtr module, std::optional<StereoSubscriptionKey> key) {
        _subscribeToModuleIsStereoStream(std::move(module), key);
    };
}

UnsubscribeToModuleIsStereo CreatorBloc::unsubscribeCallback()
{
    return [this](StereoSubscriptionKey key) { _unsubscribeToModuleIsStereoStream(key); };
}

// ---- handlers ----

QCoro::Task<> CreatorBloc::_snapshotLoadStarted(EmitterT &emit)
{
    emitState(emit, CreatorStateKind::loadedData, {.isSnapshotLoading = true});
    co_return;
}

QCoro::Task<> CreatorBloc::_pathsRemoved(const CreatorCleared &event, EmitterT &emit)
{
    const QList<Path> paths = state().data.paths;
    // Removing a single path needs a column that exists: with three columns, index 3, a negative
    // index or a missing one ends here. Other clear types pass without an index. A completer on
    // the event is completed in handle() even after this early end.
    if (event.clearType == CreatorClearType::path &&
        (!event.creatorPathIndex || *event.creatorPathIndex < 0 || *event.creatorPathIndex >= paths.size())) {
        Log::w(QStringLiteral("CreatorBloc: no column to remove for ") + event.toString());
        co_return;
    }
    PathRemovalHelper helper(m_deviceManager, *m_hostCreatorHelper);
    const QList<Path> remaining = co_await helper.removePaths(event.clearType, event.creatorPathIndex, paths);
    emitState(emit, CreatorStateKind::loadedData, {.paths = remaining});
}

QCoro::Task<> CreatorBloc::_emptyPathAdded(EmitterT &emit)
{
    Log::console(QStringLiteral("CretorBloc - _empthPathAdded()"));
    QList<Path> paths = state().data.paths;
    // The new column takes the row count of the first one so that the rows line up: four rows
    // there give four here. An empty creator starts with a single row.
    const int rows = paths.isEmpty() ? 1 : paths.first().moduleCount();
    paths.append(freePath(-1, rows));
    CreatorHelper().updatePathsDetails(paths);
    emitState(emit, CreatorStateKind::loadedData, {.paths = paths});
    co_return;
}

QCoro::Task<> CreatorBloc::_pathDetailsProccessed(const CreatorPathDetailsProccessed &event)
{
    // 1.
    QList<Path> paths = state().data.paths;
    const HostRepositoryPtr host = hostByUrl(m_deviceManager.hosts(), event.hostUrl);
    if (!host)
        co_return;
    const int column = event.creatorPathIndex;
    if (column < 0 || column >= paths.size()) {
        Log::w(QStringLiteral("CreatorBloc: no column for ") + event.toString());
        co_return;
    }
    // 2.
    if (paths[column].hostPathIndex == -1)
        paths[column] = paths[column].copyWith({.creatorIndex = column, .hostIndex = host->index()});
    // If the column belonged to no host, it has just been given to this one, but in the local copy
    // alone. The state stays as it was until the host's answer arrives as a merge, so an early end
    // below leaves no trace.
    const Path &path = paths[column];

    // 3. A number the host lacks ends the edit with a warning.
    const HostCreatorData data = host->hostCreatorData();
    auto unknown = [&](const QString &what) {
        Log::w(QStringLiteral("CreatorBloc: host has no ") + what + QStringLiteral(" for ") + event.toString());
    };
    // Without an input in the event the port stays empty and is passed on like that. With one, the
    // first port of that number counts.
    std::optional<Port> inputPort;
    if (event.input) {
        for (const auto &p : data.inputPorts)
            if (p.number == *event.input && !inputPort)
                inputPort = p;
        if (!inputPort) {
            unknown(QStringLiteral("input port ") + *event.input);
            co_return;
        }
    }
    std::optional<Port> outputPort;
    if (event.output) {
        // An empty number stands for the path's present output: with "3" on the path, an empty
        // string looks up port 3. If the path has none either, the port stays empty and no warning
        // is given.
        const QString number = event.output->isEmpty() ? path.output : *event.output;
        if (!number.isEmpty()) {
            for (const auto &p : data.outputPorts)
                if (p.number == number && !outputPort)
                    outputPort = p;
            if (!outputPort) {
                unknown(QStringLiteral("output port ") + number);
                co_return;
            }
        }
    }
    // Tells three cases apart: no number gives no bus, -1 keeps the path's current bus without
    // asking the host, and any other number must exist on the host. The missing flag separates
    // "not asked for" from "not found", as both return an empty value.
    auto lookUpBus = [&](std::optional<int> number, const std::optional<Bus> &current, bool &missing) -> std::optional<Bus> {
        if (!number)
            return std::nullopt;
        if (*number == -1)
            return current;
        for (const auto &b : data.busses)
            if (b.number == *number)
                return b;
        missing = true;
        return std::nullopt;
    };
    bool missing = false;
    const std::optional<Bus> inputBus = lookUpBus(event.inputBus, path.inputBus, missing);
    if (missing) {
        unknown(QStringLiteral("bus %1").arg(*event.inputBus));
        co_return;
    }
    const std::optional<Bus> outputBus = lookUpBus(event.outputBus, path.bus, missing);
    if (missing) {
        unknown(QStringLiteral("bus %1").arg(*event.outputBus));
        co_return;
    }
    // 4. The host's publication brings the result back as a merge.
    spawnHostCall(host,
                  host->updatePathDetails(column, paths, inputBus, inputPort, path.output.isEmpty(), event.label, outputBus, outputPort,
                                          path.pathIndex),
                  "CreatorBloc updatePathDetails");
}

QCoro::Task<> CreatorBloc::_hostCreatorDataUpdated(const CreatorHostCreatorDataUpdated &event, EmitterT &emit)
{
    // A merge of _requestMerge takes the requests folded into it; once it
    // runs, later ones queue a merge of their own.
    QList<int> hostIndexes = event.hostIndexes;
    bool reorder = event.reorder;
    if (const auto folded = m_queuedMerges.find(&event); folded != m_queuedMerges.end()) {
        hostIndexes = folded->second.hostIndexes;
        reorder = folded->second.reorder;
        // Taken out before the await: the address could be used again by a later event, which
        // would then find these hosts under its own key.
        m_queuedMerges.erase(folded);
    }
    if (m_openMerge == &event)
        m_openMerge = nullptr;
    // A copy, because the merge is awaited and its inputs, the drag data among them, have to stay
    // the same throughout.
    const CreatorData current = state().data;
    HostCreatorDataSynchronizer synchronizer(m_deviceManager);
    const QList<Path> paths = co_await synchronizer.synchronize(current.paths, hostIndexes, event.invoker, current.isLastDragFromPlaceHolder,
                                                                current.lastModuleDragged, m_moduleIsStereoSubscriptions, reorder,
                                                                subscribeCallback(), unsubscribeCallback());
    const CreatorData now = state().data;
    // A merge during a snapshot load already marks the snapshot as loaded: loaded false with
    // loading true gives true. The placeholder flag has served this merge and is reset, or the
    // next one would treat its columns as the result of the same drag.
    emitState(emit, CreatorStateKind::updatedHostRepositoryHostCreatorData,
              {.paths = paths, .isSnapshotLoaded = now.isSnapshotLoaded || now.isSnapshotLoading, .isLastDragFromPlaceHolder = false});
}

QCoro::Task<> CreatorBloc::_snapshotLoaded(const CreatorSnapshotLoaded &event, EmitterT &emit)
{
    // 1.
    emitState(emit, CreatorStateKind::loadedData, {.isSnapshotLoaded = true, .isSnapshotLoading = true});
    // 2. The loader's own module-list changes are not merged one by one.
    m_moduleRepositoriesSubscriptions.clear();
    // 3. A loader that throws counts as a failed load, so that the flag ends.
    bool loaded = false;
    try {
        std::unique_ptr<SnapshotCreatorLoader> loader;
        if (m_snapshotLoaderFactory)
            loader = m_snapshotLoaderFactory(SnapshotCreatorLoaderArgs{
                &m_deviceManager, [this](ModuleRepositoryPtr m) { _subscribeToModuleIsStereoStream(std::move(m), std::nullopt); },
                m_hostCreatorHelper.get()});
        // With no factory, or a factory that returns null, loaded stays false, and the creator is
        // cleared just as after a failed load.
        if (loader)
            loaded = co_await loader->loadSnapshot(event.snapshot);
        else
            Log::w(QStringLiteral("CreatorBloc: no snapshot loader for ") + event.toString());
    } catch (const morvi::OwnerClosed &) {
        // The owner has closed, so the steps below must not subscribe or emit any more. This
        // handler stands first so that the closing is not taken for a failed load.
        throw;
    } catch (const std::exception &e) {
        // The exception ends here so that the steps below still run: module lists are followed
        // again, a system clear is queued and the loading flag goes down.
        Log::e(QStringLiteral("CreatorBloc: snapshot load failed: ") + QString::fromUtf8(e.what()));
    }
    // Module lists are followed again, so later stereo switches still merge.
    _subscribeToModuleLists(m_deviceManager.hosts());
    // 4.
    if (!loaded)
        addLater(std::make_shared<const CreatorCleared>(CreatorClearType::system));
    // 5.
    emitState(emit, CreatorStateKind::loadedData, {.isSnapshotLoaded = true, .isSnapshotLoading = false});
}

namespace {
// The cell of the module now: the given one while it still holds it, else the
// first that does. The dialog that asks may have stayed open while hosts
// joined or left and columns moved.
std::optional<std::pair<int, int>> placeNow(const QList<Path> &paths, const ModuleRepositoryPtr &module, int column, int row)
{
    // With no module to look for, the given place is returned unchecked, so the caller still has
    // to test its range.
    if (!module)
        return std::make_pair(column, row);
    if (column >= 0 && column < paths.size() && paths[column].moduleRepositories.value(row) == module)
        return std::make_pair(column, row);
    // Searches from the left, so the lowest column wins. If the dialog opened at column 2 and a
    // host with one column before it has left since, the module is now found in column 1.
    for (int c = 0; c < paths.size(); ++c)
        for (int r = 0; r < paths[c].moduleRepositories.size(); ++r)
            if (paths[c].moduleRepositories[r] == module)
                return std::make_pair(c, r);
    return std::nullopt;
}
}  // namespace

QCoro::Task<> CreatorBloc::_creatorModuleRemoved(const CreatorModuleRemoved &event, EmitterT &emit)
{
    QList<Path> paths = state().data.paths;
    const auto place = placeNow(paths, event.moduleRepository, event.creatorPathIndex, event.moduleRepoIndex);
    if (!place) {
        Log::w(QStringLiteral("CreatorBloc: the module is in no column: ") + event.toString());
        co_return;
    }
    const auto [column, row] = *place;
    // A module found in a column belongs to that column's host and path.
    const bool found = event.moduleRepository && column >= 0 && column < paths.size();
    const int hostIndex = found ? paths[column].hostPathIndex : event.hostIndex;
    const int pathIndex = found ? paths[column].pathIndex : event.pathIndex;
    // A column of no host has nobody to ask, so the module is taken out of the list here and the
    // state follows at once.
    if (hostIndex == -1) {
        if (column < 0 || column >= paths.size()) {
            Log::w(QStringLiteral("CreatorBloc: no column for ") + event.toString());
            co_return;
        }
        // The other half is found first: emptying the cell empties it in the
        // list too, and a host holding it would keep it.
        const int other = PathRemovalHelper::_otherStereoHalf(paths[column].moduleRepositories.value(row), row, column, paths);
        co_await m_hostCreatorHelper->processModuleRemoval(row, column, paths);
        emitState(emit, CreatorStateKind::loadedData, {.paths = paths});
        // The other half may stand in a host's column although this one does not. The local
        // removal does not reach that host, so it is asked to drop its module at the same row.
        if (other >= 0)
            if (const HostRepositoryPtr host = hostAt(m_deviceManager.hosts(), paths[other].hostPathIndex))
                spawnHostCall(host, host->removeModule(row, paths[other].pathIndex), "CreatorBloc removeModule");
        co_return;
    }
    const HostRepositoryPtr host = hostAt(m_deviceManager.hosts(), hostIndex);
    if (!host) {
        Log::w(QStringLiteral("CreatorBloc: no host for ") + event.toString());
        co_return;
    }
    // The right half goes at once, before the host answers; from the last
    // column there is none to look for.
    if (event.moduleRepository && event.moduleRepository->isStereo() && column + 1 >= 1 && column + 1 < paths.size()) {
        const ModuleCells &cells = paths[column + 1].moduleRepositories;
        for (int r = 0; r < cells.size(); ++r) {
            // Compared by id, so a right half held as another object than the event's module is
            // found too.
            if (cells[r] && cells[r]->id() == event.moduleRepository->id()) {
                // The search stops after this removal, because cells refers into paths, which the
                // removal works on.
                co_await m_hostCreatorHelper->processModuleRemoval(r, column + 1, paths);
                emitState(emit, CreatorStateKind::loadedData, {.paths = paths});
                break;
            }
        }
    }
    // The cell at the event's own place is still in the state here; it goes when the host's change
    // comes back as a merge.
    spawnHostCall(host, host->removeModule(row, pathIndex), "CreatorBloc removeModule");
}

QCoro::Task<> CreatorBloc::_creatorModuleSideChainUpdated(const CreatorModuleSideChainUpdated &event)
{
    // The event names the module by its device URL alone, so the module is looked up across all
    // hosts first and its host second. No state is emitted here.
    const QList<HostRepositoryPtr> hosts = m_deviceManager.hosts();
    ModuleRepositoryPtr module;
    for (const auto &m : HostRepositoryExtension::moduleRepositories(hosts))
        if (m->deviceUrl() == event.deviceUrl) {
            module = m;
            break;
        }
    if (!module) {
        Log::e(QStringLiteral("Module not found for url: ") + event.deviceUrl.url());
        co_return;
    }
    const HostRepositoryPtr host = hostOf(hosts, *module);
    if (!host) {
        Log::e(QStringLiteral("Host not found for module hostUrl: ") + module->hostUrl().url());
        co_return;
    }
    host->updateModuleSideChain(event.chainedBusColorValue, event.chainedBusNumber, event.deviceUrl, event.secondChainedBusColorValue,
                                event.secondChainedBusNumber);
}

QCoro::Task<> CreatorBloc::_creator48VEnabledChanged(const Creator48VMuteChanged &event)
{
    const QList<Path> &paths = state().data.paths;
    if (event.creatorPathIndex < 0 || event.creatorPathIndex >= paths.size()) {
        Log::w(QStringLiteral("CreatorBloc: no column for ") + event.toString());
        co_return;
    }
    const Path path = paths[event.creatorPathIndex];
    const HostRepositoryPtr host = hostAt(m_deviceManager.hosts(), path.hostPathIndex);
    if (!host) {
        Log::w(QStringLiteral("CreatorBloc: no host path for ") + event.toString());
        co_return;
    }
    spawnHostCall(host, host->update48vPhantom(path.input, event.isMuted), "CreatorBloc update48vPhantom");
}

// The drag data goes into the state before the move, because the merge that follows a host's
// publication reads the last dragged module and the placeholder flag from there. The digital input
// comes last, when the column it refers to is in the state.
QCoro::Task<> CreatorBloc::_creatorModuleDragAccepted(const CreatorModuleDragAccepted &event, EmitterT &emit)
{
    if (!event.moduleRepository)
        co_return;
    // 1.
    emitState(emit, CreatorStateKind::loadedData,
              {.lastModuleDragged = event.moduleRepository, .isLastDragFromPlaceHolder = event.isFromPlaceHolder});
    // 2.
    ModuleDragHandler handler(m_deviceManager, state().data.hosts, *m_hostCreatorHelper, m_moduleIsStereoSubscriptions,
                              subscribeCallback());
    QList<Path> paths = co_await handler.handleModuleDragAccepted(state().data.paths, event.moduleRepository, event.isOnStereoRightHalf,
                                                                  event.fromModuleRepoIndex, event.fromPathIndex, event.isFromPlaceHolder,
                                                                  event.toModuleRepoIndex, event.toPathIndex);
    // 3. (the dashboard hears of the columns with the state)
    CreatorHelper().updatePathsDetails(paths);
    // 4.
    emitState(emit, CreatorStateKind::loadedData, {.paths = paths});
    // 5.
    if (event.isFromPlaceHolder)
        _assignDigitalInputOnPlaceholderDrag(event.moduleRepository, event.toPathIndex);
}

void CreatorBloc::_assignDigitalInputOnPlaceholderDrag(const ModuleRepositoryPtr &module, int toPathIndex)
{
    // 1.
    const int slot = module->slotNumber();
    // Without a slot of 1 or higher and a host address there is no input to derive, and the drag
    // stands without one.
    if (slot <= 0 || module->hostUrl().address.isEmpty())
        return;
    const HostRepositoryPtr host = hostOf(m_deviceManager.hosts(), *module);
    if (!host)
        return;
    auto hasInput = [&](int n) {
        for (const auto &p : host->hostCreatorData().inputPorts)
            if (p.number == QString::number(n))
                return true;
        return false;
    };
    // 2. Queued behind the merge the placement on the host publishes.
    if (!hasInput(slot + 8))
        return;
    // A module in slot 3 gets input port 11, provided the host lists that port.
    addLater(std::make_shared<const CreatorPathDetailsProccessed>(module->hostUrl(), QString::number(slot + 8), std::nullopt, std::nullopt,
                                                                  std::nullopt, toPathIndex, QString()));
    // 3.
    if (module->isStereo() && !module->isSingleWidthDualChannel() && hasInput(slot + 9))
        addLater(std::make_shared<const CreatorPathDetailsProccessed>(module->hostUrl(), QString::number(slot + 9), std::nullopt,
                                                                      std::nullopt, std::nullopt, toPathIndex + 1, QString()));
}

QCoro::Task<> CreatorBloc::_creatorModuleIsStereoUpdated(const CreatorModuleIsStereoUpdated &event, EmitterT &emit)
{
    StereoStateTransitionHandler handler(m_deviceManager, subscribeCallback(), unsubscribeCallback());
    const std::optional<QList<Path>> paths = co_await handler.handleStereoStateTransition(state().data.paths, event.moduleId,
                                                                                          event.slotNumber);
    // An empty result means there is nothing to apply, so no state is emitted; an empty list, by
    // contrast, would replace the columns.
    if (!paths)
        co_return;
    emitState(emit, CreatorStateKind::moduleIsStereoUpdatedData, {.paths = *paths});
}

QCoro::Task<> CreatorBloc::_creatorPathTitleChanged(const CreatorPathTitleChanged &event, EmitterT &emit)
{
    QList<Path> paths = state().data.paths;
    if (event.creatorPathIndex < 0 || event.creatorPathIndex >= paths.size()) {
        Log::w(QStringLiteral("CreatorBloc: no column for ") + event.toString());
        co_return;
    }
    const Path path = paths[event.creatorPathIndex];
    // A column of no host keeps its title in the state alone. For the others the host owns the
    // title, and the new one shows after its answer has been merged.
    if (path.hostPathIndex == -1) {
        paths[event.creatorPathIndex] = path.copyWith({.label = event.label});
        emitState(emit, CreatorStateKind::loadedData, {.paths = paths});
        co_return;
    }
    const HostRepositoryPtr host = hostAt(m_deviceManager.hosts(), path.hostPathIndex);
    if (!host) {
        Log::w(QStringLiteral("CreatorBloc: no host for ") + event.toString());
        co_return;
    }
    // The host names a path by its input and its own path index, so the path standing at this
    // column is looked up in the host's data first.
    for (const auto &hostPath : host->hostCreatorData().paths) {
        if (hostPath.creatorPathIndex == event.creatorPathIndex) {
            spawnHostCall(host, host->updatePathTitle(hostPath.input, event.label, hostPath.pathIndex), "CreatorBloc updatePathTitle");
            co_return;
        }
    }
    Log::w(QStringLiteral("CreatorBloc: no host path at the column of ") + event.toString());
}

QCoro::Task<> CreatorBloc::_hostRepositoriesUpdated(EmitterT &emit)
{
    // Read from the manager when the event runs, not taken from the stream, so several queued
    // events all work with the latest list.
    const QList<HostRepositoryPtr> hosts = m_deviceManager.hosts();
    // Only a host that joined has editor data the columns lack: every other
    // host's columns are taken from the host below, and each change of a
    // host since has queued a merge of that host.
    QList<int> joined;
    for (int i = 0; i < hosts.size(); ++i) {
        // Two pointers are the same host when neither orders before the other. This compares
        // ownership without locking and works for a host that is already gone. With A and B
        // followed and B and C present now, index 1 alone has joined.
        const auto followed = [&](const std::weak_ptr<HostRepository> &w) { return !w.owner_before(hosts[i]) && !hosts[i].owner_before(w); };
        if (std::none_of(m_followedHosts.cbegin(), m_followedHosts.cend(), followed))
            joined << i;
    }
    m_followedHosts.assign(hosts.cbegin(), hosts.cend());
    // Comes before the merge request below, so the new listeners and the merge use the same host
    // indexes.
    _updateHostSubscription(hosts);
    // A host that left took its columns with it: the columns after them move
    // up, in the hosts too, or the merge would put a later host's column in
    // the place of another that stands there now.
    QList<Path> paths = HostRepositoryExtension::paths(hosts);
    HostCreatorDataSynchronizer(m_deviceManager)._updatePathCreatorIndices(paths);
    emitState(emit, CreatorStateKind::updatedHostRepositories, {.hostRepositories = hosts, .paths = paths});
    // One sorting merge, also when no host joined: it puts the columns in
    // host order and brings back what the pass derives from the hosts'
    // columns (the right halves' free columns).
    _requestMerge(joined, true, HostCreatorDataInvoker::others);
    co_return;
}
