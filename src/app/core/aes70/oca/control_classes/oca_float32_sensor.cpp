/*
 * Reads many float sensors in one call with method 5.1. An object that failed shows the fall-back
 * reading of 0, so failedObjects must be checked before a 0 is taken as measured.
 */
#include "core/aes70/oca/control_classes/oca_float32_sensor.h"

#include "core/aes70/helper/oca_decoders.h"
#include "core/aes70/ocp1/commander.h"

QCoro::Task<CustomResponse<OcaFloat32SensorGetReadingResponse>> OcaFloat32Sensor::getMultiReading(const QList<OcaONo> &objectNumbers) const
{
    return runCommander<OcaFloat32SensorGetReadingResponse>(5, 1, objectNumber, send,
                                                            {.deserialize = OcaDecoders::float32Reading(),
                                                             .fallBackValue = OcaFloat32SensorGetReadingResponse::fallback(),
                                                             .objectNumbers = objectNumbers});
}
