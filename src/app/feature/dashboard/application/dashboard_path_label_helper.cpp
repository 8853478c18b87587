/*
 * Gives freshly resolved paths the labels of the editor's paths at the same positions, borrowing a
 * partner's label where the editor's path has no module, and tells whether labels differ from
 * cached ones.
 */
#include "feature/dashboard/application/dashboard_path_label_helper.h"

namespace DashboardPathLabelHelper {

int _pairedPathIndex(int j, int n)
{
    // With 16 paths, 3 pairs with 11 and 11 with 3.
    if (j >= 0 && (j ^ 8) < n)
        return j ^ 8;
    if (n % 2 != 0 || n < 1)
        return j;
    // With 12 paths, 5 finds no 13 and gets (5 + 6) % 12 = 11.
    return ((j + n / 2) % n + n) % n;
}

bool _hasModules(const Path &path)
{
    for (const auto &m : path.moduleRepositories)
        if (m)
            return true;
    return false;
}

void relabel(QList<Path> &resolved, const QList<Path> &current, int hostIndex)
{
    const int n = static_cast<int>(current.size());
    for (int j = 0; j < resolved.size(); ++j) {
        std::optional<QString> label;
        if (j < n && _hasModules(current[j])) {
            label = current[j].label;
        } else {
            // Also reached when the editor has fewer paths than were resolved, so k is
            // range-checked.
            const int k = _pairedPathIndex(j, n);
            if (k >= 0 && k < n)
                label = current[k].label;
        }
        resolved[j] = resolved[j].copyWith({.hostIndex = hostIndex, .label = label});
    }
}

}  // namespace DashboardPathLabelHelper

namespace DashboardPathLabelComparisonHelper {

bool hasLabelDifferences(const HostCreatorData &next, const std::optional<HostCreatorData> &cached)
{
    if (!cached || next.paths.size() != cached->paths.size())
        return true;
    for (qsizetype i = 0; i < next.paths.size(); ++i)
        if (next.paths[i].label != cached->paths[i].label)
            return true;
    return false;
}

}  // namespace DashboardPathLabelComparisonHelper
