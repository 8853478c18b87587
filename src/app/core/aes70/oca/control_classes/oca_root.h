#pragma once

#include "core/aes70/custom/custom_response.h"
#include "core/aes70/oca/data_types/oca_o_no.h"
#include "core/aes70/ocp1/ocp_transport.h"

// Typed proxies of the AES70 objects the system talks to. A proxy holds one
// object number and the connection's send function; every operation is one
// command engine run. The returned tasks copy what they need, so a proxy
// may be dropped as soon as its call is made.
class OcaRoot {
public:
    OcaRoot(OcaONo objectNumber, OcpSend send) : objectNumber(objectNumber), send(std::move(send)) {}
    virtual ~OcaRoot() = default;

    OcaONo objectNumber;
    OcpSend send;

    // 1.5
    QCoro::Task<CustomResponse<QString>> getRole() const;
};
