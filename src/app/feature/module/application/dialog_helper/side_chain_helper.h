#pragma once

#include "feature/device/domain/device_url.h"
#include "feature/host/domain/host_repository.h"

#include <QList>

namespace SideChainHelper {
// The busses of that host (in the editor's host list) that a path feeds;
// 0 when the host is not there. The dialog offers a side chain only then.
int getBussesCount(const QList<HostRepositoryPtr> &editorHosts, const DeviceUrl &hostUrl);
}  // namespace SideChainHelper
