#pragma once

#include "libmorvi/domain/cache/cache.h"
#include "libmorvi/domain/cache/single_value_cache.h"
#include "libmorvi/domain/model_description.h"
#include "libmorvi/domain/module.h"
#include "libmorvi/domain/rive_file_data.h"

#include <QImage>
#include <QStringList>

#include <memory>

namespace libmorvi {

// The caches of one module data repository, keyed by model description.
class ModuleCacheRepositoryBase {
public:
    virtual ~ModuleCacheRepositoryBase() = default;

    virtual CacheBase<ModelDescription, RiveFilePtr> &boardRiveCache() = 0;
    virtual CacheBase<ModelDescription, RiveFileData> &riveJsonCache() = 0;
    virtual CacheBase<ModelDescription, QStringList> &portsCache() = 0;
    // A new, empty cache on every call: the faceplate picture and the meter
    // animation are fetched again each time.
    virtual std::unique_ptr<CacheBase<ModelDescription, QImage>> facePlateCache() const = 0;
    virtual std::unique_ptr<SingleValueCacheBase<RiveFilePtr>> meteringRiveCache() const = 0;
};

class ModuleCacheRepository final : public ModuleCacheRepositoryBase {
public:
    CacheBase<ModelDescription, RiveFilePtr> &boardRiveCache() override { return m_boardRive; }
    CacheBase<ModelDescription, RiveFileData> &riveJsonCache() override { return m_riveJson; }
    CacheBase<ModelDescription, QStringList> &portsCache() override { return m_ports; }
    std::unique_ptr<CacheBase<ModelDescription, QImage>> facePlateCache() const override;
    std::unique_ptr<SingleValueCacheBase<RiveFilePtr>> meteringRiveCache() const override;

private:
    Cache<ModelDescription, RiveFilePtr> m_boardRive;
    Cache<ModelDescription, RiveFileData> m_riveJson;
    Cache<ModelDescription, QStringList> m_ports;
};

}  // namespace libmorvi
