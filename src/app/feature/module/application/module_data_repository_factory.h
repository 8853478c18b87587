#pragma once

#include "libmorvi/infrastructure/data/module_data_repository.h"

#include <QString>

#include <functional>
#include <memory>

class WebSocketService;

// What the module repository hands to a new data repository.
struct ModuleDataRepositoryArgs {
    QString address;
    int port = 0;
    int slotNumber = 0;
    // Outlives the data repository (the module repository holds it).
    std::shared_ptr<libmorvi::ModuleCacheRepository> cache;
    WebSocketService *webSocketService = nullptr;  // the connection's; outlives the data repository
    std::function<int(int objectNumber)> getUnconfirmedControlValuesCount;
    std::function<void(int objectNumber, double value)> onObjctNumberNotificationReceived;
};

using ModuleDataRepositoryFactory = std::function<std::unique_ptr<ModuleDataRepository>(const ModuleDataRepositoryArgs &)>;

// The WebSocket data repository of the module connection.
std::unique_ptr<ModuleDataRepository> makeModuleDataRepositoryWebSocket(const ModuleDataRepositoryArgs &args);
