#pragma once

#include "core/aes70/custom/oca_float32_responses.h"
#include "core/aes70/oca/control_classes/oca_actuator.h"

class OcaFloat32Actuator : public OcaBasicActuator {
public:
    using OcaBasicActuator::OcaBasicActuator;

    // 5.1 over many objects; an object that failed reads 0.
    QCoro::Task<CustomResponse<OcaFloat32ActuatorGetSettingResponse>> getMultiSetting(const QList<OcaONo> &objectNumbers) const;
    // 5.2, sent as float32
    QCoro::Task<CustomResponse<OcaNothing>> setSetting(double setting) const;
};
