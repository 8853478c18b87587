#include "libmorvi/domain/cache/module_cache_repository.h"

namespace libmorvi {

std::unique_ptr<CacheBase<ModelDescription, QImage>> ModuleCacheRepository::facePlateCache() const
{
    return std::make_unique<Cache<ModelDescription, QImage>>();
}

std::unique_ptr<SingleValueCacheBase<RiveFilePtr>> ModuleCacheRepository::meteringRiveCache() const
{
    return std::make_unique<SingleValueCache<RiveFilePtr>>();
}

}  // namespace libmorvi
