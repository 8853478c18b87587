/*
 * Reads and switches one object's active flag, one command per call, through the proxy's object
 * number and send function.
 */
#include "core/aes70/oca/control_classes/oca_identification_actuator.h"

#include "core/aes70/helper/oca_decoders.h"
#include "core/aes70/ocp1/commander.h"

QCoro::Task<CustomResponse<bool>> OcaIdentificationActuator::getActive() const
{
    // No fallback is named here, so nothing stands in for a missing flag.
    return requireValue(runCommander<bool>(4, 1, objectNumber, send, {.deserialize = OcaDecoders::boolean()}));
}

QCoro::Task<CustomResponse<OcaNothing>> OcaIdentificationActuator::setActive(bool active) const
{
    return runCommander<OcaNothing>(4, 2, objectNumber, send, {.parameter = QList<Ocp1Parameter>{active}});
}
