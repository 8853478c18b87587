/*
 * Reads a sensor's current text with one command, using the same string decoder as the role and
 * label queries.
 */
#include "core/aes70/oca/control_classes/oca_string_sensor.h"

#include "core/aes70/helper/oca_decoders.h"
#include "core/aes70/ocp1/commander.h"

QCoro::Task<CustomResponse<QString>> OcaStringSensor::getString() const
{
    return runCommander<QString>(5, 1, objectNumber, send, {.deserialize = OcaDecoders::string()});
}
