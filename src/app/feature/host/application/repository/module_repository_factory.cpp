/*
 * Builds module repositories that talk to real modules from the arguments a host fills in, and
 * asks an existing one for its second instance. The factory holds no state, so one shared object
 * can serve all callers.
 */
#include "feature/host/application/repository/module_repository_factory.h"

#include "feature/module/application/module_repository_online.h"

#include <stdexcept>

ModuleRepositoryPtr ModuleRepositoryFactoryOnline::create(const ModuleRepositoryArgs &args)
{
    return std::make_shared<ModuleRepositoryOnline>(args.address, args.hostUrl, args.stereoSwitch, args.port, args.promptManager,
                                                    args.riveManager, args.slotNumber, args.serialNumber,
                                                    ModuleRepositoryOnline::Options{.connection = args.connection,
                                                                                    .onConnectionLost = args.onConnectionLost,
                                                                                    .logConnectionEnd = args.logConnectionEnd});
}

QCoro::Task<ModuleRepositoryPtr> ModuleRepositoryFactoryOnline::createOtherModuleInstance(ModuleRepositoryPtr module)
{
    // Null for an empty pointer or another implementation, such as a test's fake. The throw sits
    // in a coroutine, so it reaches the caller when the task is awaited.
    auto online = std::dynamic_pointer_cast<ModuleRepositoryOnline>(module);
    if (!online)
        throw std::invalid_argument("createOtherModuleInstance: not a live module repository");
    auto other = co_await online->createOtherModuleInstance();
    co_return other;
}

std::shared_ptr<ModuleRepositoryFactory> ModuleRepositoryFactoryOnline::shared()
{
    // Created once on the first call, also when threads race for it.
    static const auto factory = std::make_shared<ModuleRepositoryFactoryOnline>();
    return factory;
}
