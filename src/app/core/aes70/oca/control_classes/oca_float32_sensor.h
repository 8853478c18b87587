#pragma once

#include "core/aes70/custom/oca_float32_responses.h"
#include "core/aes70/oca/control_classes/oca_sensor.h"

class OcaFloat32Sensor : public OcaBasicSensor {
public:
    using OcaBasicSensor::OcaBasicSensor;

    // 5.1 over many objects; an object that failed reads 0.
    QCoro::Task<CustomResponse<OcaFloat32SensorGetReadingResponse>> getMultiReading(const QList<OcaONo> &objectNumbers) const;
};
