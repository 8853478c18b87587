/*
 * Builds the WebSocket data repository from the arguments; cache and webSocketService are
 * dereferenced here, so neither may be null.
 */
#include "feature/module/application/module_data_repository_factory.h"

std::unique_ptr<ModuleDataRepository> makeModuleDataRepositoryWebSocket(const ModuleDataRepositoryArgs &args)
{
    return std::make_unique<ModuleDataRepositoryWebSocket>(args.address, args.port, args.slotNumber, *args.cache, *args.webSocketService,
                                                           args.onObjctNumberNotificationReceived, args.getUnconfirmedControlValuesCount);
}
