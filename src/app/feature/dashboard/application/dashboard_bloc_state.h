#pragma once

#include "core/helpers/matrix_helper.h"
#include "feature/host/domain/host_creator_data.h"
#include "feature/host/domain/path.h"

#include <QList>
#include <QMap>
#include <QStringList>

#include <optional>

// Per host index: the last device matrix the dashboard resolved, and the
// paths it resolved from it.
using DashboardHostMatrices = QMap<int, BoolMatrix>;
using DashboardHostCreatorData = QMap<int, HostCreatorData>;
// Who a cache entry was made for: the host (its device URL) with the module
// instances it listed then. A module that left or came back is another
// instance: the routing means other modules, and is read again.
struct DashboardCacheOwner {
    QString deviceUrl;
    QList<ModuleRepositoryPtr> modules;
    friend bool operator==(const DashboardCacheOwner &, const DashboardCacheOwner &) = default;
};
using DashboardCacheOwners = QMap<int, DashboardCacheOwner>;

// The dashboard's columns. Not compared by content: every emitted state has
// its own sequence number, so each emission reaches the listeners.
class DashboardBlocState {
public:
    QList<Path> orderedPaths;  // labelled paths with modules, grouped by title
    QStringList titles;  // distinct labels in display order
    DashboardHostMatrices hostMatrices;
    DashboardHostCreatorData hostCreatorDataByHost;
    quint64 sequence = 0;

    // Replaces titles and columns, keeps both maps.
    DashboardBlocState copyWith(std::optional<QStringList> titles, std::optional<QList<Path>> orderedPaths) const;

    friend bool operator==(const DashboardBlocState &, const DashboardBlocState &) = default;
    QString toString() const;
};

class DashboardBlocEvent {
public:
    virtual ~DashboardBlocEvent() = default;
};

// New source paths: hostPaths (one list per host) when given, else paths.
class DashboardBlocUpdatePaths : public DashboardBlocEvent {
public:
    std::optional<QList<Path>> paths;
    std::optional<QList<QList<Path>>> hostPaths;
    std::optional<DashboardHostMatrices> hostMatrices;
    std::optional<DashboardHostCreatorData> hostCreatorDataByHost;
    // Which host filled each cache entry; given with the maps.
    std::optional<DashboardCacheOwners> cacheOwners;
};

class DashboardBlocUpdateTitles : public DashboardBlocEvent {
public:
    explicit DashboardBlocUpdateTitles(QStringList titles) : titles(std::move(titles)) {}
    QStringList titles;
};

// A dropped column: title positions, newIndex counted after the removal.
class DashboardBlocUpdateOrder : public DashboardBlocEvent {
public:
    DashboardBlocUpdateOrder(int newIndex, int oldIndex) : newIndex(newIndex), oldIndex(oldIndex) {}
    int newIndex;
    int oldIndex;
};

// "Reset to Creator Ordering".
class DashboardBlocReordered : public DashboardBlocEvent {};
