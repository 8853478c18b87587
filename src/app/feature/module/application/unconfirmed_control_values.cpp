/*
 * Keeps a queue of sent values for each object and shortens it as the device reports back. Entries
 * are compared exactly, so callers of record and forget must pass the form travelValue gives,
 * which onNotification applies to device values itself.
 */
#include "feature/module/application/unconfirmed_control_values.h"

#include <algorithm>
#include <cmath>

double UnconfirmedControlValues::truncateDecimals(double v)
{
    if (!std::isfinite(v))
        return v;
    // 1.23456 becomes 1.2345 and -1.23456 becomes -1.2345.
    return std::trunc(v * 10000.0) / 10000.0;
}

double UnconfirmedControlValues::travelValue(double v)
{
    // 0.7 is 0.69999999 as a float and so becomes 0.6999.
    return truncateDecimals(static_cast<double>(static_cast<float>(v)));
}

bool UnconfirmedControlValues::removeUntilMatch(QList<double> &list, double value)
{
    const auto at = list.indexOf(value);
    if (at < 0)
        return false;
    // Entries before the match were sent earlier and count as settled too: 1, 2, 3 matched with 2
    // leaves 3.
    list.remove(0, at + 1);
    return true;
}

void UnconfirmedControlValues::record(int objectNumber, double travel)
{
    m_values[objectNumber].append(travel);
    // After a new send, an equal device value may be its echo and no longer counts as a repeat.
    m_lastMatched.remove(objectNumber);
}

bool UnconfirmedControlValues::isEmpty() const
{
    return std::all_of(m_values.cbegin(), m_values.cend(), [](const QList<double> &l) { return l.isEmpty(); });
}

int UnconfirmedControlValues::count(int objectNumber) const
{
    const auto it = m_values.constFind(objectNumber);
    return it == m_values.constEnd() ? 0 : static_cast<int>(it->size());
}

const double *UnconfirmedControlValues::lastSent(int objectNumber) const
{
    const auto it = m_values.constFind(objectNumber);
    if (it == m_values.constEnd() || it->isEmpty())
        return nullptr;
    return &it->constLast();
}

void UnconfirmedControlValues::onNotification(int objectNumber, double value)
{
    if (objectNumber == ignoredObjectNumber)
        return;
    auto it = m_values.find(objectNumber);
    if (it == m_values.end() || it->isEmpty())
        return;
    const double travel = travelValue(value);
    if (removeUntilMatch(*it, travel)) {
        m_lastMatched.insert(objectNumber, travel);
        return;
    }
    const auto last = m_lastMatched.constFind(objectNumber);
    if (last != m_lastMatched.constEnd() && *last == travel)
        return;
    // Neither an echo nor a repeat, so the oldest entry gives way.
    it->removeFirst();
}

void UnconfirmedControlValues::forget(int objectNumber, double travel)
{
    auto it = m_values.find(objectNumber);
    if (it == m_values.end())
        return;
    const auto at = it->lastIndexOf(travel);
    if (at >= 0)
        it->remove(at);
    if (it->isEmpty())
        m_values.erase(it);
}
