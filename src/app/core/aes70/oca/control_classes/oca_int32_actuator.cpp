/*
 * Sends a new integer setting to one object as a single command, expecting no value back.
 */
#include "core/aes70/oca/control_classes/oca_int32_actuator.h"

#include "core/aes70/ocp1/commander.h"

QCoro::Task<CustomResponse<OcaNothing>> OcaInt32Actuator::setSetting(int setting) const
{
    return runCommander<OcaNothing>(5, 2, objectNumber, send, {.parameter = QList<Ocp1Parameter>{setting}});
}
