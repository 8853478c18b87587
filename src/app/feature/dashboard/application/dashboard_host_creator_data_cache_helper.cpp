/*
 * Resolves one host's paths from its device matrix and reuses the cached result while the host,
 * its module instances and the matrix stay the same. A fresh or cached result then passes a check
 * that clears modules the host no longer lists. The three maps belong to the caller and are
 * updated together under the host's index, so they must outlive the coroutine.
 */
#include "feature/dashboard/application/dashboard_host_creator_data_cache_helper.h"

#include "core/log/log.h"

namespace DashboardHostCreatorDataCacheHelper {

namespace {
bool listed(const ModuleRepositoryPtr &module, const QList<ModuleRepositoryPtr> &hostModules)
{
    // Another instance with the same host URL and id also counts as listed, so the check does not
    // depend on the pointer alone.
    for (const auto &m : hostModules)
        if (m && (m == module || (m->hostUrl() == module->hostUrl() && m->id() == module->id())))
            return true;
    return false;
}
}  // namespace

QCoro::Task<HostCreatorData> resolveHostCreatorData(DashboardHostCreatorData &cachedData, DashboardHostMatrices &cachedMatrices,
                                                    DashboardCacheOwners &cacheOwners, HostRepositoryPtr host)
{
    const int index = host->index();
    const HostMatrix current = host->currentHostMatrix();
    // A host without a matrix is treated as having an empty one, which can be compared and cached
    // like any other.
    const BoolMatrix currentMatrix = current ? *current : BoolMatrix{};
    // An entry filled by another host at this index, or for other module
    // instances (one left, or came back), is no cache for this one.
    const QList<ModuleRepositoryPtr> modules = host->moduleRepositories();
    const DashboardCacheOwner owner{host->deviceUrl(), modules};
    const bool owned = cacheOwners.value(index) == owner;
    std::optional<HostCreatorData> cached;
    if (owned && cachedData.contains(index))
        cached = cachedData.value(index);
    const bool routingChanged = !owned || !cachedMatrices.contains(index) || !compareMatrix(cachedMatrices.value(index), currentMatrix);

    HostCreatorData data;
    if (!cached || routingChanged) {
        try {
            data = co_await host->hostCreatorDataFromCurrentHostMatrixWithoutSCProcessing();
        } catch (...) {
            // A failed reading falls back to the cached paths if they belong to this owner, else
            // to the host's own creator data.
            data = cached ? *cached : host->hostCreatorData();
        }
    } else {
        data = *cached;
    }
    data = _checkPathModulesAgainstHostMainModuleList(data, index, modules);
    // The matrix and owner stored are those taken before the wait. If either changed during the
    // reading, the next call sees a difference and reads again.
    cachedMatrices.insert(index, copyMatrix(currentMatrix));
    cachedData.insert(index, data);
    cacheOwners.insert(index, owner);
    co_return data;
}

HostCreatorData _checkPathModulesAgainstHostMainModuleList(const HostCreatorData &data, int hostIndex,
                                                           const QList<ModuleRepositoryPtr> &hostModules)
{
    // An empty host list gives nothing to check against; without this return every module would be
    // cleared.
    if (data.paths.isEmpty() || hostModules.isEmpty())
        return data;
    bool anyModule = false;
    for (const auto &p : data.paths)
        for (const auto &m : p.moduleRepositories)
            anyModule = anyModule || m != nullptr;
    if (!anyModule)
        return data;

    int removed = 0;
    QList<Path> paths = data.paths;
    for (int j = 0; j < paths.size(); ++j) {
        auto &cells = paths[j].moduleRepositories;
        for (auto &cell : cells) {
            if (!cell || listed(cell, hostModules))
                continue;
            Log::w(QStringLiteral(
                       "DashboardHostCreatorDataCacheHelper - Module not found in host main modules list. Host index: %1, Path index: "
                       "%2, Module id: %3, Slot: %4")
                       .arg(hostIndex)
                       .arg(j)
                       .arg(cell->id())
                       .arg(cell->slotNumber()));
            // The cell is set to null rather than removed, so the other modules of the path keep
            // their positions.
            cell = nullptr;
            ++removed;
        }
    }
    if (removed == 0)
        return data;
    Log::w(QStringLiteral(
               "DashboardHostCreatorDataCacheHelper - Removed %1 invalid path module(s) not present in host main modules list for host "
               "index %2")
               .arg(removed)
               .arg(hostIndex));
    HostCreatorData out = data;
    out.paths = paths;
    return out;
}

}  // namespace DashboardHostCreatorDataCacheHelper
