#pragma once

#include "async/completer.h"
#include "async/detached.h"
#include "feature/device_manager/device_manager.h"
#include "state/bloc.h"

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <vector>

// The hosts as of the last refresh (the device manager's own list) and a
// refresh counter, so that each refresh is a distinct state.
class CreatorAppBarData {
public:
    QList<HostRepositoryPtr> hosts;
    int refreshCounter = 0;

    friend bool operator==(const CreatorAppBarData &, const CreatorAppBarData &) = default;
    QString toString() const;
};

// CreatorAppBarInitial, CreatorAppBarLoaded or CreatorAppBarLoading.
class CreatorAppBarState {
public:
    enum class Kind { initial, loaded, loading };

    static CreatorAppBarState initial() { return CreatorAppBarState(Kind::initial, {}); }
    static CreatorAppBarState loaded(CreatorAppBarData data) { return CreatorAppBarState(Kind::loaded, std::move(data)); }
    static CreatorAppBarState loading(CreatorAppBarData data) { return CreatorAppBarState(Kind::loading, std::move(data)); }

    Kind kind() const { return m_kind; }
    bool isLoading() const { return m_kind == Kind::loading; }
    const CreatorAppBarData &data() const { return m_data; }

    friend bool operator==(const CreatorAppBarState &, const CreatorAppBarState &) = default;
    QString toString() const;

private:
    CreatorAppBarState(Kind kind, CreatorAppBarData data) : m_kind(kind), m_data(std::move(data)) {}
    Kind m_kind;
    CreatorAppBarData m_data;
};

class CreatorAppBarEvent {
public:
    virtual ~CreatorAppBarEvent() = default;
};

// The host list or a host's update-available or can-push flag changed.
class CreatorAppBarDataUpdated : public CreatorAppBarEvent {};
// Update: push the edited routing to every host with changes.
class CreatorAppBarCurrentStateMatrixSent : public CreatorAppBarEvent {};
// Sync: take each changed device's routing into the creator.
class CreatorAppBarHostMatrixApplied : public CreatorAppBarEvent {};
// Undo: write back the matrix of before the last push, host by host. The
// hosts start once `creatorCleared` completes: the clear the undo button
// sends first must be done, or it could wipe the restored state.
class CreatorAppBarLastStateMatrixSent : public CreatorAppBarEvent {
public:
    CreatorAppBarLastStateMatrixSent() = default;
    explicit CreatorAppBarLastStateMatrixSent(morvi::Completer<void> creatorCleared) : creatorCleared(std::move(creatorCleared)) {}
    std::optional<morvi::Completer<void>> creatorCleared;
};
// A host reports busy (true) or not.
class CreatorAppBarLoadingChanged : public CreatorAppBarEvent {
public:
    explicit CreatorAppBarLoadingChanged(bool isLoading) : isLoading(isLoading) {}
    bool isLoading;
};

struct CreatorAppBarSettings {
    // How long a host is marked as processing its undo.
    std::chrono::milliseconds undoProcessingTime{500};
    // The editor side of an undo on one host; by default the host's own
    // rebuild from its last pushed matrix.
    std::function<QCoro::Task<void>(HostRepositoryPtr)> rebuildFromLastPushedMatrix;
};

// Follows every host's push, pull and busy flags and runs the app bar's host
// actions. Concurrent: a refresh or a busy change during an undo is handled
// at once.
class CreatorAppBarBloc : public morvi::Bloc<CreatorAppBarEvent, CreatorAppBarState> {
public:
    explicit CreatorAppBarBloc(DeviceManager &deviceManager, CreatorAppBarSettings settings = {});
    ~CreatorAppBarBloc() override;

    DeviceManager &deviceManager() const { return m_deviceManager; }
    void close() override;

private:
    void _listnerCloser();
    void _updated(EmitterT &emit);
    QCoro::Task<> _lastStateMatrixSent(const CreatorAppBarLastStateMatrixSent &event, EmitterT &emit);

    DeviceManager &m_deviceManager;
    CreatorAppBarSettings m_settings;
    morvi::Subscription m_hostsSub;
    std::vector<morvi::Subscription> m_updateAvailableSubs;
    std::vector<morvi::Subscription> m_canPushSubs;
    std::vector<morvi::Subscription> m_loadingSubs;
    // The host of the latest busy report; none after a "not busy". A refresh
    // while it is still listed keeps the bar loading.
    std::weak_ptr<HostRepository> m_busyHost;
    morvi::Lifetime m_lifetime;
};
