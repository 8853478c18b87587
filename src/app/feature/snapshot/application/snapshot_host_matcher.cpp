#include "feature/snapshot/application/snapshot_host_matcher.h"

#include <QHash>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Mask to total, visited in the order the masks first entered. Masks are
// dense (at most 2^16), so the index is a plain array.
class OrderedTotals {
public:
    explicit OrderedTotals(std::size_t masks) : m_index(masks, -1) {}
    bool contains(std::uint64_t mask) const { return m_index[mask] >= 0; }
    int at(std::uint64_t mask) const { return m_entries[m_index[mask]].second; }
    void set(std::uint64_t mask, int total)
    {
        if (m_index[mask] < 0) {
            m_index[mask] = static_cast<int>(m_entries.size());
            m_entries.emplace_back(mask, total);
        } else {
            m_entries[m_index[mask]].second = total;
        }
    }
    const std::vector<std::pair<std::uint64_t, int>> &entries() const { return m_entries; }

private:
    std::vector<std::pair<std::uint64_t, int>> m_entries;
    std::vector<int> m_index;
};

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

    const std::uint64_t full = (std::uint64_t(1) << m) - 1;
    const std::size_t masks = std::size_t(full) + 1;
    OrderedTotals best(masks);
    best.set(0, 0);
    // back[i][mask]: how present host i-1 reached mask; back[0] stays empty.
    std::vector<std::vector<std::optional<_HostMatchBackPointer>>> back(n + 1);
    for (int i = 0; i < n; ++i) {
        OrderedTotals next(masks);
        auto &steps = back[i + 1];
        steps.assign(masks, std::nullopt);
        for (const auto &[mask, total] : best.entries()) {
            if (!next.contains(mask) || total > next.at(mask)) {
                next.set(mask, total);
                steps[mask] = _HostMatchBackPointer{mask, std::nullopt};
            }
            for (int j = 0; j < m; ++j) {
                const std::uint64_t bit = std::uint64_t(1) << j;
                if ((mask & bit) || score[i][j] <= 0)
                    continue;
                const int t = total + score[i][j];
                const std::uint64_t nm = mask | bit;
                if (!next.contains(nm) || next.at(nm) < t) {
                    next.set(nm, t);
                    steps[nm] = _HostMatchBackPointer{mask, j};
                }
            }
        }
        best = std::move(next);
    }

    std::uint64_t mask = 0;
    if (best.contains(full)) {
        mask = full;
    } else {
        int top = -1;
        for (const auto &[candidate, total] : best.entries())
            if (total > top) {
                top = total;
                mask = candidate;
            }
    }

    std::vector<std::optional<int>> chosen(n);
    for (int i = n; i >= 1; --i) {
        const auto &step = back[i][mask];
        if (!step)
            continue;
        chosen[i - 1] = step->selectedIndex;
        mask = step->previousMask;
    }

    QList<SnapshotHost> result;
    result.reserve(n);
    for (int i = 0; i < n; ++i)
        result.append(chosen[i] ? selectedHosts[*chosen[i]] : SnapshotHost::empty());
    return result;
}
