/*
 * Adds a text reading to the sensor proxies through one query.
 */
#pragma once

#include "core/aes70/oca/control_classes/oca_sensor.h"

class OcaStringSensor : public OcaBasicSensor {
public:
    using OcaBasicSensor::OcaBasicSensor;

    // 5.1
    QCoro::Task<CustomResponse<QString>> getString() const;
};
