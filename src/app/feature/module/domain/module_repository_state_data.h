#pragma once

#include "feature/module/domain/split_part.h"

#include <QList>
#include <QString>

#include <optional>

// A module's place in the signal-chain editor, for its first and second slot.
class ModuleRepositoryStateData {
public:
    bool isLoadedInCreator = false;
    int chainedBusNumber = 0;  // 1-based bus feeding the first part's side chain; 0 none
    qint64 chainedBusColorValue = 0;
    int secondChainedBusNumber = 0;
    qint64 secondChainedBusColorValue = 0;
    QString pathLabel;
    QString secondSlotPathLabel;
    bool isSecondSlotLoadedInCreator = false;
    QList<SplitPart> splitParts;
    int hostIndex = -1;

    struct Changes {
        std::optional<bool> isLoadedInCreator = std::nullopt;
        std::optional<int> chainedBusNumber = std::nullopt;
        std::optional<qint64> chainedBusColorValue = std::nullopt;
        std::optional<int> secondChainedBusNumber = std::nullopt;
        std::optional<qint64> secondChainedBusColorValue = std::nullopt;
        std::optional<QString> pathLabel = std::nullopt;
        std::optional<QString> secondSlotPathLabel = std::nullopt;
        std::optional<bool> isSecondSlotLoadedInCreator = std::nullopt;
        std::optional<QList<SplitPart>> splitParts = std::nullopt;
        std::optional<int> hostIndex = std::nullopt;
    };
    ModuleRepositoryStateData copyWith(const Changes &c) const;

    // Not loaded, no labels, no split parts, no side-chain busses; hostIndex kept.
    ModuleRepositoryStateData creatorUnloadedState() const;

    Json toJson() const;
    QString toString() const;

    friend bool operator==(const ModuleRepositoryStateData &, const ModuleRepositoryStateData &) = default;
};
