#pragma once

#include "feature/host/domain/path.h"

#include <QList>

#include <optional>

// Flags of one placement; all false unless stated.
struct PlacementFlags {
    bool isDraggedFromPlaceHolder = false;
    bool isFromCreatorModuleMovement = false;  // positions are editor columns
    bool isTriggeredFromPathUpdate = false;
    bool shouldProcessStereoOtherHalf = true;
    bool fromSecondSlot = false;
};

// One placement's source and target.
struct PlacementRequest {
    bool isDropOnRightHalf = false;
    std::optional<int> fromModuleRepoIndex;  // source row
    std::optional<int> fromPathIndex;  // source path
    ModuleRepositoryPtr module;
    int row = 0;
    int pathIndex = 0;
    PlacementFlags flags;
};

// Row operations and the cell-level steps of module placement. Stateless;
// every operation changes the given list in place.
class CreatorHelper {
public:
    // One empty cell more in every path; pathIndex is left alone.
    void addNewEmptySlotsRow(QList<Path> &paths) const;
    // Moves a first half down until its second half sits in the same row.
    void alignStereoModules(QList<Path> &paths) const;
    void raiseDualChannels(QList<Path> &paths) const;
    // Creator indices by position, free labels, labels handed to the modules.
    bool updatePathsDetails(QList<Path> &paths) const;
    void reconnectStereoModulesFromNewPathInsertion(int index, QList<Path> &paths) const;

    // Placement steps.
    void handleModuleDrag(const PlacementRequest &request, QList<Path> &paths) const;
    void updatePath(const PlacementRequest &request, int targetPath, int targetRow, bool fromSecondSlot, QList<Path> &paths) const;
    void processPathsAhead(int targetPath, int row, QList<Path> &paths, bool byCreatorIndex) const;
    void processPathsBehind(int targetPath, int row, QList<Path> &paths, bool byCreatorIndex) const;
    void processPath(int pathPosition, int row, QList<Path> &paths, bool byCreatorIndex) const;
    void processSplitParts(const ModuleCells &cells, int row, int pathPosition, bool byCreatorIndex) const;
    void handleNewModuleRepoSplitState(const PlacementRequest &request, int index, int row, const ModuleCells &targetCells,
                                       const QList<Path> &paths) const;
    bool shouldUpdateSplitPart(const PlacementRequest &request, int partIndex) const;
    bool shouldAddSplitPart(const PlacementRequest &request) const;
    void updateExistingModuleSplitState(const PlacementRequest &request, int index, int row, const ModuleCells &targetCells,
                                        const QList<Path> &paths) const;
    void updateOriginalSlotToEmpty(const PlacementRequest &request, QList<Path> &paths) const;
};

// Equal length for all paths: empty cells appended up to the longest.
void equalizeModuleRepositoriesLength(QList<Path> &paths);
