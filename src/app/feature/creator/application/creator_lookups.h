#pragma once

#include "feature/host/domain/host_repository.h"
#include "feature/host/domain/path.h"

#include <QList>

#include <qcoro/qcorotask.h>

#include <string>

namespace CreatorLookups {
// The first host at that device URL; nullptr when none.
HostRepositoryPtr hostByUrl(const QList<HostRepositoryPtr> &hosts, const DeviceUrl &url);
// The host at that position; nullptr outside the list.
HostRepositoryPtr hostAt(const QList<HostRepositoryPtr> &hosts, int index);
// The module's host; nullptr when none.
HostRepositoryPtr hostOf(const QList<HostRepositoryPtr> &hosts, const ModuleRepository &module);
bool hasModule(const Path &path);
// A new free path with that many empty cells.
Path freePath(int creatorPathIndex, int cells);
// Runs a host operation nobody waits for; the host stays alive until it ends
// and its error is logged.
void spawnHostCall(HostRepositoryPtr host, QCoro::Task<void> task, std::string what);
// Host calls started by spawnHostCall that have not ended (for tests).
int runningHostCalls();
}  // namespace CreatorLookups
