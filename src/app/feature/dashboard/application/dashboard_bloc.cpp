/*
 * Builds the dashboard's columns from the hosts' paths and keeps them in title order. Host signals
 * are gathered into one posted request, which resolves the listened hosts and adds the result as a
 * paths event; its handler merges the labels with the stored order and emits a state. Title events
 * regroup the columns already in the state and store the new order. The resolution caches travel
 * in the state, their owners in a member updated together with them. Since runs and handlers can
 * overlap, whatever may change during a co_await is checked or read again afterwards.
 */
#include "feature/dashboard/application/dashboard_bloc.h"

#include "feature/dashboard/application/dashboard_host_creator_data_cache_helper.h"
#include "feature/dashboard/application/dashboard_path_label_helper.h"
#include "feature/host/domain/host_listeners.h"
#include "feature/host/domain/path_list_extension.h"

#include <stdexcept>

namespace {

QStringList distinct(const QStringList &list)
{
    // removeDuplicates keeps the first occurrence, so a repeated title stays at its earliest
    // position.
    QStringList out = list;
    out.removeDuplicates();
    return out;
}

QStringList withoutEmpty(QStringList list)
{
    // A null QString equals an empty one in Qt, so this removes both.
    list.removeAll(QString());
    return list;
}

}  // namespace

DashboardBlocState DashboardBlocState::copyWith(std::optional<QStringList> t, std::optional<QList<Path>> p) const
{
    // The copy also carries the old sequence number; emitState replaces it before the state goes
    // out.
    DashboardBlocState s = *this;
    if (t)
        s.titles = *t;
    if (p)
        s.orderedPaths = *p;
    return s;
}

QString DashboardBlocState::toString() const
{
    return QStringLiteral("DashboardBlocState(titles: [%1], orderedPaths: %2, hosts resolved: %3)")
        .arg(titles.join(QStringLiteral(", ")))
        .arg(orderedPaths.size())
        .arg(hostCreatorDataByHost.size());
}

DashboardBloc::DashboardBloc(DeviceManager &deviceManager, std::shared_ptr<ChainRepository> chainRepository)
    : Bloc(DashboardBlocState{}, morvi::EventPolicy::concurrent), m_deviceManager(deviceManager),
      m_chainRepository(std::move(chainRepository))
{
    on<DashboardBlocUpdateOrder>([this](const DashboardBlocUpdateOrder &e, EmitterT &emit) -> QCoro::Task<> {
        _updateOrder(e, emit);
        co_return;
    });
    on<DashboardBlocUpdatePaths>([this](const DashboardBlocUpdatePaths &e, EmitterT &emit) { return _updatePaths(e, emit); });
    onSync<DashboardBlocUpdateTitles>([this](const DashboardBlocUpdateTitles &e, EmitterT &emit) { _updateTitles(e, emit); });
    onSync<DashboardBlocReordered>([this](const DashboardBlocReordered &e, EmitterT &emit) { _onReordered(e, emit); });
    notifyCreate();
    // Started last, because initialize adds events and their handlers must be registered by then.
    morvi::spawn(initialize(), "DashboardBloc.initialize");
}

DashboardBloc::~DashboardBloc()
{
    close();
}

void DashboardBloc::close()
{
    // The lifetime ends first, so posted calls and suspended coroutines that check their token
    // stop instead of touching a closed bloc.
    m_lifetime.close();
    _clearListeners();
    _hostReposStreamSub.cancel();
    _creatorPathsStreamSub.cancel();
    Bloc::close();
}

QCoro::Task<void> DashboardBloc::initialize()
{
    const auto token = m_lifetime.token();
    auto stored = co_await m_chainRepository->getChainOrderData();
    token.check();
    add(DashboardBlocUpdateTitles(stored));
    // The current hosts are taken over directly and the stream followed right after, with no
    // co_await between, so the first columns do not depend on the stream sending its present
    // value.
    _resetListeners(m_deviceManager.hosts());
    _hostReposStreamSub = m_deviceManager.hostRepositoriesStream().listen(
        [this](const QList<HostRepositoryPtr> &hosts) { _resetListeners(hosts); });
    _creatorPathsStreamSub = m_deviceManager.creatorPathStream().listen([this](const QList<Path> &paths) {
        DashboardBlocUpdatePaths e;
        e.paths = paths;
        add(std::move(e));
    });
}

void DashboardBloc::_clearListeners()
{
    m_hostListeners.clear();
}

bool DashboardBloc::_modulesChanged(const HostRepository &host) const
{
    const auto owner = m_cacheOwners.constFind(host.index());
    // Lists compare element by element, so the same modules in another order count as a change
    // too.
    return owner == m_cacheOwners.constEnd() || owner->deviceUrl != host.deviceUrl() || owner->modules != host.moduleRepositories();
}

void DashboardBloc::_requestListen()
{
    if (m_listenPosted)
        return;
    m_listenPosted = true;
    morvi::post([this, token = m_lifetime.token()] {
        if (!token.isAlive())
            return;
        // Cleared before the run starts: a signal that arrives while _listen is suspended can then
        // post another run instead of being swallowed.
        m_listenPosted = false;
        morvi::spawn(_listen(_listenedHostList()), "DashboardBloc._listen");
    });
}

QList<HostRepositoryPtr> DashboardBloc::_listenedHostList() const
{
    QList<HostRepositoryPtr> list;
    for (const auto &w : m_listenedHosts)
        if (auto h = w.lock())
            list << h;
    return list;
}

void DashboardBloc::_resetListeners(const QList<HostRepositoryPtr> &hosts)
{
    // Weak: a host's own stream must not keep the host alive through us.
    m_listenedHosts.assign(hosts.begin(), hosts.end());
    followHostList(m_hostListeners, hosts, [this](const HostRepositoryPtr &host) { return _listenTo(host); });
    // Sized once: growing the list host by host moved every path again and
    // again.
    QList<QList<Path>> byHost;
    qsizetype count = 0;
    for (const auto &host : m_deviceManager.hosts())
        if (host) {
            byHost << host->hostCreatorData().paths;
            count += byHost.last().size();
        }
    QList<Path> paths;
    paths.reserve(count);
    for (const auto &list : byHost)
        paths << list;
    // This event carries the hosts' own creator paths and no maps, so the handler leaves the
    // resolution caches and their owners as they are.
    DashboardBlocUpdatePaths e;
    e.paths = paths;
    add(std::move(e));
}

DashboardBloc::HostListeners DashboardBloc::_listenTo(const HostRepositoryPtr &host)
{
    std::weak_ptr<HostRepository> weak = host;
    HostListeners l;
    l.host = weak;
    // The routing is read again when a label changes, or when the host
    // holds other module instances than the last reading used (a stereo
    // split or join, a swap, a module back in a stand-in's place): the
    // same matrix then means other modules. The cells of the editor do
    // not count; the columns show the device's routing.
    l.hostCreatorData = host->hostCreatorDataStream().listen([this, weak](const HostCreatorData &data) {
        auto h = weak.lock();
        if (!h)
            return;
        const auto &cache = state().hostCreatorDataByHost;
        std::optional<HostCreatorData> cached;
        // Indices are reused when the host list changes. A cached entry counts only if the same
        // device URL filled it; otherwise the labels are compared with no cached data.
        if (cache.contains(h->index()) && m_cacheOwners.value(h->index()).deviceUrl == h->deviceUrl())
            cached = cache.value(h->index());
        if (DashboardPathLabelComparisonHelper::hasLabelDifferences(data, cached) || _modulesChanged(*h))
            _requestListen();
    });
    l.moduleList = host->moduleRepositoriesStream().listen([this, weak](const QList<ModuleRepositoryPtr> &) {
        if (auto h = weak.lock(); h && _modulesChanged(*h))
            _requestListen();
    });
    l.updateDashboard = host->updateDashboardStream().listen([this](const DashboardUpdate &) { _requestListen(); });
    return l;
}

QCoro::Task<void> DashboardBloc::_listen(QList<HostRepositoryPtr> hosts)
{
    const auto token = m_lifetime.token();
    // Runs are numbered at their start because they may finish in another order. If runs 1 and 2
    // overlap and 2 delivers first, m_lastDeliveredRun is 2, and run 1 ends at the check 1 < 2.
    const quint64 run = ++m_runsStarted;
    // The run works on copies and hands them over in its event, so a dropped run leaves the shared
    // caches untouched.
    auto data = state().hostCreatorDataByHost;
    auto matrices = state().hostMatrices;
    auto owners = m_cacheOwners;
    QList<QList<Path>> hostPaths;
    for (const auto &host : hosts) {
        if (!host)
            continue;
        auto resolved = co_await DashboardHostCreatorDataCacheHelper::resolveHostCreatorData(data, matrices, owners, host);
        token.check();
        // The resolved paths follow the device's routing; their labels are set again from the
        // host's present creator paths before the result is cached and shown.
        DashboardPathLabelHelper::relabel(resolved.paths, host->hostCreatorData().paths, host->index());
        data.insert(host->index(), resolved);
        hostPaths << resolved.paths;
    }
    if (run < m_lastDeliveredRun)
        co_return;
    // The host list changed meanwhile: a host read here has left, or the
    // hosts are numbered otherwise now. A fresh reading follows.
    if (_listenedHostList() != hosts) {
        _requestListen();
        co_return;
    }
    m_lastDeliveredRun = run;
    DashboardBlocUpdatePaths e;
    e.hostPaths = hostPaths;
    e.hostMatrices = matrices;
    e.hostCreatorDataByHost = data;
    e.cacheOwners = owners;
    add(std::move(e));
}

QCoro::Task<> DashboardBloc::_updatePaths(const DashboardBlocUpdatePaths &event, EmitterT &emit)
{
    // 1-2: the source paths that hold a module and have a label, closed up.
    QList<Path> source;
    if (event.hostPaths) {
        for (const auto &list : *event.hostPaths)
            source << list;
    } else if (event.paths) {
        source = *event.paths;
    }
    QList<Path> kept;
    for (const auto &p : source) {
        if (p.label.isEmpty() || !DashboardPathLabelHelper::_hasModules(p))
            continue;
        kept << p.copyWith({.moduleRepositories = ModuleRepositoryWithNullListExtension::noNullsToList(p.moduleRepositories)});
    }
    // 3-5: stored titles that are present, in stored order, then the rest.
    const QStringList present = PathListExtension::labels(kept);
    // This waits, and other handlers may emit meanwhile. That is why state() is read only further
    // down, after the wait.
    const QStringList stored = co_await m_chainRepository->getChainOrderData();
    const QSet<QString> isPresent(present.begin(), present.end());
    QSet<QString> taken;
    QStringList titles;
    // With stored titles B, X, A, B and present labels A, B, C the result is B, A, C: X has no
    // path, the second B is already taken, and C follows as a new label.
    for (const auto &t : stored)
        if (isPresent.contains(t) && !taken.contains(t)) {
            taken.insert(t);
            titles << t;
        }
    for (const auto &t : present)
        if (!taken.contains(t)) {
            taken.insert(t);
            titles << t;
        }
    // 6-7.
    DashboardBlocState next = state().copyWith(titles, _getOrderedPaths(titles, kept));
    if (event.hostMatrices)
        next.hostMatrices = *event.hostMatrices;
    if (event.hostCreatorDataByHost)
        next.hostCreatorDataByHost = *event.hostCreatorDataByHost;
    // The owners change only when the state with the matching maps can still be emitted; otherwise
    // they would describe cache entries the state does not hold.
    if (event.cacheOwners && !emit.isDone())
        m_cacheOwners = *event.cacheOwners;
    emitState(emit, std::move(next));
}

void DashboardBloc::_updateTitles(const DashboardBlocUpdateTitles &event, EmitterT &emit)
{
    storeTitles(event.titles);
    const QStringList titles = distinct(event.titles);
    // Regrouping starts from the columns already in the state, so a path whose label is not among
    // the new titles drops out until a paths event brings it back.
    emitState(emit, state().copyWith(titles, _getOrderedPaths(titles, state().orderedPaths)));
}

void DashboardBloc::_updateOrder(const DashboardBlocUpdateOrder &event, EmitterT &emit)
{
    QStringList titles = state().titles;
    // Throws on a bad index before anything is stored or emitted, so the old order stays.
    _reOrderTitles(event.newIndex, event.oldIndex, titles);
    titles = withoutEmpty(titles);
    storeTitles(titles);
    const QStringList shown = distinct(titles);
    emitState(emit, state().copyWith(shown, _getOrderedPaths(shown, state().orderedPaths)));
}

void DashboardBloc::_onReordered(const DashboardBlocReordered &, EmitterT &)
{
    // Works on a copy: sorting by host and path index gives the creator's order, and the first
    // path of each label decides where its title goes. The result takes the normal title event,
    // which stores and shows it.
    QList<Path> paths = state().orderedPaths;
    PathListExtension::sortByHostPathIndices(paths);
    QStringList labels;
    for (const auto &p : paths)
        if (!p.label.isEmpty() && !labels.contains(p.label))
            labels << p.label;
    add(DashboardBlocUpdateTitles(labels));
}

void DashboardBloc::emitState(EmitterT &emit, DashboardBlocState next)
{
    if (emit.isDone())
        return;
    // The new number makes this state unequal to the one before even when the columns are the
    // same. It is taken only for states that are really emitted.
    next.sequence = ++m_emissions;
    emit(std::move(next));
}

void DashboardBloc::storeTitles(const QStringList &titles)
{
    morvi::spawn(m_chainRepository->setChainOrderData(titles), "ChainRepository.setChainOrderData");
}

QList<Path> DashboardBloc::_getOrderedPaths(const QStringList &titles, const QList<Path> &paths)
{
    // The paths of each label found once: a scan of every path per title
    // cost columns squared on every state.
    QHash<QString, QList<qsizetype>> byLabel;
    for (qsizetype i = 0; i < paths.size(); ++i)
        if (!paths[i].label.isEmpty())
            byLabel[paths[i].label] << i;
    QList<Path> out;
    out.reserve(paths.size());
    // A title listed twice would output its paths twice, hence the callers pass distinct titles.
    for (const auto &title : titles) {
        if (title.isEmpty())
            continue;
        for (const qsizetype i : byLabel.value(title))
            out << paths[i];
    }
    return out;
}

void DashboardBloc::_reOrderTitles(int newIndex, int oldIndex, QStringList &titles)
{
    const int count = static_cast<int>(titles.size());
    if (newIndex < 0 || newIndex >= count || oldIndex < 0 || oldIndex >= count)
        throw std::runtime_error("reOrderTitles - Invalid index");
    // The insert position refers to the shortened list. For A, B, C, D with oldIndex 0 and
    // newIndex 2, taking A leaves B, C, D and the result is B, C, A, D.
    const QString moved = titles.takeAt(oldIndex);
    titles.insert(newIndex, moved);
    titles.removeAll(QString());
}
