#pragma once

#include "feature/host/domain/host_repository.h"
#include "feature/host/domain/path.h"

#include <QList>
#include <QString>

#include <optional>

// What the creator shows: its columns and the hosts they come from.
class CreatorData {
public:
    QList<Path> paths;  // the columns, left to right
    QList<HostRepositoryPtr> hosts;  // the device manager's list as last seen
    bool isSnapshotLoaded = false;
    bool isSnapshotLoading = false;
    ModuleRepositoryPtr lastModuleDragged;
    bool isLastDragFromPlaceHolder = false;

    struct Changes {
        std::optional<QList<HostRepositoryPtr>> hostRepositories = std::nullopt;
        std::optional<QList<Path>> paths = std::nullopt;
        // Not passed: the copy has false; only a load and a merge carry it on.
        std::optional<bool> isSnapshotLoaded = std::nullopt;
        std::optional<bool> isSnapshotLoading = std::nullopt;
        // nullptr keeps the current module: it cannot be cleared.
        ModuleRepositoryPtr lastModuleDragged = nullptr;
        std::optional<bool> isLastDragFromPlaceHolder = std::nullopt;
    };
    CreatorData copyWith(const Changes &c) const;

    QString toString() const;

    // Hosts and modules compare by identity, paths by value.
    friend bool operator==(const CreatorData &, const CreatorData &) = default;
};

// The five kinds of creator state, named as the screens know them.
enum class CreatorStateKind {
    initial,  // CreatorInitial
    loadedData,  // CreatorLoadedData
    updatedHostRepositories,  // CreatorUpdatedHostRepositories
    updatedHostRepositoryHostCreatorData,  // CreatorUpdatedHostRepositoryHostCreatorData
    moduleIsStereoUpdatedData,  // CreatorModuleIsStereoUpdatedData
};

QString creatorStateName(CreatorStateKind kind);

// One state of the creator: its kind and its data; equal when both are.
class CreatorState {
public:
    CreatorState() = default;
    CreatorState(CreatorStateKind kind, CreatorData data) : kind(kind), data(std::move(data)) {}

    CreatorStateKind kind = CreatorStateKind::initial;
    CreatorData data;

    bool is(CreatorStateKind k) const { return kind == k; }
    QString name() const { return creatorStateName(kind); }
    QString toString() const;

    friend bool operator==(const CreatorState &, const CreatorState &) = default;
};
