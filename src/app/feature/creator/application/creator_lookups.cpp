/*
 * Finds hosts by URL, position or module, examines and creates paths, and runs host operations
 * that have no waiting caller. Such an operation is wrapped in a coroutine that holds the host and
 * is counted in a shared counter until it ends.
 */
#include "feature/creator/application/creator_lookups.h"

#include "async/detached.h"

namespace CreatorLookups {

HostRepositoryPtr hostByUrl(const QList<HostRepositoryPtr> &hosts, const DeviceUrl &url)
{
    for (const auto &h : hosts)
        if (h && h->url() == url)
            return h;
    return nullptr;
}

HostRepositoryPtr hostAt(const QList<HostRepositoryPtr> &hosts, int index)
{
    return index >= 0 && index < hosts.size() ? hosts[index] : nullptr;
}

HostRepositoryPtr hostOf(const QList<HostRepositoryPtr> &hosts, const ModuleRepository &module)
{
    return hostByUrl(hosts, module.hostUrl());
}

bool hasModule(const Path &path)
{
    for (const auto &m : path.moduleRepositories)
        if (m)
            return true;
    return false;
}

Path freePath(int creatorPathIndex, int cells)
{
    Path p;
    p.creatorPathIndex = creatorPathIndex;
    p.moduleRepositories = ModuleCells(cells, nullptr);
    return p;
}

namespace {
int g_running = 0;

// The host is a by-value parameter, so it lives in the coroutine frame and outlasts the awaited
// task.
QCoro::Task<void> holding(HostRepositoryPtr host, QCoro::Task<void> task)
{
    // The destructor lowers the counter on an exception too, so a failed call does not stay
    // counted.
    struct Count {
        Count() { ++g_running; }
        ~Count() { --g_running; }
    } count;
    co_await task;
    (void)host;
}
}  // namespace

int runningHostCalls()
{
    return g_running;
}

void spawnHostCall(HostRepositoryPtr host, QCoro::Task<void> task, std::string what)
{
    morvi::spawn(holding(std::move(host), std::move(task)), std::move(what));
}

}  // namespace CreatorLookups
