#pragma once

#include <QHash>

#include <optional>

namespace libmorvi {

// A map whose first value per key stays: later stores under a key are ignored.
template<class K, class V>
class CacheBase {
public:
    virtual ~CacheBase() = default;
    virtual std::optional<V> getValue(const K &key) const = 0;
    virtual void storeValue(const K &key, V value) = 0;
};

template<class K, class V>
class Cache final : public CacheBase<K, V> {
public:
    std::optional<V> getValue(const K &key) const override
    {
        const auto it = m_values.constFind(key);
        if (it == m_values.cend())
            return std::nullopt;
        return *it;
    }
    void storeValue(const K &key, V value) override
    {
        if (!m_values.contains(key))
            m_values.insert(key, std::move(value));
    }

private:
    QHash<K, V> m_values;
};

}  // namespace libmorvi
