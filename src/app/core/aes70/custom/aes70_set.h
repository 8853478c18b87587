#pragma once

#include "core/aes70/custom/custom_response.h"
#include "core/aes70/oca/data_types/oca_port_id.h"
#include "core/aes70/ocp1/ocp_transport.h"

// Writes to a host with the hardware's object-number conventions. Every
// operation completes when the device has answered; engine failures pass
// through as OcpException. Arguments are copied into each call.
class AES70Set {
public:
    explicit AES70Set(OcpSend send) : send(std::move(send)) {}

    OcpSend send;

    // Name of a root-block port: the label of the path that starts there.
    QCoro::Task<void> setPathLabel(QString label, OcaPortId portId) const;
    // Reads the phantom state first and writes only when it differs.
    QCoro::Task<void> set48vPhantom(bool turnOff, quint32 objectNumber) const;
    // true -> unmuted, false -> muted, in one multi-object command. Returns
    // the objects that did not answer ok (empty when all took the state), so
    // that a routing push never reports success for a refused crosspoint.
    QCoro::Task<QList<OcaObjectStatus>> setMultipleMuteState(QList<quint32> objectNumbers, QList<bool> states) const;
    QCoro::Task<void> setSlotLabel(QString label, int slot) const;
    QCoro::Task<void> setIdentifierActiveState(bool active) const;
};
