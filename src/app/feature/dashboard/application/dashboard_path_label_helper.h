#pragma once

#include "feature/host/domain/host_creator_data.h"
#include "feature/host/domain/path.h"

#include <QList>

#include <optional>

// Labels for paths resolved from a device matrix: taken from the editor's
// paths of the same host.
namespace DashboardPathLabelHelper {
// The path that lends its label when path j of n has no module: j XOR 8
// when that exists, else j for an odd or empty count, else j + n/2 mod n.
int _pairedPathIndex(int j, int n);
bool _hasModules(const Path &path);
// Relabels `resolved` in place from the host's editor paths `current` and
// sets every path's hostPathIndex to hostIndex.
void relabel(QList<Path> &resolved, const QList<Path> &current, int hostIndex);
}  // namespace DashboardPathLabelHelper

namespace DashboardPathLabelComparisonHelper {
// True without cached data, for another path count, or when any label differs.
bool hasLabelDifferences(const HostCreatorData &next, const std::optional<HostCreatorData> &cached);
}  // namespace DashboardPathLabelComparisonHelper
