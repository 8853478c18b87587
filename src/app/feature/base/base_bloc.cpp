/*
 * Holds the shell's state and runs two longer jobs beside the simple event handlers. The log
 * export is an event handler that marks the state busy, writes the file and clears the mark on
 * success or failure. The network watch starts from connectivity items, which onConnectivity()
 * queues and a single drainConnectivity() coroutine works off; the first successful check sets a
 * baseline id, and the first differing id posts BaseNetworkHasChanged and ends the watch. close()
 * stops the watch before the base class closes.
 */
#include "feature/base/base_bloc.h"

#include "core/log/log.h"
#include "core/platform/platform_services.h"
#include "core/services/file_manager/file_manager_service.h"
#include "core/services/hive/hive_service.h"
#include "core/services/logger/client_logger.h"
#include "feature/device_manager/device_manager.h"

#include <QLocale>

#include <stdexcept>

namespace {

// Default for readLogRows. It is called inside the export's try block, so its throw ends as an
// error prompt and not as an escaped exception.
QStringList currentRunLogRows()
{
    const QString name = ClientLogger::logBoxName();
    if (name.isEmpty())
        throw std::runtime_error("this run has no log box");
    return HiveService::instance().openLogBox(name)->values();
}

}  // namespace

BaseBloc::BaseBloc(DeviceManager &deviceManager, BaseBlocServices services)
    : Bloc(BaseState{}, morvi::EventPolicy::sequential), m_deviceManager(deviceManager), m_services(std::move(services))
{
    if (!m_services.readLogRows)
        m_services.readLogRows = currentRunLogRows;
    if (!m_services.now)
        m_services.now = [] { return QDateTime::currentDateTime(); };
    auto &registry = PlatformServices::instance();
    // A service given by the caller wins over the registry's. The result may still be null, which
    // is why both pointers are tested before they are first relied on.
    if (!m_services.connectivity)
        m_services.connectivity = registry.get<ConnectivityService>();
    if (!m_services.networkInfo)
        m_services.networkInfo = registry.get<NetworkInfoService>();

    onSync<BaseLogFileNameAcquired>([this](const BaseLogFileNameAcquired &e, EmitterT &emit) {
        auto next = state();
        next.logFileName = e.logFileName;
        emit(next);
    });
    on<BaseLogFileProduced>([this](const BaseLogFileProduced &e, EmitterT &emit) { return _logFileProduced(e, emit); });
    onSync<BaseClientTabChanged>([this](const BaseClientTabChanged &e, EmitterT &emit) {
        auto next = state();
        next.currentClientTab = e.tab;
        emit(next);
    });
    onSync<BaseNetworkHasChanged>([this](const BaseNetworkHasChanged &e, EmitterT &emit) {
        auto next = state();
        next.hasNetworkChanged = e.hasChanged;
        emit(next);
    });
    onSync<BaseSearchIconPressed>([this](const BaseSearchIconPressed &, EmitterT &emit) {
        auto next = state();
        next.isSearchIconPressed = !next.isSearchIconPressed;
        emit(next);
    });
    onSync<BaseModuleGangDialogShowed>([this](const BaseModuleGangDialogShowed &, EmitterT &emit) {
        auto next = state();
        next.isModuleGangDialogShown = true;
        emit(next);
    });
    onSync<BaseModuleGangDialogUnShowed>([this](const BaseModuleGangDialogUnShowed &, EmitterT &emit) {
        auto next = state();
        next.isModuleGangDialogShown = false;
        emit(next);
    });
    onSync<BasePresetsDialogUnshowed>([this](const BasePresetsDialogUnshowed &, EmitterT &emit) {
        auto next = state();
        next.isPresetsDialogShown = false;
        emit(next);
    });

    // The only place that starts the watch, so drainConnectivity() can use the connectivity
    // service without a null test.
    if (m_services.connectivity)
        m_subscription = m_services.connectivity->onConnectivityChanged().listen(
            [this](const QStringList &kinds) { onConnectivity(kinds); });
    notifyCreate();
}

BaseBloc::~BaseBloc()
{
    // Called here while this class's members still exist; by the time the base destructor runs,
    // this override can no longer be reached.
    close();
}

void BaseBloc::close()
{
    // Cancelled first so that no new item arrives; closing the lifetime then ends the token that a
    // suspended drain still holds. These steps run a second time when the destructor follows an
    // explicit close().
    m_subscription.cancel();
    m_lifetime.close();
    Bloc::close();
}

QCoro::Task<> BaseBloc::_logFileProduced(const BaseLogFileProduced &event, EmitterT &emit)
{
    // Copied into the coroutine's frame, so the code after the co_await does not depend on the
    // event.
    const QString folder = event.folderPath;
    auto busy = state();
    busy.isLogFileBeingProccessed = true;
    emit(busy);
    try {
        // An empty path is what the dialog sends while its placeholder shows:
        // no folder was chosen, so nothing is written (not even under "/").
        if (folder.isEmpty())
            throw std::invalid_argument("no folder was chosen");
        const QStringList rows = m_services.readLogRows();
        const QString name = LogExport::fileName(m_services.now());
        co_await FileManagerService::saveFileWithDirectory(LogExport::csv(rows), folder, name);
        // Starts from the state as it is after the write, not from the copy taken before it.
        auto done = state();
        done.logFilePath = folder;
        done.isLogFileBeingProccessed = false;
        emit(done);
    } catch (const morvi::OwnerClosed &) {
        // Closing is not a failed export: it passes on without a prompt or a further state.
        throw;
    } catch (const std::exception &e) {
        Log::e(QStringLiteral("BaseBloc._logFileProduced Error: ") + QString::fromUtf8(e.what()), QString::fromUtf8(e.what()));
        m_deviceManager.promptRepository().addPrompt(Prompt{QStringLiteral("Failed to produce log file"), PromptType::error});
        auto failed = state();
        failed.isLogFileBeingProccessed = false;
        emit(failed);
    }
}

void BaseBloc::onConnectivity(const QStringList &kinds)
{
    // The stream repeats itself; only changes count.
    if (m_lastItem && *m_lastItem == kinds)
        return;
    // The whole list is compared: a repeated {"wifi"} is dropped, while {"wifi", "vpn"} after
    // {"wifi"} is queued.
    m_lastItem = kinds;
    m_pendingItems.push_back(kinds);
    if (!m_draining) {
        // Set before the spawn, so that an item arriving while the drain is suspended is only
        // queued and no second drain starts.
        m_draining = true;
        morvi::spawn(drainConnectivity(), "BaseBloc network watch");
    }
}

QCoro::Task<> BaseBloc::drainConnectivity()
{
    const auto token = m_lifetime.token();
    // The token is tested first because the members after it may be gone once the owner has
    // closed. The token itself is a local and outlives them.
    while (token.isAlive() && m_subscription.isActive() && !m_pendingItems.empty()) {
        const QStringList kinds = m_pendingItems.front();
        m_pendingItems.pop_front();
        // A failed check costs this item only: the watch goes on with the
        // next one (a failed first check leaves the baseline to it).
        try {
            if (m_firstCheck) {
                // The first item only sets the baseline, read afresh.
                const QStringList current = co_await morvi::guard(token, m_services.connectivity->checkConnectivity());
                // The queued item's own kinds are not used here. If either await throws,
                // m_firstCheck stays true and the next item sets the baseline instead.
                m_lastNetworkId = co_await morvi::guard(token, networkId(current.value(0)));
                m_firstCheck = false;
                continue;
            }
            // value(0) gives a default string for an empty list, where at() would be out of range.
            // Only the first kind counts: with the baseline "ethernet", {"ethernet", "vpn"} is no
            // change, but {"mobile"} is.
            const auto id = co_await morvi::guard(token, networkId(kinds.value(0)));
            if (id != m_lastNetworkId) {
                add(BaseNetworkHasChanged(true));
                // One change is enough: cancelling and emptying the queue makes the loop condition
                // fail, so the event is posted once per holder.
                m_subscription.cancel();
                m_pendingItems.clear();
            }
        } catch (const morvi::OwnerClosed &) {
            throw;
        } catch (const std::exception &e) {
            Log::w(QStringLiteral("BaseBloc network watch: ") + QString::fromUtf8(e.what()));
        }
    }
    // After a close the object may no longer exist, so the flag is written only while the token
    // lives.
    if (token.isAlive())
        m_draining = false;
}

// Identifies a network for comparison: Wi-Fi by its address, so that moving between two Wi-Fi
// networks shows when the address differs, and other kinds by their name. Without a network
// information service each Wi-Fi id is nullopt, and two of those compare equal.
QCoro::Task<std::optional<QString>> BaseBloc::networkId(QString kind)
{
    if (kind == QStringLiteral("wifi")) {
        if (!m_services.networkInfo)
            co_return std::nullopt;
        co_return co_await m_services.networkInfo->wifiIpAddress();
    }
    co_return kind;
}
