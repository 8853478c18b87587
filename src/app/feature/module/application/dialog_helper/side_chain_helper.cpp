/*
 * Counts the busses that have a path index on the first host with a matching URL, passing over
 * null entries in the list.
 */
#include "feature/module/application/dialog_helper/side_chain_helper.h"

namespace SideChainHelper {
int getBussesCount(const QList<HostRepositoryPtr> &editorHosts, const DeviceUrl &hostUrl)
{
    for (const auto &host : editorHosts) {
        if (!host || host->url() != hostUrl)
            continue;
        int count = 0;
        for (const auto &bus : host->hostCreatorData().busses)
            count += bus.pathIndex.has_value() ? 1 : 0;
        return count;
    }
    return 0;
}
}  // namespace SideChainHelper
