/*
 * Hands the type registry one shared instance of each record adapter of the store. AppStartup::run
 * passes this function to the store's init, which receives it as its adapter registration.
 */
#include "core/services/store_adapters/store_adapters.h"

#include "feature/dashboard/domain/chain_order_adapter.h"
#include "feature/device/domain/guid_adapter.h"
#include "feature/gang/domain/gang_adapters.h"
#include "libmorvi/domain/guid_adapter.h"

#include "box/type_registry.h"

#include <memory>

void registerStoreAdapters(morvi::box::TypeRegistry &registry)
{
    registry.registerAdapter(std::make_shared<const ChainOrderAdapter>());
    registry.registerAdapter(std::make_shared<const GUIDAdapter>());
    registry.registerAdapter(std::make_shared<const GangTypeAdapter>());
    registry.registerAdapter(std::make_shared<const GangDataAdapter>());
    registry.registerAdapter(std::make_shared<const GangDataListAdapter>());
    registry.registerAdapter(std::make_shared<const GangedModuleAdapter>());
    // A different class from the unqualified GUIDAdapter above; the header lists it under 6
    // instead of 0.
    registry.registerAdapter(std::make_shared<const libmorvi::GUIDAdapter>());
}
