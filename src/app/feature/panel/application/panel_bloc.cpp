/*
 * Keeps the panel's tab and the module list of the first host. Host-list changes lead to
 * followFirstHost(), which turns that host's current and later module lists into events; the
 * handler sorts them into the state.
 */
#include "feature/panel/application/panel_bloc.h"

#include <algorithm>

namespace {
QList<ModuleRepositoryPtr> bySlot(QList<ModuleRepositoryPtr> modules)
{
    // Nulls go first because the comparison dereferences both sides. Slots 3, null, 1 become 1, 3,
    // and equal slots keep their order.
    modules.removeAll(nullptr);
    std::stable_sort(modules.begin(), modules.end(),
                     [](const ModuleRepositoryPtr &a, const ModuleRepositoryPtr &b) { return a->slotNumber() < b->slotNumber(); });
    return modules;
}
}  // namespace

PanelState PanelState::copyWith(const Changes &c) const
{
    PanelState s = *this;
    if (c.viewType)
        s.viewType = *c.viewType;
    // An empty list is still a value and clears the modules; only an unset one keeps them.
    if (c.moduleRepositories)
        s.moduleRepositories = *c.moduleRepositories;
    return s;
}

QString PanelState::toString() const
{
    return QStringLiteral("PanelState(viewType: %1, moduleRepositories: %2)").arg(name(viewType)).arg(moduleRepositories.size());
}

PanelBloc::PanelBloc(DeviceManager &deviceManager) : Bloc(PanelState{}, morvi::EventPolicy::concurrent), m_deviceManager(deviceManager)
{
    onSync<PanelViewTypeChanged>(
        [this](const PanelViewTypeChanged &e, EmitterT &emit) { emit(state().copyWith({.viewType = e.viewType})); });
    onSync<PanelModuleRepositoriesUpdated>([this](const PanelModuleRepositoriesUpdated &e, EmitterT &emit) {
        emit(state().copyWith({.moduleRepositories = bySlot(e.modules)}));
    });
    m_hostsSub = m_deviceManager.hostRepositoriesStream().listen([this](const QList<HostRepositoryPtr> &hosts) { followFirstHost(hosts); });
    notifyCreate();
}

PanelBloc::~PanelBloc()
{
    close();
}

void PanelBloc::close()
{
    // Both subscriptions add or lead to events, so they end before the base closes.
    m_hostsSub.cancel();
    m_modulesSub.cancel();
    Bloc::close();
}

void PanelBloc::followFirstHost(const QList<HostRepositoryPtr> &hosts)
{
    // Returning here leaves the earlier module subscription running.
    if (hosts.isEmpty() || !hosts.first())
        return;
    // Failures while following are ignored: the panel keeps what it shows.
    try {
        const auto &host = hosts.first();
        // Shows the present modules at once; the subscription then brings later changes.
        add(PanelModuleRepositoriesUpdated(host->moduleRepositories()));
        m_modulesSub = host->moduleRepositoriesStream().listen(
            [this](const QList<ModuleRepositoryPtr> &modules) { add(PanelModuleRepositoriesUpdated(modules)); });
    } catch (const std::exception &) {
    }
}
