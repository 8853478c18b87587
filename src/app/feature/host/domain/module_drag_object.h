#pragma once

#include "feature/module/domain/module_repository.h"
#include "feature/module/domain/split_part.h"

#include <optional>

// What a dragged module tile carries.
struct ModuleDragObject {
    ModuleRepositoryPtr moduleRepository;
    std::optional<int> fromModuleRepoIndex;  // the row it comes from
    std::optional<int> fromPathIndex;  // the path it comes from
    std::optional<SplitPart> splitPart;  // the split half dragged
};
