/*
 * Works on a list of paths as a grid, where the position in the list is the column. The two halves
 * of a stereo module are recognised by a shared module id in different columns, and several
 * functions look at the column directly to the left or right, so the list must be in its final
 * order before they run. updatePathLabels names the columns and passes the names on to the
 * modules; since modules are held by pointer, that changes them for every other holder too.
 */
#include "feature/host/domain/path_list_extension.h"

#include <QSet>

#include <algorithm>

namespace PathListExtension {
namespace {
bool holdsId(const Path &p, int id)
{
    return std::any_of(p.moduleRepositories.begin(), p.moduleRepositories.end(),
                       [&](const ModuleRepositoryPtr &m) { return m && m->id() == id; });
}

// Hands the path's label to its modules; the number of modules changed.
int handLabelToModules(const QList<Path> &paths, int index)
{
    const Path &path = paths[index];
    int changed = 0;
    for (const auto &m : path.moduleRepositories) {
        if (!m)
            continue;
        // The right-hand column of a stereo module is passed over; otherwise its label would
        // replace the one the module got from its left column.
        if (m->isStereo() && isModuleStereoSecondSlot(paths, index, m.get()))
            continue;
        const auto data = m->stateData();
        // A module that already carries this label is left alone, so a second run over unchanged
        // paths reports no change.
        if (!data.pathLabel.isEmpty() && data.pathLabel == path.label)
            continue;
        m->updateStateData(data.copyWith({.pathLabel = path.label, .secondSlotPathLabel = getSecondSlotPathLabel(paths, *m)}));
        ++changed;
    }
    return changed;
}
}  // namespace

// Goes column by column, top to bottom. A module held in two columns is listed twice.
QList<ModuleRepositoryPtr> moduleRepositories(const QList<Path> &paths)
{
    QList<ModuleRepositoryPtr> out;
    for (const auto &p : paths)
        for (const auto &m : p.moduleRepositories)
            if (m)
                out << m;
    return out;
}

QList<PresetModule> presetModules(const QList<Path> &paths)
{
    QList<PresetModule> out;
    for (const auto &p : paths)
        for (const auto &m : p.presetModules)
            if (m)
                out << *m;
    return out;
}

int maxModuleCount(const QList<Path> &paths)
{
    int n = 0;
    for (const auto &p : paths)
        n = std::max(n, p.moduleCount());
    return n;
}

int mostNumberOfModules(const QList<Path> &paths)
{
    // For an empty list max_element returns end(), which must not be dereferenced.
    if (paths.isEmpty())
        return 0;
    const auto it = std::max_element(paths.begin(), paths.end(),
                                     [](const Path &a, const Path &b) { return a.moduleCount() < b.moduleCount(); });
    return it->moduleCount();
}

bool needToAddEmptyModule(const QList<Path> &paths)
{
    if (paths.isEmpty())
        return false;
    // True only when the last cell of every column is occupied. The emptiness test comes first
    // because last() needs at least one cell.
    return std::all_of(paths.begin(), paths.end(),
                       [](const Path &p) { return !p.moduleRepositories.isEmpty() && p.moduleRepositories.last(); });
}

QStringList labels(const QList<Path> &paths)
{
    QStringList out;
    QSet<QString> seen;
    for (const auto &p : paths)
        if (!p.label.isEmpty() && !seen.contains(p.label)) {
            seen.insert(p.label);
            out << p.label;
        }
    return out;
}

QList<Path> whereTitle(const QList<Path> &paths, const QString &title)
{
    QList<Path> out;
    for (const auto &p : paths)
        if (p.label == title)
            out << p;
    return out;
}

void sortByHostPathIndices(QList<Path> &paths)
{
    // Paths without a host (-1) come first. The stable sort keeps the present order where both
    // indices are equal.
    std::stable_sort(paths.begin(), paths.end(), [](const Path &a, const Path &b) {
        if (a.hostPathIndex != b.hostPathIndex)
            return a.hostPathIndex < b.hostPathIndex;
        return a.pathIndex < b.pathIndex;
    });
}

void updatePathCreatorIndex(QList<Path> &paths)
{
    // Overwrites any earlier index, -1 included, so run it after the order of the list has
    // changed.
    for (qsizetype i = 0; i < paths.size(); ++i)
        paths[i].creatorPathIndex = static_cast<int>(i);
}

bool updatePathLabels(QList<Path> &paths)
{
    int count = 0;
    // The labels taken so far, kept as they are given out: the smallest
    // free "Path n" only grows while this runs.
    QSet<QString> taken;
    // Mostly every path has its label: then there is nothing to give out.
    const bool anyUnlabelled = std::any_of(paths.cbegin(), paths.cend(), [](const Path &p) { return p.label.isEmpty(); });
    for (const auto &p : std::as_const(paths))
        if (anyUnlabelled && !p.label.isEmpty())
            taken.insert(p.label);
    int next = 1;
    for (int i = 0; i < paths.size(); ++i) {
        // Reading through as_const keeps the implicitly shared list from detaching when no label
        // has to be written.
        if (!std::as_const(paths)[i].label.isEmpty()) {
            count += handLabelToModules(paths, i);
            continue;
        }
        QString label = QStringLiteral("Path");
        // Labels "", "Path 1", "" become "Path 2", "Path 1", "Path 3": next skips the taken 1,
        // stops at 2, and moves on from there for the last path. The other paths can take fewer
        // than paths.size() names, so a free number is found within the bound.
        for (; next <= paths.size() + 1; ++next) {
            const QString candidate = QStringLiteral("Path ") + QString::number(next);
            if (!taken.contains(candidate)) {
                label = candidate;
                break;
            }
        }
        taken.insert(label);
        paths[i] = paths[i].copyWith({.label = label});
        handLabelToModules(paths, i);
        ++count;
    }
    // The count covers new path labels as well as modules that received a label, so the result can
    // be true although no path changed.
    return count > 0;
}

QString getSecondSlotPathLabel(const QList<Path> &paths, const ModuleRepository &module)
{
    if (module.isStereo()) {
        // The first column holding the id is the left half, so the second label comes from the
        // column after it. In the last column there is none.
        for (qsizetype i = 0; i < paths.size(); ++i) {
            if (!holdsId(paths[i], module.id()))
                continue;
            if (i + 1 >= paths.size())
                return {};
            // A single-width dual-channel module names the next path only
            // when the routing put its second channel there.
            const bool secondHalfThere = ModuleRepositoryExtension::spansTwoColumns(module) || holdsId(paths[i + 1], module.id());
            return secondHalfThere ? paths[i + 1].label : QString();
        }
        return {};
    }
    // For a module that was stereo before, the other half is a separate instance with the same id
    // but another slot number; the label of its column is returned.
    if (module.previousIsStereo()) {
        for (const auto &p : paths)
            for (const auto &m : p.moduleRepositories)
                if (m && m->id() == module.id() && m->slotNumber() != module.slotNumber())
                    return p.label;
    }
    return {};
}

bool isModuleStereoSecondSlot(const QList<Path> &paths, int pathIndex, const ModuleRepository *moduleRepository,
                              const PresetModule *presetModule)
{
    // pathIndex may equal paths.size(), because only the column to its left is read. Column 0 has
    // no left neighbour and is never a second slot.
    if (pathIndex <= 0 || pathIndex > paths.size() || (!moduleRepository && !presetModule))
        return false;
    const Path &left = paths[pathIndex - 1];
    // When both modules are given, the preset module decides.
    if (presetModule) {
        return std::any_of(left.presetModules.begin(), left.presetModules.end(),
                           [&](const std::optional<PresetModule> &m) { return m && m->id == presetModule->id; });
    }
    return holdsId(left, moduleRepository->id());
}

int getOtherStereoPartPathIndex(const QList<Path> &paths, int row, int pathIndex)
{
    if (pathIndex < 0 || pathIndex >= paths.size() || row < 0 || row >= paths[pathIndex].moduleCount())
        return -1;
    const auto &mine = paths[pathIndex].moduleRepositories[row];
    if (!mine)
        return -1;
    // Searches all the other columns, not just the neighbours, but only in the same row. The match
    // must be stereo itself; the first one found wins.
    for (int i = 0; i < paths.size(); ++i) {
        if (i == pathIndex || row >= paths[i].moduleCount())
            continue;
        const auto &m = paths[i].moduleRepositories[row];
        if (m && m->isStereo() && m->id() == mine->id())
            return i;
    }
    return -1;
}

bool isSecondSlotModuleRepositoryLoaded(const QList<Path> &paths, const ModuleRepository &module)
{
    // An instance with the same id in any slot other than this one counts as the loaded second
    // slot.
    const int ownSlot = module.originalOrOwnSlotNumber();
    for (const auto &p : paths)
        for (const auto &m : p.moduleRepositories)
            if (m && m->id() == module.id() && m->slotNumber() != ownSlot)
                return true;
    return false;
}

QList<Path> updateFromOtherPaths(const QList<Path> &paths, int hostIndex, const QList<Path> &otherPaths)
{
    // Without other paths the own cell count is kept, so no path ends with no cell.
    QList<Path> out;
    // The result has as many columns as paths; surplus other paths are dropped. A placed other
    // path replaces the column at its position, and its creator index is reset to -1.
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (i < otherPaths.size() && otherPaths[i].creatorPathIndex != -1) {
            out << otherPaths[i].copyWith({.creatorIndex = -1, .hostIndex = hostIndex});
            continue;
        }
        // The remaining columns keep their own data but get empty cells, as many as the first
        // other path has. With 3 paths and one placed other path of 4 cells, columns 1 and 2 end
        // up with 4 empty cells each.
        const qsizetype length = otherPaths.isEmpty() ? paths[i].moduleRepositories.size() : otherPaths.first().moduleRepositories.size();
        out << paths[i].copyWith({.moduleRepositories = ModuleCells(length)});
    }
    return out;
}

void updatePresetModuleIdByOldId(QList<Path> &paths, int newId, int oldId)
{
    // Every cell with the old id is changed, so the two columns of a stereo module still match by
    // id.
    for (auto &p : paths)
        for (auto &m : p.presetModules)
            if (m && m->id == oldId)
                m = m->copyWith(newId);
}

QList<Path> populatePresetModulesFromModuleRepositories(const QList<Path> &paths)
{
    QList<Path> out;
    for (const auto &p : paths) {
        PresetCells cells;
        // Empty cells stay in as nullopt, so preset cells and module cells share the same rows.
        // Earlier preset cells are replaced.
        for (const auto &m : p.moduleRepositories)
            cells << (m ? std::optional<PresetModule>(m->presetModule()) : std::nullopt);
        out << p.copyWith({.presetModules = cells});
    }
    return out;
}
}  // namespace PathListExtension
