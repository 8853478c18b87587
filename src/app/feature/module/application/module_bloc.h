#pragma once

#include "async/broadcast.h"
#include "feature/module/domain/module_repository.h"
#include "state/bloc.h"

#include <QList>
#include <QString>

#include <optional>

// A module's place in the editor and its stereo shape, as tiles and the
// module dialog show it.
class ModuleState {
public:
    QList<SplitPart> splitParts;
    bool isLoadedInCreator = false;
    int chainedBusNumber = 0;
    qint64 chainedBusColorValue = 0;
    int secondChainedBusNumber = 0;
    qint64 secondChainedBusColorValue = 0;
    int monosCount = 0;
    QString pathLabel;
    QString secondSlotPathLabel;
    bool isSecondSlotLoadedInCreator = false;
    bool isStereo = false;
    bool isUnlinked = false;
    bool isSecondSlot = false;

    bool isSplit() const { return !splitParts.isEmpty(); }

    struct Changes {
        std::optional<QList<SplitPart>> splitParts = std::nullopt;
        std::optional<bool> isLoadedInCreator = std::nullopt;
        std::optional<int> chainedBusNumber = std::nullopt;
        std::optional<qint64> chainedBusColorValue = std::nullopt;
        std::optional<int> secondChainedBusNumber = std::nullopt;
        std::optional<qint64> secondChainedBusColorValue = std::nullopt;
        std::optional<int> monosCount = std::nullopt;
        std::optional<QString> pathLabel = std::nullopt;
        std::optional<QString> secondSlotPathLabel = std::nullopt;
        std::optional<bool> isSecondSlotLoadedInCreator = std::nullopt;
        std::optional<bool> isStereo = std::nullopt;
        std::optional<bool> isUnlinked = std::nullopt;
        std::optional<bool> isSecondSlot = std::nullopt;
    };
    ModuleState copyWith(const Changes &c) const;

    // Fields 1-6 and 8-10 from the state data, the rest read from the module.
    static ModuleState fromRepository(const ModuleRepository &module);

    QString toString() const;
    friend bool operator==(const ModuleState &, const ModuleState &) = default;
};

class ModuleEvent {
public:
    virtual ~ModuleEvent() = default;
};

// One item of the module's state-data stream (its hostIndex is not carried).
class ModuleRepositoryDataUpdated : public ModuleEvent {
public:
    explicit ModuleRepositoryDataUpdated(const ModuleRepositoryStateData &data);
    bool isLoadedInCreator;
    int chainedBusNumber;
    qint64 chainedBusColorValue;
    int secondChainedBusNumber;
    qint64 secondChainedBusColorValue;
    QString pathLabel;
    QString secondSlotPathLabel;
    bool isSecondSlotLoadedInCreator;
    QList<SplitPart> splitParts;
    QString toString() const;
};

class ModuleMonosCountChanged : public ModuleEvent {
public:
    explicit ModuleMonosCountChanged(int count) : monosCount(count) {}
    int monosCount;
    QString toString() const;
};

// A side-chain pick: one pair is given, the other left absent.
class ModuleChainedBusNumberUpdated : public ModuleEvent {
public:
    std::optional<int> chainedBusNumber;
    std::optional<qint64> chainedBusColorValue;
    std::optional<int> secondChainedBusNumber;
    std::optional<qint64> secondChainedBusColorValue;
    QString toString() const;
};

// Presents one module slot to tiles, grid cells and the module dialog.
// Sequential; follows the module's state data and monos count from
// construction on.
class ModuleBloc : public morvi::Bloc<ModuleEvent, ModuleState> {
public:
    explicit ModuleBloc(ModuleRepositoryPtr repository);
    ~ModuleBloc() override;

    const ModuleRepositoryPtr &repository() const { return m_repository; }

    // Cancels both subscriptions, then closes.
    void close() override;

private:
    ModuleRepositoryPtr m_repository;
    morvi::Subscription moduleRepositoryStateDataSub;
    morvi::Subscription monosCountStreamSub;
};
