#pragma once

#include "feature/host/domain/host_repository.h"
#include "feature/host/domain/path.h"
#include "feature/module/domain/module_repository.h"

#include <QList>

// The two instances of a dual-mono pair, lower slot first.
struct StereoPair {
    ModuleRepositoryPtr first;
    ModuleRepositoryPtr second;  // none without a partner
    bool swapped = false;  // the module asked about is `second`

    friend bool operator==(const StereoPair &, const StereoPair &) = default;
};

// Finds the partner of a module so that the module dialog can show both
// instances of a dual-mono pair.
class ModuleStereoResolver {
public:
    virtual ~ModuleStereoResolver() = default;
    // hosts: the device manager's host list; editorPaths: the editor's current
    // columns, searched when the module's host is not in the list.
    virtual StereoPair resolve(const ModuleRepositoryPtr &module, const QList<HostRepositoryPtr> &hosts,
                               const QList<Path> &editorPaths) const = 0;
};

class DefaultStereoResolver : public ModuleStereoResolver {
public:
    StereoPair resolve(const ModuleRepositoryPtr &module, const QList<HostRepositoryPtr> &hosts,
                       const QList<Path> &editorPaths) const override;
};
