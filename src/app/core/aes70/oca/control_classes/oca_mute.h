#pragma once

#include "core/aes70/oca/control_classes/oca_actuator.h"
#include "core/aes70/oca/data_types/oca_mute_state.h"

class OcaMute : public OcaActuator {
public:
    using OcaActuator::OcaActuator;

    // 4.1; an answer without a state fails.
    QCoro::Task<CustomResponse<OcaMuteState>> getState() const;
    // 4.1 over many objects; an object that failed counts as muted.
    QCoro::Task<CustomResponse<OcaMuteState>> getMultipleState(const QList<OcaONo> &objectNumbers) const;
    // 4.2
    QCoro::Task<CustomResponse<OcaNothing>> setState(OcaMuteState state) const;
    // 4.2 over many objects, state i to object i; failedObjects names the
    // objects that refused.
    QCoro::Task<CustomResponse<OcaNothing>> setMultipleState(const QList<OcaONo> &objectNumbers, const QList<OcaMuteState> &states) const;
};
