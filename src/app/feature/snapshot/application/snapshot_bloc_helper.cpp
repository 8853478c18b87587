/*
 * Resolves a chosen snapshot against the present hosts and returns a changed copy, leaving both
 * inputs as they were. Two size checks come first and end early with a single conflict and the
 * filtered flag set. Otherwise the matcher lines the snapshot's hosts up with the present ones,
 * and the resolver then works on that ordered list and fills in the conflicts.
 */
#include "feature/snapshot/application/snapshot_bloc_helper.h"

#include "core/log/log.h"

#include <algorithm>

namespace {
// The helper keeps references to both, so the default constructor needs objects that outlive it.
const SnapshotHostMatcher matcherConstant;
const DefaultSnapshotConflictResolver resolverConstant;
}  // namespace

SnapshotBlocHelper::SnapshotBlocHelper() : SnapshotBlocHelper(matcherConstant, resolverConstant) {}

SnapshotBlocHelper::SnapshotBlocHelper(const SnapshotHostMatcherInterface &matcher, const SnapshotConflictResolver &resolver)
    : m_matcher(matcher), m_resolver(resolver)
{
}

Snapshot SnapshotBlocHelper::resolveSnapshotConflicts(const Snapshot &selected, const Snapshot &current) const
{
    if (current.hosts.size() < selected.hosts.size())
        return selected.copyWith({.conflicts = QList<SnapshotConflictPtr>{SnapshotConflict::hostCountNotMatch()}, .filtered = true});
    // Past this limit the matcher throws std::length_error, so the case is turned into a conflict
    // before the call.
    if (selected.hosts.size() > SnapshotHostMatcher::maxSnapshotHosts) {
        Log::w(QStringLiteral("SnapshotBlocHelper: %1 snapshot hosts are more than %2 can be matched")
                   .arg(selected.hosts.size())
                   .arg(SnapshotHostMatcher::maxSnapshotHosts));
        return selected.copyWith({.conflicts = QList<SnapshotConflictPtr>{SnapshotConflict::unresolved()}, .filtered = true});
    }
    QList<SnapshotHost> ordered = m_matcher.matchAndOrderSelectedHosts(selected.hosts, current.hosts);
    QList<SnapshotConflictPtr> conflicts;
    m_resolver.detectAndResolveConflicts(conflicts, selected.infinite, ordered, current.hosts);
    // One high conflict is enough to filter the snapshot.
    const bool filtered = std::any_of(conflicts.begin(), conflicts.end(),
                                      [](const SnapshotConflictPtr &c) { return c->level() == SnapshotConflictLevel::high; });
    return selected.copyWith({.hosts = ordered, .conflicts = conflicts, .filtered = filtered});
}
