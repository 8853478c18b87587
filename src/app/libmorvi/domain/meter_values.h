#pragma once

#include <QVarLengthArray>

#include <algorithm>
#include <initializer_list>
#include <ostream>
#include <utility>

// The latest value of each meter object that changed, by object number, as
// a module's meters hand them to the views: a few values per module and
// frame. Kept sorted in place, so that putting a frame's values together
// allocates nothing (a map allocated a node per value, tens of thousands a
// second at a hundred hosts).
class MeterValues {
public:
    using Entry = std::pair<int, double>;

    class const_iterator {
    public:
        const_iterator() = default;
        explicit const_iterator(const Entry *e) : m_entry(e) {}
        int key() const { return m_entry->first; }
        double value() const { return m_entry->second; }
        const double &operator*() const { return m_entry->second; }
        const_iterator &operator++()
        {
            ++m_entry;
            return *this;
        }
        bool operator==(const const_iterator &) const = default;

    private:
        const Entry *m_entry = nullptr;
    };

    MeterValues() = default;
    MeterValues(std::initializer_list<Entry> entries)
    {
        for (const auto &e : entries)
            insert(e.first, e.second);
    }

    void insert(int key, double value)
    {
        auto *it = lowerBound(key);
        if (it != m_entries.end() && it->first == key)
            it->second = value;
        else
            m_entries.insert(it, Entry{key, value});
    }
    // Every value of the other, over this one's.
    void insert(const MeterValues &other)
    {
        for (const auto &e : other.m_entries)
            insert(e.first, e.second);
    }
    const_iterator constFind(int key) const
    {
        const auto *it = lowerBound(key);
        return it != m_entries.end() && it->first == key ? const_iterator(it) : cend();
    }
    bool contains(int key) const { return constFind(key) != cend(); }
    double value(int key, double otherwise = 0) const
    {
        const auto it = constFind(key);
        return it == cend() ? otherwise : it.value();
    }
    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    // Keeps its room for the next frame's values.
    void clear() { m_entries.resize(0); }

    const_iterator cbegin() const { return const_iterator(m_entries.cbegin()); }
    const_iterator cend() const { return const_iterator(m_entries.cend()); }
    const_iterator begin() const { return cbegin(); }
    const_iterator end() const { return cend(); }

    bool operator==(const MeterValues &other) const
    {
        return std::equal(m_entries.begin(), m_entries.end(), other.m_entries.begin(), other.m_entries.end());
    }

private:
    Entry *lowerBound(int key)
    {
        return std::lower_bound(m_entries.begin(), m_entries.end(), key, [](const Entry &e, int k) { return e.first < k; });
    }
    const Entry *lowerBound(int key) const
    {
        return std::lower_bound(m_entries.cbegin(), m_entries.cend(), key, [](const Entry &e, int k) { return e.first < k; });
    }

    QVarLengthArray<Entry, 16> m_entries;
};

inline void PrintTo(const MeterValues &values, std::ostream *os)
{
    *os << '{';
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        *os << ' ' << it.key() << '=' << it.value();
    *os << " }";
}
