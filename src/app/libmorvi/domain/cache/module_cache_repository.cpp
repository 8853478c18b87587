/*
 * Hands out caches in two forms. A repository from sharedFor() is one object for its owner while
 * somebody holds it, and its facePlateCache() wraps a single common cache; one constructed
 * directly gives a new cache per call.
 */
#include "libmorvi/domain/cache/module_cache_repository.h"

#include <QHash>

namespace libmorvi {

std::shared_ptr<ModuleCacheRepository> ModuleCacheRepository::sharedFor(const void *owner)
{
    // Weak entries keep no repository alive: after the last holder lets go, lock() gives null and
    // a new one is built.
    static QHash<const void *, std::weak_ptr<ModuleCacheRepository>> caches;
    if (auto cache = caches.value(owner).lock())
        return cache;
    // Forget owners whose modules are all gone.
    caches.removeIf([](const auto &entry) { return entry.value().expired(); });
    auto cache = std::make_shared<ModuleCacheRepository>();
    cache->m_sharedFacePlates = std::make_shared<Cache<ModelDescription, FacePlate>>();
    cache->m_sharedMeteringRives = std::make_unique<Cache<ModelDescription, RiveFilePtr>>();
    caches.insert(owner, cache);
    return cache;
}

std::unique_ptr<CacheBase<ModelDescription, FacePlate>> ModuleCacheRepository::facePlateCache() const
{
    if (m_sharedFacePlates)
        return std::make_unique<SharedCache<ModelDescription, FacePlate>>(m_sharedFacePlates);
    return std::make_unique<Cache<ModelDescription, FacePlate>>();
}

std::unique_ptr<SingleValueCacheBase<RiveFilePtr>> ModuleCacheRepository::meteringRiveCache() const
{
    return std::make_unique<SingleValueCache<RiveFilePtr>>();
}

}  // namespace libmorvi
