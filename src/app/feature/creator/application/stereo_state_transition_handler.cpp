/*
 * Follows a module's stereo switch through the creator: after a split the second half's own
 * instance takes the cell right of the first, after a join one instance fills both cells again.
 * handleStereoStateTransition finds the module's cell and its host, hands over to the mono or
 * stereo branch and has the host store its data last. It works on a copy of the columns and
 * returns that, while hosts and subscriptions are changed along the way. The two instances of a
 * split module share an id and differ in slot, which the lookups rely on.
 */
#include "feature/creator/application/stereo_state_transition_handler.h"

#include "core/log/log.h"
#include "feature/creator/application/creator_lookups.h"
#include "feature/creator/domain/creator_helper.h"
#include "feature/device_manager/device_manager.h"

using namespace CreatorLookups;

QCoro::Task<std::optional<QList<Path>>> StereoStateTransitionHandler::handleStereoStateTransition(QList<Path> paths, int moduleId,
                                                                                                  int slotNumber)
{
    // 1. and 2.
    QList<Path> list = paths;
    // The id alone would not do, as both halves of a split module carry it. A module split in slot
    // 3 has its second instance in slot 4.
    auto matches = [&](const ModuleRepositoryPtr &x) { return x && x->id() == moduleId && x->slotNumber() == slotNumber; };
    int c = -1;
    int d = -1;
    for (int i = 0; i < list.size() && c < 0; ++i)
        for (int row = 0; row < list[i].moduleCount() && c < 0; ++row)
            if (matches(list[i].moduleRepositories[row])) {
                c = i;
                d = row;
            }
    const QList<HostRepositoryPtr> hosts = m_deviceManager.hosts();
    int e = -1;
    ModuleRepositoryPtr listed;
    for (int h = 0; h < hosts.size() && e < 0; ++h)
        for (const auto &x : hosts[h]->moduleRepositories())
            if (matches(x)) {
                e = h;
                listed = x;
            }
    if (c < 0) {
        // Linked while only its second instance stood in the creator: that
        // instance, which its host lists no more, leaves its cell.
        int column = -1;
        int row = -1;
        // The listed instance serves as the reference: the cell sought has its id but another
        // slot. If there is none, nothing was changed and the caller gets no list.
        if (!listed || !listed->isStereo() || listed->isSingleWidthDualChannel() ||
            !co_await _takeOutSecondInstance(list, *listed, column, row))
            co_return std::nullopt;
        if (m_unsubscribe)
            m_unsubscribe(StereoSubscriptionKey::second(moduleId));
        co_await _syncHostRepository(e);
        co_return list;
    }
    // 3.
    const ModuleRepositoryPtr m = list[c].moduleRepositories[d];
    // Stereo whatever its switch says, and in one column: nothing to move.
    if (m->isSingleWidthDualChannel())
        co_return list;
    // The switch has already been flipped: true means the module was joined, false that it was
    // split.
    if (m->isStereo()) {
        co_await _handleStereoMode(c, list, d, m);
    } else if (!co_await _handleMonoMode(c, list, e, d, m)) {
        co_return std::nullopt;
    }
    // 4.
    if (e != -1)
        co_await _syncHostRepository(e);
    // 5.
    co_return list;
}

QCoro::Task<bool> StereoStateTransitionHandler::_handleMonoMode(int c, QList<Path> &paths, int e, int d, ModuleRepositoryPtr m)
{
    // The second half needs column c + 1. This check and the two below return before anything is
    // changed, so false leaves columns, host and subscriptions as they were.
    if (c + 1 >= paths.size()) {
        Log::w(QStringLiteral("StereoStateTransitionHandler: no column right of %1 for module %2").arg(c).arg(m->id()));
        co_return false;
    }
    // 1.
    ModuleCells cells = paths[c + 1].moduleRepositories;
    // 2. Only an instance a host owns: its connection closes with the host.
    const HostRepositoryPtr owner = hostAt(m_deviceManager.hosts(), e);
    if (!owner) {
        Log::w(QStringLiteral("StereoStateTransitionHandler: no host lists module %1").arg(m->id()));
        co_return false;
    }
    ModuleRepositoryPtr p;
    for (const auto &x : owner->moduleRepositories())
        if (!p && x->id() == m->id() && x->slotNumber() == m->slotNumber() + 1)
            p = x;
    if (!p) {
        Log::w(
            QStringLiteral("StereoStateTransitionHandler: no second half of module %1 in slot %2").arg(m->id()).arg(m->slotNumber() + 1));
        co_return false;
    }
    const Path right = paths[c + 1];
    // On the host the cell is freed before the second half is placed in it. A column without a
    // host only gets the new cell in the list below.
    if (const HostRepositoryPtr host = hostAt(m_deviceManager.hosts(), right.hostPathIndex)) {
        co_await host->removeModule(d, right.pathIndex, false, false);
        co_await host->updateModulePlacement(p, d, right.pathIndex, std::nullopt, std::nullopt, false);
        p->updatePathLabel(right.label);
    }
    // 3.
    while (cells.size() <= d)
        cells.append(nullptr);
    cells[d] = p;
    paths[c + 1].moduleRepositories = cells;
    // 4.
    if (m_subscribe)
        m_subscribe(p, StereoSubscriptionKey::second(p->id()));
    // 5.
    _checkProcessSideChain(*m, *p, false);
    co_return true;
}

QCoro::Task<void> StereoStateTransitionHandler::_handleStereoMode(int c, QList<Path> &paths, int d, ModuleRepositoryPtr m)
{
    // 1. The second-slot instance leaves its cell.
    int pColumn = -1;
    int pRow = -1;
    // Must come before the slot is restored further down, as the other instance is known by its
    // differing slot. With m in slot 4 and the other in slot 3, setting m back to 3 first would
    // make both equal and the search would find nothing.
    const ModuleRepositoryPtr p = co_await _takeOutSecondInstance(paths, *m, pColumn, pRow);
    // 2.
    if (m_unsubscribe) {
        // Both keys are dropped, as m may have been followed as either half; afterwards it is
        // followed under the first key only.
        m_unsubscribe(StereoSubscriptionKey::first(m->id()));
        m_unsubscribe(StereoSubscriptionKey::second(m->id()));
    }
    if (m_subscribe)
        m_subscribe(m, StereoSubscriptionKey::first(m->id()));
    // 3.
    if (p)
        _checkProcessSideChain(*m, *p, true);
    // 4.
    if (const auto original = m->originalSlotNumber())
        m->setSlotNumber(*original);
    // The second instance stood beside the left half: the right half takes its
    // cell, on its host too, so that the path the user routed the right
    // channel through keeps it (a fresh column would leave that path empty
    // and the next push would drop the channel's crosspoints).
    if (pColumn == c + 1 && pRow == d) {
        // The cell exists and is empty, since the second instance was just taken out of it. One
        // and the same instance now stands in both columns.
        paths[c + 1].moduleRepositories[d] = m;
        if (const HostRepositoryPtr host = hostAt(m_deviceManager.hosts(), paths[c + 1].hostPathIndex)) {
            HostCreatorData data = host->hostCreatorData();
            const int at = paths[c + 1].pathIndex;
            if (at >= 0 && at < data.paths.size() && d < data.paths[at].moduleCount()) {
                data.paths[at].moduleRepositories[d] = m;
                host->setHostCreatorData(data.copyWith({.paths = data.paths}));
            }
        }
        CreatorHelper().updatePathsDetails(paths);
        co_return;
    }
    // 5. The right half gets a fresh column beside the left one.
    Path right = freePath(c + 1, paths[c].moduleCount());
    right.moduleRepositories[d] = m;
    paths.insert(c + 1, right);
    // 6. and 7.
    const CreatorHelper helper;
    // The insertion pulls apart modules that spanned columns c and c + 1. With c = 1 their right
    // halves land in column 3 and are brought back to column 2, next to their left halves.
    helper.reconnectStereoModulesFromNewPathInsertion(c + 1, paths);
    helper.updatePathsDetails(paths);
    // 8. The hosts learn the new column numbers at once.
    const QList<HostRepositoryPtr> hosts = m_deviceManager.hosts();
    // Columns up to c keep their positions and c + 1 is new, so the hosts' records change from c +
    // 2 on. The cells are written too, because the reconnection may have emptied some in column c
    // + 2.
    for (int i = c + 2; i < paths.size(); ++i) {
        paths[i].creatorPathIndex = i;
        const HostRepositoryPtr host = hostAt(hosts, paths[i].hostPathIndex);
        if (!host)
            continue;
        HostCreatorData data = host->hostCreatorData();
        const int at = paths[i].pathIndex;
        if (at < 0 || at >= data.paths.size())
            continue;
        data.paths[at].creatorPathIndex = i;
        data.paths[at].moduleRepositories = paths[i].moduleRepositories;
        host->setHostCreatorData(data.copyWith({.paths = data.paths}));
    }
}

QCoro::Task<ModuleRepositoryPtr> StereoStateTransitionHandler::_takeOutSecondInstance(QList<Path> &paths, const ModuleRepository &m,
                                                                                    int &column, int &row)
{
    // Stops at the first match. column and row are written only then, so callers start them at -1.
    for (int q = 0; q < paths.size(); ++q) {
        for (int b = 0; b < paths[q].moduleCount(); ++b) {
            const ModuleRepositoryPtr x = paths[q].moduleRepositories[b];
            if (!x || x->id() != m.id() || x->slotNumber() == m.slotNumber())
                continue;
            column = q;
            row = b;
            if (const HostRepositoryPtr host = hostAt(m_deviceManager.hosts(), paths[q].hostPathIndex))
                co_await host->removeModule(b, paths[q].pathIndex, false, false);
            paths[q].moduleRepositories[b] = nullptr;
            co_return x;
        }
    }
    co_return ModuleRepositoryPtr{};
}

void StereoStateTransitionHandler::_checkProcessSideChain(ModuleRepository &m, ModuleRepository &other, bool isSetToStereo)
{
    if (!m.canDualSideChain())
        return;
    const auto mine = m.stateData();
    // Splitting hands the second bus on: buses 2 and 5 on m become 2 and 0, and the other half
    // gets 5 as its first bus.
    if (!isSetToStereo) {
        other.updateStateData(other.stateData().copyWith(
            {.chainedBusNumber = mine.secondChainedBusNumber, .chainedBusColorValue = mine.secondChainedBusColorValue}));
        m.updateStateData(m.stateData().copyWith({.secondChainedBusNumber = 0, .secondChainedBusColorValue = 0}));
        return;
    }
    // Joining collects both buses in slot order, whichever half m is: a first half on bus 2 and a
    // second on 5 give 2 and 5. The caller must not have restored m's slot yet, or m would count
    // as the first half even when it was the second, and the buses would come out swapped.
    const bool mIsFirst = m.slotNumber() == m.originalOrOwnSlotNumber();
    const auto first = mIsFirst ? mine : other.stateData();
    const auto second = mIsFirst ? other.stateData() : mine;
    m.updateStateData(mine.copyWith({.chainedBusNumber = first.chainedBusNumber,
                                     .chainedBusColorValue = first.chainedBusColorValue,
                                     .secondChainedBusNumber = second.chainedBusNumber,
                                     .secondChainedBusColorValue = second.chainedBusColorValue}));
}

QCoro::Task<void> StereoStateTransitionHandler::_syncHostRepository(int e)
{
    const HostRepositoryPtr host = hostAt(m_deviceManager.hosts(), e);
    if (!host)
        co_return;
    // The host is handed its own current data, which already holds the cell changes made along the
    // way, so this call stores them and edits nothing.
    host->moduleRepositoriesStreamUpdateTriggered();
    co_await host->updateCreatorData(host->hostCreatorData(), HostCreatorDataInvoker::others, false);
}
