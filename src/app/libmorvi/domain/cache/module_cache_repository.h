#pragma once

#include "libmorvi/domain/cache/cache.h"
#include "libmorvi/domain/cache/fetch_flights.h"
#include "libmorvi/domain/cache/single_value_cache.h"
#include "libmorvi/domain/model_description.h"
#include "libmorvi/domain/module.h"
#include "libmorvi/domain/rive_file_data.h"

#include <QImage>
#include <nlohmann/json.hpp>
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
    virtual std::unique_ptr<CacheBase<ModelDescription, FacePlate>> facePlateCache() const = 0;
    virtual std::unique_ptr<SingleValueCacheBase<RiveFilePtr>> meteringRiveCache() const = 0;
    // Where set (a shared repository), the meter animation is held by model
    // description like the board file, and a module of a model already held
    // downloads none; otherwise every module fetches its own.
    virtual CacheBase<ModelDescription, RiveFilePtr> *meteringRiveCacheByModel() { return nullptr; }

    // Decodes under way, shared as far as the caches above are (the
    // faceplate's where its cache is shared).
    FetchFlights<ModelDescription, RiveFilePtr> &boardRiveDecodes() { return m_boardRiveDecodes; }
    FetchFlights<ModelDescription, RiveFileData> &riveJsonDecodes() { return m_riveJsonDecodes; }
    FetchFlights<ModelDescription, FacePlate> &facePlateDecodes() { return m_facePlateDecodes; }
    FetchFlights<ModelDescription, RiveFilePtr> &meteringRiveDecodes() { return m_meteringRiveDecodes; }

private:
    FetchFlights<ModelDescription, RiveFilePtr> m_meteringRiveDecodes;
    FetchFlights<ModelDescription, RiveFilePtr> m_boardRiveDecodes;
    FetchFlights<ModelDescription, RiveFileData> m_riveJsonDecodes;
    FetchFlights<ModelDescription, FacePlate> m_facePlateDecodes;
};

// A cache that forwards to one held elsewhere.
template<class K, class V>
class SharedCache final : public CacheBase<K, V> {
public:
    explicit SharedCache(std::shared_ptr<CacheBase<K, V>> cache) : m_cache(std::move(cache)) {}
    std::optional<V> getValue(const K &key) const override { return m_cache->getValue(key); }
    void storeValue(const K &key, V value) override { m_cache->storeValue(key, std::move(value)); }

private:
    std::shared_ptr<CacheBase<K, V>> m_cache;
};

class ModuleCacheRepository final : public ModuleCacheRepositoryBase {
public:
    // One cache for every module repository that shares `owner` (the holder
    // of parsed animation files), alive while one of them holds it: modules
    // of one model then download and parse its files once, and hold one copy.
    static std::shared_ptr<ModuleCacheRepository> sharedFor(const void *owner);

    CacheBase<ModelDescription, RiveFilePtr> &boardRiveCache() override { return m_boardRive; }
    CacheBase<ModelDescription, RiveFileData> &riveJsonCache() override { return m_riveJson; }
    CacheBase<ModelDescription, QStringList> &portsCache() override { return m_ports; }
    // The faceplate's bytes as served, for the module repositories.
    CacheBase<ModelDescription, QByteArray> &facePlatePngCache() { return m_facePlatePngs; }
    // The parsed "rive.json" of a model, for the module repositories.
    CacheBase<ModelDescription, std::shared_ptr<const nlohmann::ordered_json>> &descriptionCache() { return m_descriptions; }
    std::unique_ptr<CacheBase<ModelDescription, FacePlate>> facePlateCache() const override;
    std::unique_ptr<SingleValueCacheBase<RiveFilePtr>> meteringRiveCache() const override;
    CacheBase<ModelDescription, RiveFilePtr> *meteringRiveCacheByModel() override { return m_sharedMeteringRives.get(); }

private:
    Cache<ModelDescription, RiveFilePtr> m_boardRive;
    Cache<ModelDescription, RiveFileData> m_riveJson;
    Cache<ModelDescription, QStringList> m_ports;
    Cache<ModelDescription, std::shared_ptr<const nlohmann::ordered_json>> m_descriptions;
    Cache<ModelDescription, QByteArray> m_facePlatePngs;
    // Set on a shared repository only: there the faceplate of a model is
    // fetched once; a repository of its own fetches it on every call.
    std::shared_ptr<CacheBase<ModelDescription, FacePlate>> m_sharedFacePlates;
    // Likewise the meter animation of a model.
    std::unique_ptr<Cache<ModelDescription, RiveFilePtr>> m_sharedMeteringRives;
};

}  // namespace libmorvi
