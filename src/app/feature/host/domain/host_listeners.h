#pragma once

#include "feature/host/domain/host_repository.h"

#include <QHash>

#include <memory>
#include <vector>

// Listeners held per host, following the host list: a host that stays keeps
// its entry (its pending deliveries with it), a host that joined gets one
// from `make`, a host that left loses its own. Listening to every host again
// on each change of the list cost the square of the list while hosts join.
// Entry holds `std::weak_ptr<HostRepository> host`: matched by address and
// then checked alive, as a new host may sit where a freed one was.
template<class Entry, class Make>
void followHostList(std::vector<Entry> &entries, const QList<HostRepositoryPtr> &hosts, Make make)
{
    QHash<const HostRepository *, std::size_t> kept;
    kept.reserve(static_cast<qsizetype>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (const auto h = entries[i].host.lock())
            kept.insert(h.get(), i);
    std::vector<Entry> next;
    next.reserve(static_cast<std::size_t>(hosts.size()));
    for (const auto &host : hosts) {
        if (!host)
            continue;
        const auto at = kept.constFind(host.get());
        if (at != kept.constEnd() && entries[*at].host.lock() == host) {
            next.push_back(std::move(entries[*at]));
            entries[*at].host.reset();
        } else {
            next.push_back(make(host));
        }
    }
    entries = std::move(next);
}
