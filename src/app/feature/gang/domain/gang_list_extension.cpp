/*
 * Answers questions about a gang list by scanning it from the front: which colours are free, what
 * colour a slot shows, where a gang sits. getGang relies on getIndex, so both settle on the same
 * first match.
 */
#include "feature/gang/domain/gang_list_extension.h"

#include "feature/gang/domain/gang_color.h"

#include <algorithm>

namespace GangListExtension {

QList<int> availableColorIds(const QList<Gang> &gangs)
{
    QList<int> out;
    for (int id = 1; id <= 8; ++id) {
        // A gang of one member leaves its colour free: with active gangs in 1 and 3 and an
        // inactive one in 2, the result is 2, 4, 5, 6, 7, 8.
        const bool taken = std::any_of(gangs.begin(), gangs.end(),
                                       [id](const Gang &g) { return g.isActive() && g.data.gangColorId == id; });
        if (!taken)
            out << id;
    }
    return out;
}

std::optional<std::uint32_t> getColor(const QList<Gang> &gangs, const QString &hostUrl, int slotNumber)
{
    const GangedModule member{hostUrl, slotNumber};
    for (const auto &g : gangs) {
        if (!g.data.moduleSerialNumbers.contains(member))
            continue;
        // The first gang holding the member decides. The search ends here even if a later, active
        // gang holds it too.
        if (!g.isActive())
            return std::nullopt;
        const auto color = GangColor::fromId(g.data.gangColorId);
        return color ? std::optional<std::uint32_t>(color->color) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<Gang> getGang(const QList<Gang> &gangs, const GangKey &key)
{
    const auto index = getIndex(gangs, key);
    return index ? std::optional<Gang>(gangs.at(*index)) : std::nullopt;
}

std::optional<int> getIndex(const QList<Gang> &gangs, const GangKey &key)
{
    // Id and colour must both match, since the id alone would stop at the first gang of the model.
    for (int i = 0; i < gangs.size(); ++i)
        if (gangs.at(i).key() == key)
            return i;
    return std::nullopt;
}

QList<GangData> gangData(const QList<Gang> &gangs)
{
    QList<GangData> out;
    out.reserve(gangs.size());
    for (const auto &g : gangs)
        out << g.data;
    return out;
}

}  // namespace GangListExtension
