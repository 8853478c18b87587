/*
 * Puts a module into the grid of columns and keeps rows and halves lined up afterwards.
 * handleModuleDrag drives it: updatePath fills, swaps or inserts the cell, and when it makes room
 * the same row is opened in the other columns; then raiseDualChannels and alignStereoModules bring
 * together halves that ended up in different rows. Modules record where their split parts sit, so
 * shifting or displacing a cell can mean rewriting its module's record. The helper keeps no state
 * of its own between these steps: they share the column list passed in and the modules' state.
 */
#include "feature/creator/domain/creator_helper.h"

#include "core/log/log.h"
#include "feature/host/domain/path_list_extension.h"

#include <algorithm>

namespace {
bool inRange(const QList<Path> &paths, int p)
{
    return p >= 0 && p < paths.size();
}

// An empty cell and one outside the grid both give nullptr, so callers need no range check but
// cannot tell the two apart.
ModuleRepositoryPtr cellAt(const QList<Path> &paths, int p, int row)
{
    if (!inRange(paths, p) || row < 0 || row >= paths[p].moduleCount())
        return nullptr;
    return paths[p].moduleRepositories[row];
}

int creatorPositionOf(const QList<Path> &paths, int p)
{
    return inRange(paths, p) && paths[p].creatorPathIndex != -1 ? paths[p].creatorPathIndex : p;
}

bool spansTwo(const ModuleRepositoryPtr &m)
{
    return m && ModuleRepositoryExtension::spansTwoColumns(*m);
}
}  // namespace

void equalizeModuleRepositoriesLength(QList<Path> &paths)
{
    // Cells are added at the bottom only, so the rows already there keep their numbers, which
    // split parts record.
    const int longest = PathListExtension::maxModuleCount(paths);
    for (auto &p : paths)
        while (p.moduleCount() < longest)
            p.moduleRepositories.append(nullptr);
}

void CreatorHelper::addNewEmptySlotsRow(QList<Path> &paths) const
{
    for (auto &p : paths)
        p.moduleRepositories.append(nullptr);
}

void CreatorHelper::alignStereoModules(QList<Path> &paths) const
{
    // A first half moves down one row at a time until its second half, lower
    // in the next path, sits beside it.
    for (int i = 0; i + 1 < paths.size(); ++i) {
        for (int j = 0; j < paths[i].moduleCount(); ++j) {
            const auto x = paths[i].moduleRepositories[j];
            if (!spansTwo(x))
                continue;
            const auto &next = paths[i + 1].moduleRepositories;
            // Equal slots match one instance standing in both paths, rising slots two instances
            // with the same id. With the halves in rows 1 and 3, an empty cell goes in at 1, the
            // loop meets the first half again at 2, and after a second insertion both are in row
            // 3. Everything below the first half moves down with it.
            bool lower = false;
            for (int k = j + 1; k < next.size() && !lower; ++k) {
                const auto &y = next[k];
                lower = spansTwo(y) && x->slotNumber() <= y->slotNumber() && x->id() == y->id();
            }
            if (lower)
                paths[i].moduleRepositories.insert(j, nullptr);
        }
    }
}

void CreatorHelper::raiseDualChannels(QList<Path> &paths) const
{
    // The device takes a dual channel module's second channel from the cell
    // in the same row of a later path. A row opened for a moved cell pushes
    // the module's other cell down: it goes back up where its column is free
    // between the two rows.
    for (int i = 0; i < paths.size(); ++i)
        for (int j = 0; j < paths[i].moduleCount(); ++j) {
            const auto x = paths[i].moduleRepositories[j];
            if (!x || !x->isSingleWidthDualChannel())
                continue;
            for (int k = 0; k < paths.size(); ++k) {
                auto &other = paths[k].moduleRepositories;
                const auto at = static_cast<int>(other.indexOf(x));
                if (k == i || at <= j)
                    continue;
                // A cell in row 4 whose partner is in row 2 moves up if rows 2 and 3 of its column
                // are empty; one occupied row among them leaves it where it is.
                if (std::all_of(other.begin() + j, other.begin() + at, [](const ModuleRepositoryPtr &m) { return !m; })) {
                    other[j] = x;
                    other[at] = nullptr;
                }
            }
        }
}

bool CreatorHelper::updatePathsDetails(QList<Path> &paths) const
{
    PathListExtension::updatePathCreatorIndex(paths);
    return PathListExtension::updatePathLabels(paths);
}

void CreatorHelper::reconnectStereoModulesFromNewPathInsertion(int index, QList<Path> &paths) const
{
    if (index < 1 || index >= paths.size()) {
        Log::w(QStringLiteral("CreatorHelper.reconnectStereoModulesFromNewPathInsertion: no left neighbour for index %1").arg(index));
        return;
    }
    // For a column added at the end, right is the new column itself. Clearing before writing then
    // leaves its cell unchanged, where the reverse order would lose it.
    const int right = index + 1 < paths.size() ? index + 1 : index;
    const Path &left = paths[index - 1];
    for (int row = 0; row < left.moduleCount(); ++row) {
        const auto a = left.moduleRepositories[row];
        const auto b = cellAt(paths, right, row);
        if (!a || !b || a->id() != b->id())
            continue;
        paths[right].moduleRepositories[row] = nullptr;
        while (paths[index].moduleCount() <= row)
            paths[index].moduleRepositories.append(nullptr);
        paths[index].moduleRepositories[row] = b;
    }
}

void CreatorHelper::updateOriginalSlotToEmpty(const PlacementRequest &request, QList<Path> &paths) const
{
    if (!request.fromPathIndex || !request.fromModuleRepoIndex)
        return;
    const int p = *request.fromPathIndex;
    const int row = *request.fromModuleRepoIndex;
    auto clear = [&](int path) {
        if (inRange(paths, path) && row >= 0 && row < paths[path].moduleCount())
            paths[path].moduleRepositories[row] = nullptr;
    };
    clear(p);
    // The origin names the first half's column, so the second half is emptied in the one after it.
    // Cells are emptied, not removed, which keeps the rows below in place.
    if (spansTwo(request.module))
        clear(p + 1);
}

void CreatorHelper::handleModuleDrag(const PlacementRequest &request, QList<Path> &paths) const
{
    const int t = request.pathIndex;
    updatePath(request, t, request.row, false, paths);
    // If the first half had to make room, column t + 1 already has an empty cell in this row, so
    // the second half goes in without another shift.
    if (spansTwo(request.module) && t + 1 < paths.size() && request.flags.shouldProcessStereoOtherHalf)
        updatePath(request, t + 1, request.row, true, paths);
    // The repairs wait for both halves, since each placement can open rows that push halves apart.
    raiseDualChannels(paths);
    alignStereoModules(paths);
}

void CreatorHelper::processSplitParts(const ModuleCells &cells, int row, int pathPosition, bool byCreatorIndex) const
{
    // Each part is looked up among the parts as they were before this shift:
    // a module whose two parts sit one above the other would otherwise have
    // its upper part found again, one row lower, and moved twice.
    QList<std::pair<ModuleRepositoryPtr, QList<SplitPart>>> before;
    const auto partsBefore = [&](const ModuleRepositoryPtr &m) -> QList<SplitPart> {
        for (const auto &[module, parts] : before)
            if (module == m)
                return parts;
        before.append({m, m->stateData().splitParts});
        return before.last().second;
    };
    QList<std::pair<ModuleRepositoryPtr, SplitPart>> moves;
    for (int r = std::max(row, 0); r < cells.size(); ++r) {
        const auto &m = cells[r];
        if (!m)
            continue;
        const auto parts = partsBefore(m);
        if (parts.isEmpty())
            continue;
        // The cells are already shifted while the records are not: what now stands in row r is
        // still recorded under r - 1.
        const int idx = byCreatorIndex ? SplitPartListExtension::findSplitPartIndex(parts, pathPosition, r - 1)
                                       : SplitPartListExtension::findSplitPartIndex(parts, -1, r - 1, pathPosition);
        if (idx >= 0)
            moves.append({m, parts[idx].copyWith({.moduleRepoIndex = r})});
    }
    for (const auto &[m, part] : moves)
        m->updateOrAddSplit(part);
}

void CreatorHelper::processPath(int pathPosition, int row, QList<Path> &paths, bool byCreatorIndex) const
{
    if (!inRange(paths, pathPosition))
        return;
    auto &cells = paths[pathPosition].moduleRepositories;
    // A row past the end just appends one empty cell, and the split update below then finds
    // nothing to move.
    cells.insert(std::clamp<qsizetype>(row, 0, cells.size()), nullptr);
    processSplitParts(cells, row, byCreatorIndex ? creatorPositionOf(paths, pathPosition) : pathPosition, byCreatorIndex);
}

void CreatorHelper::processPathsAhead(int targetPath, int row, QList<Path> &paths, bool byCreatorIndex) const
{
    for (int p = targetPath + 1; p < paths.size(); ++p)
        processPath(p, row, paths, byCreatorIndex);
}

void CreatorHelper::processPathsBehind(int targetPath, int row, QList<Path> &paths, bool byCreatorIndex) const
{
    for (int p = targetPath - 1; p >= 0; --p)
        processPath(p, row, paths, byCreatorIndex);
}

bool CreatorHelper::shouldUpdateSplitPart(const PlacementRequest &request, int partIndex) const
{
    if (partIndex < 0)
        return false;
    if (!request.flags.isDraggedFromPlaceHolder)
        return true;
    const auto parts = request.module->stateData().splitParts;
    // Of a module's parts, a placeholder drag moves only one that is recorded in the column the
    // drag came from.
    return request.fromPathIndex && partIndex < parts.size() && parts[partIndex].creatorIndex == *request.fromPathIndex;
}

bool CreatorHelper::shouldAddSplitPart(const PlacementRequest &request) const
{
    // With a single part recorded, the opposite one is still to be placed. A module moved from its
    // own cell takes its part along and gains none.
    return request.module->stateData().splitParts.size() == 1 && (!request.fromPathIndex || request.flags.isDraggedFromPlaceHolder);
}

void CreatorHelper::handleNewModuleRepoSplitState(const PlacementRequest &request, int index, int row, const ModuleCells &targetCells,
                                                  const QList<Path> &paths) const
{
    const auto &x = request.module;
    const auto parts = x->stateData().splitParts;
    const bool grid = request.flags.isFromCreatorModuleMovement;
    const int pathIdx = grid || !request.fromPathIndex ? -1 : *request.fromPathIndex;
    const int found = SplitPartListExtension::findSplitPartIndex(parts, request.fromPathIndex.value_or(-1),
                                                                 request.fromModuleRepoIndex.value_or(-1), pathIdx);
    const int targetPathIndex = inRange(paths, index) ? paths[index].pathIndex : index;
    const int targetCreatorIndex = creatorPositionOf(paths, index);
    if (shouldUpdateSplitPart(request, found)) {
        x->updateOrAddSplit(
            parts[found].copyWith({.creatorIndex = targetCreatorIndex, .pathIndex = targetPathIndex, .moduleRepoIndex = row}));
    } else if (shouldAddSplitPart(request)) {
        // The size test in shouldAddSplitPart guarantees a first part. A module with only its left
        // part, dropped without an origin on row 4, gets a right part recorded in row 4 of the
        // target column.
        const auto side = parts.first().moduleSplitPart == ModuleSplitPart::left ? ModuleSplitPart::right : ModuleSplitPart::left;
        x->updateOrAddSplit(SplitPart(side, targetCreatorIndex, targetPathIndex, row));
    }
    updateExistingModuleSplitState(request, index, row, targetCells, paths);
}

void CreatorHelper::updateExistingModuleSplitState(const PlacementRequest &request, int index, int row, const ModuleCells &targetCells,
                                                   const QList<Path> &paths) const
{
    if (row < 0 || row >= targetCells.size())
        return;
    const auto y = targetCells[row];
    if (!y || y == request.module || !y->portNamesContain(QStringLiteral("insert")))
        return;
    const auto parts = y->stateData().splitParts;
    const int idx = request.flags.isFromCreatorModuleMovement ? SplitPartListExtension::findSplitPartIndex(parts, index, row)
                                                              : SplitPartListExtension::findSplitPartIndex(parts, -1, row, index);
    if (idx < 0)
        return;
    // The module found in the target cell is recorded where the dropped one came from: for a drop
    // from column 1, row 5, its part gets column 1's indexes and row 5. Without an origin the part
    // keeps its row and gets the target column's numbers.
    const int source = request.fromPathIndex.value_or(index);
    const int sourcePathIndex = inRange(paths, source) ? paths[source].pathIndex : source;
    y->updateOrAddSplit(parts[idx].copyWith({.creatorIndex = creatorPositionOf(paths, source),
                                             .pathIndex = sourcePathIndex,
                                             .moduleRepoIndex = request.fromModuleRepoIndex.value_or(parts[idx].moduleRepoIndex)}));
}

void CreatorHelper::updatePath(const PlacementRequest &request, int b, int a, bool fromSecondSlot, QList<Path> &paths) const
{
    if (!inRange(paths, b) || a < 0) {
        Log::w(QStringLiteral("CreatorHelper.updatePath: no cell at path %1, row %2").arg(b).arg(a));
        return;
    }
    ModuleCells cells = paths[b].moduleRepositories;
    while (cells.size() <= a)
        cells.append(nullptr);
    // Has to see the cells as they were before the drop, as the displaced module is found through
    // the target cell.
    handleNewModuleRepoSplitState(request, b, a, cells, paths);
    const auto &x = request.module;
    const bool grid = request.flags.isFromCreatorModuleMovement;
    // rowInserted: the cells of this path from row a moved down one row.
    auto makeRoom = [&](bool rowInserted) {
        // processPath updates the split records of the columns it shifts; this column's own are
        // due only if its cells moved.
        if (rowInserted)
            processSplitParts(cells, a, grid ? creatorPositionOf(paths, b) : b, grid);
        paths[b].moduleRepositories = cells;
        processPathsAhead(b, a, paths, grid);
        processPathsBehind(b, a, paths, grid);
        cells = paths[b].moduleRepositories;
    };
    if (!cells[a]) {
        cells[a] = x;
        const auto neighbour = cellAt(paths, b + 1, a);
        // The first half fits, but the cell beside it is taken, so the other columns get an empty
        // row for the second half. For a drop on column 0, row 2 with a module in column 1, row 2,
        // that module moves to row 3 while column 0 keeps its rows.
        if (b < 6 && inRange(paths, b + 1) && !request.flags.isTriggeredFromPathUpdate && !fromSecondSlot && neighbour && spansTwo(x))
            makeRoom(false);
    } else {
        const auto occupant = cells[a];
        const bool samePath = request.fromPathIndex && *request.fromPathIndex == b && request.fromModuleRepoIndex;
        // Two one-column modules in the same path trade places, say row 4 against row 1, and no
        // other column changes. If either spans two columns a swap here would leave its other half
        // behind, so the module is inserted and the row opens in every column.
        if (samePath && !spansTwo(x) && !spansTwo(occupant) && *request.fromModuleRepoIndex < cells.size()) {
            cells[*request.fromModuleRepoIndex] = occupant;
            cells[a] = x;
        } else {
            cells.insert(a, x);
            makeRoom(true);
        }
    }
    // cells is a working copy; for a plain placement or a swap this is the only write to the
    // column.
    paths[b].moduleRepositories = cells;
}
