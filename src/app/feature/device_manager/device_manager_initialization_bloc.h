#pragma once

#include "state/bloc.h"

#include <QString>

class DeviceManager;

class DeviceManagerInitializationEvent {
public:
    virtual ~DeviceManagerInitializationEvent() = default;
};

// The device manager's initialising flag, as read at a host-list broadcast.
class DeviceManagerInitializationSet : public DeviceManagerInitializationEvent {
public:
    explicit DeviceManagerInitializationSet(bool isInitializing) : isInitializing(isInitializing) {}
    bool isInitializing;
    QString toString() const;
};

// Whether the device manager is still starting; true until its first host
// list after the start-up steps.
class DeviceManagerInitializationBloc : public morvi::Bloc<DeviceManagerInitializationEvent, bool> {
public:
    explicit DeviceManagerInitializationBloc(DeviceManager &deviceManager);
    ~DeviceManagerInitializationBloc() override;

    void close() override;

private:
    morvi::Subscription m_subscription;
};
