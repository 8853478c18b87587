/*
 * Labels sit in a flat list searched from the front; insert keeps one entry for each slot, so the
 * first match is the only one.
 */
#include "feature/host/domain/host_slot_labels.h"

bool SlotLabelMap::contains(int slot) const
{
    for (const auto &e : m_entries)
        if (e.first == slot)
            return true;
    return false;
}

QString SlotLabelMap::value(int slot) const
{
    for (const auto &e : m_entries)
        if (e.first == slot)
            return e.second;
    return {};
}

void SlotLabelMap::insert(int slot, const QString &label)
{
    for (auto &e : m_entries) {
        if (e.first == slot) {
            e.second = label;
            return;
        }
    }
    m_entries.append({slot, label});
}

QList<int> SlotLabelMap::keys() const
{
    QList<int> k;
    for (const auto &e : m_entries)
        k << e.first;
    return k;
}

// Same order as keys(), so the label at an index belongs to the slot at that index.
QStringList SlotLabelMap::values() const
{
    QStringList v;
    for (const auto &e : m_entries)
        v << e.second;
    return v;
}
