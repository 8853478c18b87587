#pragma once

#include "core/aes70/oca/control_classes/oca_actuator.h"

class OcaIdentificationActuator : public OcaActuator {
public:
    using OcaActuator::OcaActuator;

    // 4.1; an answer without a value fails.
    QCoro::Task<CustomResponse<bool>> getActive() const;
    // 4.2; completes when the device has answered.
    QCoro::Task<CustomResponse<OcaNothing>> setActive(bool active) const;
};
