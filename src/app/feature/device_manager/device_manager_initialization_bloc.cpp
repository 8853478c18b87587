/*
 * Mirrors the device manager's initialising flag as a boolean state. Each host-list broadcast
 * serves only as a signal: its content is ignored, the flag is read afresh and passed through an
 * event to the handler, which emits it.
 */
#include "feature/device_manager/device_manager_initialization_bloc.h"

#include "feature/device_manager/device_manager.h"

QString DeviceManagerInitializationSet::toString() const
{
    return QStringLiteral("DeviceManagerInitializationSet(") + (isInitializing ? QStringLiteral("true") : QStringLiteral("false")) +
        QLatin1Char(')');
}

DeviceManagerInitializationBloc::DeviceManagerInitializationBloc(DeviceManager &deviceManager)
    : Bloc(deviceManager.isInitializing(), morvi::EventPolicy::sequential)
{
    onSync<DeviceManagerInitializationSet>([](const DeviceManagerInitializationSet &event, EmitterT &emit) { emit(event.isInitializing); });
    // The flag is read when the list is delivered, after the start-up steps
    // that published it have finished.
    m_subscription = deviceManager.hostRepositoriesStream().listen(
        [this, &deviceManager](const QList<HostRepositoryPtr> &) { add(DeviceManagerInitializationSet(deviceManager.isInitializing())); });
    notifyCreate();
}

DeviceManagerInitializationBloc::~DeviceManagerInitializationBloc()
{
    // Virtual dispatch in a destructor stops at this class, so this runs the close below, ending
    // the listener that captures this.
    close();
}

void DeviceManagerInitializationBloc::close()
{
    m_subscription.cancel();
    Bloc::close();
}
