#pragma once

#include "async/completer.h"
#include "feature/device/domain/device_url.h"
#include "feature/snapshot/application/snapshot_notifier.h"
#include "feature/host/domain/host_enums.h"
#include "feature/module/domain/module_repository.h"

#include <QList>
#include <QString>

#include <optional>

// Everything the creator is told. Plain records: fields in constructor order,
// no value equality; toString() is the observer's text form.
class CreatorEvent {
public:
    virtual ~CreatorEvent() = default;
    virtual QString toString() const = 0;
};

// A snapshot is about to be applied.
class CreatorSnapshotLoadStarted : public CreatorEvent {
public:
    QString toString() const override;
};

// Columns removed: every column (system, systemLabel) or the one at creatorPathIndex (path).
class CreatorCleared : public CreatorEvent {
public:
    explicit CreatorCleared(CreatorClearType clearType, std::optional<int> creatorPathIndex = std::nullopt,
                            std::optional<morvi::Completer<void>> handled = std::nullopt)
        : clearType(clearType), creatorPathIndex(creatorPathIndex), handled(std::move(handled))
    {
    }
    CreatorClearType clearType;
    std::optional<int> creatorPathIndex;
    // Completed once the creator has handled the clear (also when it failed),
    // for a sender that must not act before the clear is done.
    std::optional<morvi::Completer<void>> handled;
    QString toString() const override;
};

// One free column more.
class CreatorEmptyPathAdded : public CreatorEvent {
public:
    QString toString() const override;
};

// The path dialog closed with a host chosen; none leaves a detail as it is.
class CreatorPathDetailsProccessed : public CreatorEvent {
public:
    CreatorPathDetailsProccessed(DeviceUrl hostUrl, std::optional<QString> input, std::optional<QString> output,
                                 std::optional<int> inputBus, std::optional<int> outputBus, int creatorPathIndex, QString label)
        : hostUrl(std::move(hostUrl)), input(std::move(input)), output(std::move(output)), inputBus(inputBus), outputBus(outputBus),
          creatorPathIndex(creatorPathIndex), label(std::move(label))
    {
    }
    DeviceUrl hostUrl;
    std::optional<QString> input;
    std::optional<QString> output;
    std::optional<int> inputBus;  // -1: the path's current one
    std::optional<int> outputBus;  // -1: the path's current one
    int creatorPathIndex;
    QString label;
    QString toString() const override;
};

// Hosts published new editor data or module lists: merge them in.
class CreatorHostCreatorDataUpdated : public CreatorEvent {
public:
    CreatorHostCreatorDataUpdated(QList<int> hostIndexes, bool reorder, HostCreatorDataInvoker invoker)
        : hostIndexes(std::move(hostIndexes)), reorder(reorder), invoker(invoker)
    {
    }
    QList<int> hostIndexes;
    bool reorder;
    HostCreatorDataInvoker invoker;
    QString toString() const override;
};

class CreatorSnapshotLoaded : public CreatorEvent {
public:
    explicit CreatorSnapshotLoaded(Snapshot snapshot) : snapshot(std::move(snapshot)) {}
    Snapshot snapshot;
    QString toString() const override;
};

// The module dialog's remove action. pathIndex is the path's index within
// its host, hostIndex the host's position (-1 for a free path).
class CreatorModuleRemoved : public CreatorEvent {
public:
    CreatorModuleRemoved(ModuleRepositoryPtr moduleRepository, int pathIndex, int hostIndex, int creatorPathIndex, int moduleRepoIndex)
        : moduleRepository(std::move(moduleRepository)), pathIndex(pathIndex), hostIndex(hostIndex), creatorPathIndex(creatorPathIndex),
          moduleRepoIndex(moduleRepoIndex)
    {
    }
    ModuleRepositoryPtr moduleRepository;
    int pathIndex;
    int hostIndex;
    int creatorPathIndex;
    int moduleRepoIndex;
    QString toString() const override;
};

// The side-chain dialog's choice: the first pair or the second pair is given.
class CreatorModuleSideChainUpdated : public CreatorEvent {
public:
    CreatorModuleSideChainUpdated(DeviceUrl deviceUrl, std::optional<int> chainedBusNumber, std::optional<qint64> chainedBusColorValue,
                                  std::optional<int> secondChainedBusNumber = std::nullopt,
                                  std::optional<qint64> secondChainedBusColorValue = std::nullopt)
        : deviceUrl(std::move(deviceUrl)), chainedBusNumber(chainedBusNumber), chainedBusColorValue(chainedBusColorValue),
          secondChainedBusNumber(secondChainedBusNumber), secondChainedBusColorValue(secondChainedBusColorValue)
    {
    }
    DeviceUrl deviceUrl;
    std::optional<int> chainedBusNumber;
    std::optional<qint64> chainedBusColorValue;
    std::optional<int> secondChainedBusNumber;
    std::optional<qint64> secondChainedBusColorValue;
    QString toString() const override;
};

// The phantom button: isMuted is the column's current is48VOn.
class Creator48VMuteChanged : public CreatorEvent {
public:
    Creator48VMuteChanged(bool isMuted, int creatorPathIndex) : isMuted(isMuted), creatorPathIndex(creatorPathIndex) {}
    bool isMuted;
    int creatorPathIndex;
    QString toString() const override;
};

// A module tile dropped on a cell, a right half, the placeholder or the empty creator.
class CreatorModuleDragAccepted : public CreatorEvent {
public:
    CreatorModuleDragAccepted(ModuleRepositoryPtr moduleRepository, bool isFromPlaceHolder, std::optional<int> fromPathIndex,
                              std::optional<int> fromModuleRepoIndex, int toPathIndex, int toModuleRepoIndex, bool isOnStereoRightHalf)
        : moduleRepository(std::move(moduleRepository)), isFromPlaceHolder(isFromPlaceHolder), fromPathIndex(fromPathIndex),
          fromModuleRepoIndex(fromModuleRepoIndex), toPathIndex(toPathIndex), toModuleRepoIndex(toModuleRepoIndex),
          isOnStereoRightHalf(isOnStereoRightHalf)
    {
    }
    ModuleRepositoryPtr moduleRepository;
    bool isFromPlaceHolder;
    std::optional<int> fromPathIndex;
    std::optional<int> fromModuleRepoIndex;
    int toPathIndex;
    int toModuleRepoIndex;
    bool isOnStereoRightHalf;
    QString toString() const override;
};

// A followed module's stereo state changed; id and slot as read when it fired.
class CreatorModuleIsStereoUpdated : public CreatorEvent {
public:
    CreatorModuleIsStereoUpdated(int moduleId, int slotNumber) : moduleId(moduleId), slotNumber(slotNumber) {}
    int moduleId;
    int slotNumber;
    QString toString() const override;
};

// The path dialog closed without a host and with a new label.
class CreatorPathTitleChanged : public CreatorEvent {
public:
    CreatorPathTitleChanged(QString label, int creatorPathIndex) : label(std::move(label)), creatorPathIndex(creatorPathIndex) {}
    QString label;
    int creatorPathIndex;
    QString toString() const override;
};

// The device manager's host list changed.
class CreatorHostRepositoriesUpdated : public CreatorEvent {
public:
    QString toString() const override;
};
