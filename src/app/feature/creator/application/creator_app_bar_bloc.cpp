#include "feature/creator/application/creator_app_bar_bloc.h"

#include "async/when_all.h"
#include "feature/host/application/repository/host_repository_common_mixin.h"

#include <QCoroTimer>

namespace {

QCoro::Task<void> rebuildOnHost(HostRepositoryPtr host)
{
    if (auto *mixin = dynamic_cast<HostRepositoryCommonMixin *>(host.get()))
        co_await mixin->updateStateWithLastPushedMatrix();
}

QCoro::Task<void> clearProcessingAfter(HostRepositoryPtr host, std::chrono::milliseconds delay)
{
    co_await QCoro::sleepFor(delay);
    host->setIsProcessingLastPushedMatrix(false);
}

bool hasLastPushedMatrix(const HostRepository &host)
{
    const auto last = host.lastPushedMatrix();
    return last && !last->empty();
}

QCoro::Task<> processUndo(HostRepositoryPtr host, const CreatorAppBarSettings &settings)
{
    if (!host || !hasLastPushedMatrix(*host))
        co_return;
    host->setIsProcessingLastPushedMatrix(true);
    // Started in this order and run side by side; a failing rebuild ends the
    // undo here once the others are done.
    auto rebuild = settings.rebuildFromLastPushedMatrix(host);
    auto push = host->pushCurrentStateIntoHost(true);
    auto delay = clearProcessingAfter(host, settings.undoProcessingTime);
    co_await morvi::whenAllOf(std::move(rebuild), std::move(push), std::move(delay));
}

// The undo on the hosts, owned by no bar: the creator has cleared every
// host's columns by now, so a host left out would keep an empty editor.
QCoro::Task<> undoOnHosts(DeviceManager *deviceManager, CreatorAppBarSettings settings, std::optional<morvi::Completer<void>> cleared,
                          morvi::Completer<void> done)
{
    try {
        if (cleared)
            co_await *cleared;
        const auto hosts = deviceManager->hosts();
        for (const auto &host : hosts)
            co_await processUndo(host, settings);
        done.complete();
    } catch (...) {
        done.fail(std::current_exception());
    }
}

}  // namespace

QString CreatorAppBarData::toString() const
{
    QStringList serials;
    for (const auto &h : hosts)
        serials << (h ? h->serialNumber() : QString());
    return QStringLiteral("CreatorAppBarData(\n  hosts: [") + serials.join(QStringLiteral(", ")) + QStringLiteral("],\n)");
}

QString CreatorAppBarState::toString() const
{
    switch (m_kind) {
    case Kind::initial: return QStringLiteral("CreatorAppBarInitial(") + m_data.toString() + QLatin1Char(')');
    case Kind::loaded: return QStringLiteral("CreatorAppBarLoaded(") + m_data.toString() + QLatin1Char(')');
    case Kind::loading: return QStringLiteral("CreatorAppBarLoading(") + m_data.toString() + QLatin1Char(')');
    }
    return {};
}

CreatorAppBarBloc::CreatorAppBarBloc(DeviceManager &deviceManager, CreatorAppBarSettings settings)
    : Bloc(CreatorAppBarState::initial(), morvi::EventPolicy::concurrent), m_deviceManager(deviceManager), m_settings(std::move(settings))
{
    if (!m_settings.rebuildFromLastPushedMatrix)
        m_settings.rebuildFromLastPushedMatrix = rebuildOnHost;
    onSync<CreatorAppBarDataUpdated>([this](const CreatorAppBarDataUpdated &, EmitterT &emit) { _updated(emit); });
    onSync<CreatorAppBarCurrentStateMatrixSent>([this](const CreatorAppBarCurrentStateMatrixSent &, EmitterT &emit) {
        emit(CreatorAppBarState::loading(state().data()));
        for (const auto &host : m_deviceManager.hosts())
            if (host && host->canPushHostUpdate())
                morvi::spawn(host->pushCurrentStateIntoHost(), "HostRepository.pushCurrentStateIntoHost");
    });
    onSync<CreatorAppBarHostMatrixApplied>([this](const CreatorAppBarHostMatrixApplied &, EmitterT &emit) {
        emit(CreatorAppBarState::loading(state().data()));
        for (const auto &host : m_deviceManager.hosts())
            if (host && host->hostUpdateAvailable())
                morvi::spawn(host->setUpdatedStateFromCurrentMatrix(), "HostRepository.setUpdatedStateFromCurrentMatrix");
    });
    on<CreatorAppBarLastStateMatrixSent>(
        [this](const CreatorAppBarLastStateMatrixSent &e, EmitterT &emit) { return _lastStateMatrixSent(e, emit); });
    onSync<CreatorAppBarLoadingChanged>([this](const CreatorAppBarLoadingChanged &e, EmitterT &emit) {
        emit(e.isLoading ? CreatorAppBarState::loading(state().data()) : CreatorAppBarState::loaded(state().data()));
    });
    m_hostsSub = m_deviceManager.hostRepositoriesStream().listen(
        [this](const QList<HostRepositoryPtr> &) { add(CreatorAppBarDataUpdated()); });
    notifyCreate();
    if (!m_deviceManager.hosts().isEmpty())
        add(CreatorAppBarDataUpdated());
}

CreatorAppBarBloc::~CreatorAppBarBloc()
{
    close();
}

void CreatorAppBarBloc::close()
{
    m_lifetime.close();
    m_hostsSub.cancel();
    _listnerCloser();
    Bloc::close();
}

void CreatorAppBarBloc::_listnerCloser()
{
    m_updateAvailableSubs.clear();
    m_canPushSubs.clear();
    m_loadingSubs.clear();
}

void CreatorAppBarBloc::_updated(EmitterT &emit)
{
    _listnerCloser();
    const auto hosts = m_deviceManager.hosts();
    for (const auto &host : hosts) {
        if (!host)
            continue;
        m_updateAvailableSubs.push_back(host->hostUpdateAvailableStream().listen([this](bool) { add(CreatorAppBarDataUpdated()); }));
        m_canPushSubs.push_back(host->canPushHostUpdateStream().listen([this](bool) { add(CreatorAppBarDataUpdated()); }));
        const std::weak_ptr<HostRepository> weak = host;
        m_loadingSubs.push_back(host->loadingStream().listen([this, weak](bool busy) {
            m_busyHost = busy ? weak : std::weak_ptr<HostRepository>();
            add(CreatorAppBarLoadingChanged(busy));
        }));
    }
    CreatorAppBarData data = state().data();
    data.hosts = hosts;
    ++data.refreshCounter;
    // A host's flags change while it works (a push reports the device matrix
    // before it writes the labels): that host is busy until it says it is not.
    // A bar made while a host works (the tab left and chosen again during a
    // push or clear) heard none of its reports: the hosts say it.
    const bool anyBusy = std::any_of(hosts.begin(), hosts.end(), [](const HostRepositoryPtr &h) { return h && h->isLoading(); });
    const HostRepositoryPtr busy = m_busyHost.lock();
    if (anyBusy || (state().isLoading() && busy && hosts.contains(busy)))
        emit(CreatorAppBarState::loading(std::move(data)));
    else
        emit(CreatorAppBarState::loaded(std::move(data)));
}

QCoro::Task<> CreatorAppBarBloc::_lastStateMatrixSent(const CreatorAppBarLastStateMatrixSent &event, EmitterT &emit)
{
    const auto token = m_lifetime.token();
    emit(CreatorAppBarState::loading(state().data()));
    // Runs to its end on the hosts when this bar closes meanwhile (the
    // Creator tab left); the bar only follows it.
    morvi::Completer<void> done;
    morvi::spawn(undoOnHosts(&m_deviceManager, m_settings, event.creatorCleared, done), "CreatorAppBarBloc undo");
    co_await morvi::guard(token, done);
    emit(CreatorAppBarState::loaded(state().data()));
}
