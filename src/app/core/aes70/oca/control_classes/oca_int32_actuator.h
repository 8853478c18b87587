#pragma once

#include "core/aes70/oca/control_classes/oca_actuator.h"

class OcaInt32Actuator : public OcaBasicActuator {
public:
    using OcaBasicActuator::OcaBasicActuator;

    // 5.2; the setting goes out as ONE byte, as the selection controls send it.
    QCoro::Task<CustomResponse<OcaNothing>> setSetting(int setting) const;
};
