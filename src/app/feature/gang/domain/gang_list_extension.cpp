#include "feature/gang/domain/gang_list_extension.h"

#include "feature/gang/domain/gang_color.h"

#include <algorithm>

namespace GangListExtension {

QList<int> availableColorIds(const QList<GangData> &gangs)
{
    QList<int> out;
    for (int id = 1; id <= 8; ++id) {
        const bool taken = std::any_of(gangs.begin(), gangs.end(),
                                       [id](const GangData &g) { return g.isActive() && g.gangColorId == id; });
        if (!taken)
            out << id;
    }
    return out;
}

std::optional<std::uint32_t> getColor(const QList<GangData> &gangs, const QString &hostUrl, int slotNumber)
{
    const GangedModule member{hostUrl, slotNumber};
    for (const auto &g : gangs) {
        if (!g.moduleSerialNumbers.contains(member))
            continue;
        if (!g.isActive())
            return std::nullopt;
        const auto color = GangColor::fromId(g.gangColorId);
        return color ? std::optional<std::uint32_t>(color->color) : std::nullopt;
    }
    return std::nullopt;
}

}  // namespace GangListExtension
