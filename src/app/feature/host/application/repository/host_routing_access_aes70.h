#pragma once

#include "core/aes70/ocp1/ocp_transport.h"
#include "feature/host/application/helper/host_creator/host_routing_access.h"

// The routing reads and writes of one host over its send function.
class HostRoutingAccessAes70 : public HostRoutingAccess {
public:
    explicit HostRoutingAccessAes70(OcpSend send) : m_send(std::move(send)) {}

    QCoro::Task<std::vector<QString>> getPortNames(std::vector<PortId> ports) override;
    QCoro::Task<std::vector<bool>> get48vPhantoms(std::vector<int> objectNumbers) override;
    // Cells without a crosspoint (-1) are not read and count as muted.
    QCoro::Task<std::vector<bool>> getCrosspointStates(std::vector<int> objectNumbers) override;
    QCoro::Task<std::vector<OcaStatus>> setCrosspointStates(std::vector<int> objectNumbers, OcaMuteState state) override;

private:
    OcpSend m_send;
};
