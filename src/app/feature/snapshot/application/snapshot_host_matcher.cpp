/*
 * Assigns snapshot hosts to present hosts by dynamic programming over bit masks, where a set bit j
 * means that snapshot host j is used. Pairs are scored by the module GUIDs they share; then the
 * present hosts are taken one by one, carrying the best total per mask into the next step and
 * noting the choice behind it. At the end one mask is picked, and the notes are walked backwards
 * to recover the assignment. Time and memory at least double with each further snapshot host.
 */
#include "feature/snapshot/application/snapshot_host_matcher.h"

#include <QHash>

#include <bit>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Mask to total, visited in the order the masks first entered. Masks are
// dense (at most 2^16), so totals sit in a flat array by mask (-1: absent)
// beside the insertion order; one buffer serves every step.
class OrderedTotals {
public:
    explicit OrderedTotals(std::size_t masks) : m_total(masks, -1) { m_order.reserve(masks); }
    bool contains(std::uint64_t mask) const { return m_total[mask] >= 0; }
    int at(std::uint64_t mask) const { return m_total[mask]; }
    void set(std::uint64_t mask, int total)
    {
        // A mask is listed once, when it enters; raising its total later does not move it, which
        // keeps tie-breaking stable.
        if (m_total[mask] < 0)
            m_order.push_back(static_cast<std::uint32_t>(mask));
        m_total[mask] = total;
    }
    const std::vector<std::uint32_t> &order() const { return m_order; }
    void clear()
    {
        // Resets just the masks that were entered instead of wiping the whole array.
        for (const std::uint32_t mask : m_order)
            m_total[mask] = -1;
        m_order.clear();
    }

private:
    std::vector<int> m_total;
    std::vector<std::uint32_t> m_order;
};

// A step of the walk back, one byte per mask: the snapshot host given at
// that step, or one of the two marks. The mask before the step follows
// from it (the mask without that host's bit).
constexpr std::int8_t kNoStep = -2;
constexpr std::int8_t kLeftWithout = -1;

}  // namespace

int SnapshotHostMatcher::_presetModulesGuidOverlapScore(const QList<PresetModule> &currentModules,
                                                        const QList<PresetModule> &selectedModules)
{
    QHash<GUID, int> current;
    for (const auto &m : PresetModulesExt::removeDuplicationsFromStereo(currentModules))
        ++current[m.guid];
    QHash<GUID, int> selected;
    for (const auto &m : PresetModulesExt::removeDuplicationsFromStereo(selectedModules))
        ++selected[m.guid];
    int score = 0;
    // A GUID counts as often as both sides have it: A, A, B against A, B, B gives 1 + 1 = 2.
    for (auto it = current.cbegin(); it != current.cend(); ++it)
        if (auto other = selected.constFind(it.key()); other != selected.cend())
            score += std::min(it.value(), other.value());
    return score;
}

QList<SnapshotHost> SnapshotHostMatcher::matchAndOrderSelectedHosts(const QList<SnapshotHost> &selectedHosts,
                                                                    const QList<SnapshotHost> &currentHosts) const
{
    const int n = static_cast<int>(currentHosts.size());
    const int m = static_cast<int>(selectedHosts.size());
    if (n == 0)
        return {};
    if (m == 0)
        return QList<SnapshotHost>(n, SnapshotHost::empty());
    if (m > maxSnapshotHosts)
        throw std::length_error("too many snapshot hosts to match: " + std::to_string(m));

    std::vector<std::vector<int>> score(n, std::vector<int>(m, 0));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < m; ++j)
            score[i][j] = _presetModulesGuidOverlapScore(currentHosts[i].presetModules, selectedHosts[j].presetModules);

    // For m = 3 this is binary 111, which makes 8 masks.
    const std::uint64_t full = (std::uint64_t(1) << m) - 1;
    const std::size_t masks = std::size_t(full) + 1;
    OrderedTotals best(masks);
    OrderedTotals next(masks);
    best.set(0, 0);
    // back[i][mask]: how present host i-1 reached mask; back[0] stays empty.
    std::vector<std::vector<std::int8_t>> back(n + 1);
    for (int i = 0; i < n; ++i) {
        next.clear();
        auto &steps = back[i + 1];
        steps.assign(masks, kNoStep);
        const std::vector<int> &row = score[i];
        // Reading from best while writing to next keeps one present host from taking two snapshot
        // hosts.
        for (const std::uint32_t mask : best.order()) {
            const int total = best.at(mask);
            if (!next.contains(mask) || total > next.at(mask)) {
                next.set(mask, total);
                steps[mask] = kLeftWithout;
            }
            // The snapshot hosts not used yet, lowest first.
            for (std::uint64_t free = full & ~std::uint64_t(mask); free != 0; free &= free - 1) {
                // With m = 3 and mask binary 001, free is 110, so j is 1 and then 2.
                const int j = std::countr_zero(free);
                // A pair that shares nothing is not assigned, so the full mask can stay unreached
                // even when there are enough present hosts.
                if (row[j] <= 0)
                    continue;
                const int t = total + row[j];
                const std::uint64_t nm = mask | (std::uint64_t(1) << j);
                // The comparison is strict, so on a tie the choice found first stays.
                if (!next.contains(nm) || next.at(nm) < t) {
                    next.set(nm, t);
                    steps[nm] = static_cast<std::int8_t>(j);
                }
            }
        }
        std::swap(best, next);
    }

    std::uint64_t mask = 0;
    // Placing every snapshot host beats a higher total. With rows {5, 1} and {1, 0}, the full mask
    // has total 2 and wins over mask 01 with total 5.
    if (best.contains(full)) {
        mask = full;
    } else {
        // Starts below zero so that mask 0 with total 0 can be picked when nothing matched; on a
        // tie the mask entered first wins.
        int top = -1;
        for (const std::uint32_t candidate : best.order())
            if (best.at(candidate) > top) {
                top = best.at(candidate);
                mask = candidate;
            }
    }

    std::vector<std::optional<int>> chosen(n);
    for (int i = n; i >= 1; --i) {
        const std::int8_t step = back[i][mask];
        if (step == kNoStep)
            continue;
        // Going back clears the bit of the host taken: step 1 at mask binary 011 leads to 001.
        const _HostMatchBackPointer pointer = step == kLeftWithout ? _HostMatchBackPointer{mask, std::nullopt}
                                                                   : _HostMatchBackPointer{mask & ~(std::uint64_t(1) << step), int(step)};
        chosen[i - 1] = pointer.selectedIndex;
        mask = pointer.previousMask;
    }

    // Holds one entry per present host, in their order; snapshot hosts that were not chosen drop
    // out.
    QList<SnapshotHost> result;
    result.reserve(n);
    for (int i = 0; i < n; ++i)
        result.append(chosen[i] ? selectedHosts[*chosen[i]] : SnapshotHost::empty());
    return result;
}
