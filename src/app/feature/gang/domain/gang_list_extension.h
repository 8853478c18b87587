#pragma once

#include "feature/gang/domain/gang_data.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// Queries over a list of gangs, in list order.
namespace GangListExtension {
// 1 to 8 without the colour of every active gang.
QList<int> availableColorIds(const QList<GangData> &gangs);
// ARGB colour of the first gang with that member, when that gang is active
// and its colour id is known; nullopt otherwise.
std::optional<std::uint32_t> getColor(const QList<GangData> &gangs, const QString &hostUrl, int slotNumber);
}  // namespace GangListExtension
