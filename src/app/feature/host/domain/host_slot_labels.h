#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

// Slot number -> last non-empty label read, in insertion order.
class SlotLabelMap {
public:
    bool contains(int slot) const;
    // "" for a slot without a label.
    QString value(int slot) const;
    // Replaces the label of a known slot in place, appends a new one.
    void insert(int slot, const QString &label);
    QList<int> keys() const;
    QStringList values() const;
    int size() const { return static_cast<int>(m_entries.size()); }
    bool isEmpty() const { return m_entries.isEmpty(); }

    friend bool operator==(const SlotLabelMap &, const SlotLabelMap &) = default;

private:
    QList<std::pair<int, QString>> m_entries;
};

// A host's slot labels. Shares the repository's map: a holder sees later
// changes, and the map lives as long as any holder does.
class HostSlotLabels {
public:
    explicit HostSlotLabels(std::shared_ptr<const SlotLabelMap> map) : m_map(std::move(map)) {}

    const SlotLabelMap &hostSlotLabelMap() const { return *m_map; }
    // The labels as a new list, in insertion order.
    QStringList allLabels() const { return m_map->values(); }

    friend bool operator==(const HostSlotLabels &a, const HostSlotLabels &b) { return *a.m_map == *b.m_map; }

private:
    std::shared_ptr<const SlotLabelMap> m_map;
};
