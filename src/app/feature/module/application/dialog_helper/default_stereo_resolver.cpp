/*
 * Looks for the module's other slot on the same device, first among the modules of its host, and
 * returns the two in slot order; a null module gives an empty pair.
 */
#include "feature/module/application/dialog_helper/default_stereo_resolver.h"

StereoPair DefaultStereoResolver::resolve(const ModuleRepositoryPtr &module, const QList<HostRepositoryPtr> &hosts,
                                          const QList<Path> &editorPaths) const
{
    if (!module)
        return {};
    QList<ModuleRepositoryPtr> candidates;
    bool hostFound = false;
    for (const auto &host : hosts) {
        if (host && host->url() == module->hostUrl()) {
            candidates = host->moduleRepositories();
            hostFound = true;
            break;
        }
    }
    // A listed host that holds no partner does not lead to a search of the paths.
    if (!hostFound) {
        for (const auto &path : editorPaths)
            candidates << path.moduleRepositories;
    }

    ModuleRepositoryPtr partner;
    for (const auto &candidate : candidates) {
        if (candidate && candidate->deviceUrl() == module->deviceUrl() && candidate->slotNumber() != module->slotNumber()) {
            partner = candidate;
            break;
        }
    }
    if (!partner)
        return {module, nullptr, false};
    // Slot 4 with a partner in slot 3 gives {3, 4, true}; asked from slot 3, the result is {3, 4,
    // false}.
    if (module->slotNumber() >= partner->slotNumber())
        return {partner, module, true};
    return {module, partner, false};
}
