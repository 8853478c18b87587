#pragma once

#include "async/completer.h"

#include <QHash>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace libmorvi {

// Work under way, by key. Modules of one model start together and would
// each decode the same file; a caller that finds a decode running waits for
// its value instead. Only for local work: waiting on a fetch from another
// device would make a module wait for a device that may not answer.
// Nothing is kept once a flight ends: the caches keep the values.
template<class K, class V>
class FetchFlights {
    struct Entry {
        quint64 id = 0;
        morvi::Completer<V> done;
    };
    using Map = QHash<K, Entry>;

public:
    // One running fetch. Its end reaches the waiters: complete() or fail(),
    // or, when neither was called, a failure on destruction (an abandoned
    // fetch must not leave anyone waiting).
    class Flight {
    public:
        Flight(std::shared_ptr<Map> map, K key, quint64 id, morvi::Completer<V> done)
            : m_map(std::move(map)), m_key(std::move(key)), m_id(id), m_done(std::move(done))
        {
        }
        Flight(Flight &&o) noexcept : m_map(std::move(o.m_map)), m_key(std::move(o.m_key)), m_id(o.m_id), m_done(std::move(o.m_done)) {}
        Flight(const Flight &) = delete;
        Flight &operator=(const Flight &) = delete;
        Flight &operator=(Flight &&) = delete;
        ~Flight() { fail(std::make_exception_ptr(std::runtime_error("the fetch ended without a value"))); }

        void complete(V value)
        {
            if (release())
                m_done.complete(std::move(value));
        }
        void fail(std::exception_ptr error)
        {
            if (release())
                m_done.fail(std::move(error));
        }

    private:
        bool release()
        {
            if (!m_map)
                return false;
            const auto it = m_map->find(m_key);
            if (it != m_map->end() && it->id == m_id)
                m_map->erase(it);
            m_map.reset();
            return true;
        }

        std::shared_ptr<Map> m_map;
        K m_key;
        quint64 m_id = 0;
        morvi::Completer<V> m_done;
    };

    // The end of the fetch under `key` that is running, if one is.
    std::optional<morvi::Completer<V>> running(const K &key) const
    {
        const auto it = m_map->constFind(key);
        if (it == m_map->cend())
            return std::nullopt;
        return it->done;
    }

    // Starts a fetch under `key`. While another one runs under it, that one
    // stays the one that callers find.
    Flight start(const K &key)
    {
        morvi::Completer<V> done;
        const quint64 id = ++m_lastId;
        if (!m_map->contains(key))
            m_map->insert(key, Entry{id, done});
        return Flight(m_map, key, id, done);
    }

    bool isRunning(const K &key) const { return m_map->contains(key); }

private:
    // Shared with the flights, which may end after this is gone.
    std::shared_ptr<Map> m_map = std::make_shared<Map>();
    quint64 m_lastId = 0;
};

// The value of the fetch running under `key`, once it ends; nothing when
// none runs or it failed (the caller then fetches on its own).
template<class K, class V>
QCoro::Task<std::optional<V>> joinRunning(const FetchFlights<K, V> &flights, K key)
{
    const std::optional<morvi::Completer<V>> running = flights.running(key);
    if (!running)
        co_return std::nullopt;
    std::optional<V> value;
    try {
        value = co_await *running;
    } catch (...) {
    }
    co_return value;
}

}  // namespace libmorvi
