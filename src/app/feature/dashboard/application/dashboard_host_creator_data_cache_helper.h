#pragma once

#include "feature/dashboard/application/dashboard_bloc_state.h"
#include "feature/host/domain/host_repository.h"

#include <QCoroTask>

// The paths the dashboard shows for one host, from its device routing. The
// costly translation runs only when the host's matrix differs from the one
// cached for its index, its module instances differ from those the entry was
// made with, or nothing usable is cached.
namespace DashboardHostCreatorDataCacheHelper {
// Updates the three maps for the host's index and returns the data.
QCoro::Task<HostCreatorData> resolveHostCreatorData(DashboardHostCreatorData &cachedData, DashboardHostMatrices &cachedMatrices,
                                                    DashboardCacheOwners &cacheOwners, HostRepositoryPtr host);
// Blanks the cells whose module the host no longer lists.
HostCreatorData _checkPathModulesAgainstHostMainModuleList(const HostCreatorData &data, int hostIndex,
                                                           const QList<ModuleRepositoryPtr> &hostModules);
}  // namespace DashboardHostCreatorDataCacheHelper
