#pragma once

#include "feature/gang/domain/gang.h"
#include "feature/gang/domain/gang_data.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// Queries over a list of gangs, in list order. Every gang of one model has
// the same id, so a gang is looked up by its id and colour.
namespace GangListExtension {
// 1 to 8 without the colour of every active gang.
QList<int> availableColorIds(const QList<Gang> &gangs);
// ARGB colour of the first gang with that member, when that gang is active
// and its colour id is known; nullopt otherwise.
std::optional<std::uint32_t> getColor(const QList<Gang> &gangs, const QString &hostUrl, int slotNumber);
std::optional<Gang> getGang(const QList<Gang> &gangs, const GangKey &key);
std::optional<int> getIndex(const QList<Gang> &gangs, const GangKey &key);
// The data of every gang, in list order.
QList<GangData> gangData(const QList<Gang> &gangs);
}  // namespace GangListExtension
