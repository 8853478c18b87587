#pragma once

#include "feature/host/application/helper/host_creator/host_routing_access.h"

// The creator's own path editing has no device behind it: names are empty
// and every write is taken.
class CreatorRoutingAccess : public HostRoutingAccess {
public:
    QCoro::Task<std::vector<QString>> getPortNames(std::vector<PortId> ports) override { co_return std::vector<QString>(ports.size()); }
    QCoro::Task<std::vector<bool>> get48vPhantoms(std::vector<int> objects) override { co_return std::vector<bool>(objects.size(), false); }
    QCoro::Task<std::vector<bool>> getCrosspointStates(std::vector<int> objectNumbers) override
    {
        co_return std::vector<bool>(objectNumbers.size(), false);
    }
    QCoro::Task<std::vector<OcaStatus>> setCrosspointStates(std::vector<int> objectNumbers, OcaMuteState) override
    {
        co_return std::vector<OcaStatus>(objectNumbers.size(), OcaStatus::ok);
    }
};
