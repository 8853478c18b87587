#pragma once

#include "feature/creator/application/stereo_subscriptions.h"
#include "feature/host/domain/host_repository.h"

#include <QList>

#include <qcoro/qcorotask.h>

#include <optional>

class DeviceManager;

// Brings the columns, the host's editor data, the halves' side chains and the
// subscriptions in line after a module was split into two monos or joined
// again. Built for one switch.
class StereoStateTransitionHandler {
public:
    StereoStateTransitionHandler(DeviceManager &deviceManager, SubscribeToModuleIsStereo subscribe, UnsubscribeToModuleIsStereo unsubscribe)
        : m_deviceManager(deviceManager), m_subscribe(std::move(subscribe)), m_unsubscribe(std::move(unsubscribe))
    {
    }

    // The new columns; none when no column holds that instance or the
    // switch cannot be followed (logged).
    QCoro::Task<std::optional<QList<Path>>> handleStereoStateTransition(QList<Path> paths, int moduleId, int slotNumber);

    // False when the second half cannot be placed.
    QCoro::Task<bool> _handleMonoMode(int c, QList<Path> &paths, int e, int d, ModuleRepositoryPtr m);
    QCoro::Task<void> _handleStereoMode(int c, QList<Path> &paths, int d, ModuleRepositoryPtr m);
    // The second-slot instance of m leaves its cell, on its host too; where it stood.
    QCoro::Task<ModuleRepositoryPtr> _takeOutSecondInstance(QList<Path> &paths, const ModuleRepository &m, int &column, int &row);
    // Only for modules with a dual side chain.
    static void _checkProcessSideChain(ModuleRepository &m, ModuleRepository &other, bool isSetToStereo);
    QCoro::Task<void> _syncHostRepository(int e);

private:
    DeviceManager &m_deviceManager;
    SubscribeToModuleIsStereo m_subscribe;
    UnsubscribeToModuleIsStereo m_unsubscribe;
};
