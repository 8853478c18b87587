#pragma once

#include "core/aes70/oca/data_types/oca_mute_state.h"
#include "core/aes70/oca/data_types/oca_status.h"
#include "feature/device/domain/port_id.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <vector>

// What the routing translations and the push read and write on a host. The
// host repository implements it over its AES70 facades; tests and the
// benchmark use fakes.
class HostRoutingAccess {
public:
    virtual ~HostRoutingAccess() = default;
    // GetPortName on the root block for each port, in one read and in order;
    // "" for a port without a name.
    virtual QCoro::Task<std::vector<QString>> getPortNames(std::vector<PortId> ports) = 0;
    // The phantom-power switches' mute states in one read, in order: true
    // when unmuted.
    virtual QCoro::Task<std::vector<bool>> get48vPhantoms(std::vector<int> objectNumbers) = 0;
    // One multi-object read of crosspoint mute states, true = unmuted.
    virtual QCoro::Task<std::vector<bool>> getCrosspointStates(std::vector<int> objectNumbers) = 0;
    // One multi-object write; the status each object answered, in order.
    // Throws OcpException when the request as a whole fails.
    virtual QCoro::Task<std::vector<OcaStatus>> setCrosspointStates(std::vector<int> objectNumbers, OcaMuteState state) = 0;
};
