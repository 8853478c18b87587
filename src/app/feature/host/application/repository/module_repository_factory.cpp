#include "feature/host/application/repository/module_repository_factory.h"

#include "feature/module/application/module_repository_online.h"

ModuleRepositoryPtr ModuleRepositoryFactoryOnline::create(const ModuleRepositoryArgs &args)
{
    return std::make_shared<ModuleRepositoryOnline>(args.address, args.hostUrl, args.stereoSwitch, args.port, args.promptManager,
                                                    args.riveManager, args.slotNumber, args.serialNumber);
}

QCoro::Task<ModuleRepositoryPtr> ModuleRepositoryFactoryOnline::createOtherModuleInstance(ModuleRepositoryPtr module)
{
    ModuleRepositoryPtr other = module->copy();
    if (auto *online = dynamic_cast<ModuleRepositoryOnline *>(other.get()))
        online->setSlotNumber(module->slotNumber() + 1);
    ModuleRepositoryStateData state;
    state.hostIndex = module->stateData().hostIndex;
    other->updateStateData(state);
    co_await other->init();
    co_await other->setIsStereo(false, false, false);
    co_return other;
}

std::shared_ptr<ModuleRepositoryFactory> ModuleRepositoryFactoryOnline::shared()
{
    static const auto factory = std::make_shared<ModuleRepositoryFactoryOnline>();
    return factory;
}
