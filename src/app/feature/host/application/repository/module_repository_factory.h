#pragma once

#include "feature/module/domain/module_repository.h"
#include "libmorvi/infrastructure/websocket/connection_settings.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class PromptRepository;
class RiveRepository;

// What a host hands a new module repository of one of its slots.
struct ModuleRepositoryArgs {
    QString address;  // the host's
    DeviceUrl hostUrl;
    // The host's reaction to the module's stereo switch.
    std::function<QCoro::Task<void>(ModuleRepository &module, bool notifyUpdate)> stereoSwitch;
    int port = 0;  // host port + slot
    PromptRepository *promptManager = nullptr;
    RiveRepository *riveManager = nullptr;
    int slotNumber = 0;
    QString serialNumber;  // the slot's text
    ConnectionSettings connection;  // the host's
    // The host's reaction to the end of an initialised module's connection.
    std::function<void(ModuleRepository &module)> onConnectionLost;
    // False: the host tells of the end itself (once for a slot that keeps failing).
    bool logConnectionEnd = true;
};

// Makes the module repositories of a host; tests put fakes in.
class ModuleRepositoryFactory {
public:
    virtual ~ModuleRepositoryFactory() = default;
    // Not initialised yet.
    virtual ModuleRepositoryPtr create(const ModuleRepositoryArgs &args) = 0;
    // The initialised second-slot instance of a module run as dual mono.
    virtual QCoro::Task<ModuleRepositoryPtr> createOtherModuleInstance(ModuleRepositoryPtr module) = 0;
};

// ModuleRepositoryOnline over the module's own WebSocket.
class ModuleRepositoryFactoryOnline : public ModuleRepositoryFactory {
public:
    ModuleRepositoryPtr create(const ModuleRepositoryArgs &args) override;
    QCoro::Task<ModuleRepositoryPtr> createOtherModuleInstance(ModuleRepositoryPtr module) override;

    static std::shared_ptr<ModuleRepositoryFactory> shared();
};
