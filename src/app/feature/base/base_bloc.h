#pragma once

#include "feature/base/base_event.h"
#include "feature/base/base_state.h"

#include "async/broadcast.h"
#include "async/detached.h"
#include "state/bloc.h"

#include <QCoroTask>
#include <QDateTime>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

class ConnectivityService;
class DeviceManager;
class NetworkInfoService;

// What the state holder takes from outside; tests replace them.
struct BaseBlocServices {
    // Registry services when null; without a connectivity service there is
    // no network watch.
    ConnectivityService *connectivity = nullptr;
    NetworkInfoService *networkInfo = nullptr;
    // The rows of the current run's log box, in stored order. Throws when the
    // run has no log box. Default: the logger's box in the key-value store.
    std::function<QStringList()> readLogRows;
    std::function<QDateTime()> now;
};

// The main window shell's state holder: carries the one device manager,
// notes once that the machine's network changed, and exports the log.
// Events are handled one at a time.
class BaseBloc : public morvi::Bloc<BaseEvent, BaseState> {
public:
    explicit BaseBloc(DeviceManager &deviceManager, BaseBlocServices services = {});
    ~BaseBloc() override;

    DeviceManager &deviceManager() const { return m_deviceManager; }

    // Cancels the network watch, then closes the holder.
    void close() override;

    // Whether the network watch still listens (for tests).
    bool isWatchingNetwork() const { return m_subscription.isActive(); }

private:
    QCoro::Task<> _logFileProduced(const BaseLogFileProduced &event, EmitterT &emit);
    void onConnectivity(const QStringList &kinds);
    QCoro::Task<> drainConnectivity();
    QCoro::Task<std::optional<QString>> networkId(QString kind);

    DeviceManager &m_deviceManager;
    BaseBlocServices m_services;
    morvi::Subscription m_subscription;
    std::optional<QStringList> m_lastItem;
    std::deque<QStringList> m_pendingItems;
    bool m_draining = false;
    bool m_firstCheck = true;
    std::optional<QString> m_lastNetworkId;
    morvi::Lifetime m_lifetime;
};
