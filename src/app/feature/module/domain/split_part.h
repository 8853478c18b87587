#pragma once

#include "core/enums/app_enums.h"
#include "core/json/json.h"

#include <QList>
#include <QString>

#include <optional>

// One half of a split module placed in an editor path.
class SplitPart {
public:
    SplitPart() = default;
    SplitPart(ModuleSplitPart moduleSplitPart, int creatorIndex, int pathIndex, int moduleRepoIndex)
        : moduleSplitPart(moduleSplitPart), creatorIndex(creatorIndex), pathIndex(pathIndex), moduleRepoIndex(moduleRepoIndex)
    {
    }

    ModuleSplitPart moduleSplitPart = ModuleSplitPart::left;
    int creatorIndex = -1;  // editor column
    int pathIndex = -1;  // host path
    int moduleRepoIndex = -1;  // row of the path's module list

    struct Changes {
        std::optional<int> creatorIndex = std::nullopt;
        std::optional<int> pathIndex = std::nullopt;
        std::optional<int> moduleRepoIndex = std::nullopt;
    };
    // The part itself never changes.
    SplitPart copyWith(const Changes &c) const;

    Json toJson() const;
    // Lenient: integers may come as texts, anything unreadable gives -1, an
    // unknown part name gives left.
    static SplitPart fromJson(const Json &map);
    QString toString() const;

    friend bool operator==(const SplitPart &, const SplitPart &) = default;
};

namespace SplitPartListExtension {
// With pathIndex given and not -1: the first part with that pathIndex and
// row; failing that (or without pathIndex) the first with that creatorIndex
// and row; -1 when none.
int findSplitPartIndex(const QList<SplitPart> &parts, int creatorIndex, int moduleRepoIndex, std::optional<int> pathIndex = std::nullopt);
}  // namespace SplitPartListExtension
