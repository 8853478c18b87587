/*
 * Keeps one optional value behind an abstract interface; getValue() gives a copy, or nullopt
 * before the first setValue().
 */
#pragma once

#include <optional>

namespace libmorvi {

// One value; the first one set stays.
template<class V>
class SingleValueCacheBase {
public:
    virtual ~SingleValueCacheBase() = default;
    virtual std::optional<V> getValue() const = 0;
    virtual void setValue(V value) = 0;
};

template<class V>
class SingleValueCache final : public SingleValueCacheBase<V> {
public:
    std::optional<V> getValue() const override { return m_value; }
    void setValue(V value) override
    {
        // For a pointer type, a stored null also counts as set and blocks later values.
        if (!m_value)
            m_value = std::move(value);
    }

private:
    std::optional<V> m_value;
};

}  // namespace libmorvi
