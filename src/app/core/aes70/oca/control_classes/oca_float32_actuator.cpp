/*
 * Reads the settings of many float actuators in one call, and writes the setting of this one.
 */
#include "core/aes70/oca/control_classes/oca_float32_actuator.h"

#include "core/aes70/helper/oca_decoders.h"
#include "core/aes70/ocp1/commander.h"

QCoro::Task<CustomResponse<OcaFloat32ActuatorGetSettingResponse>>
OcaFloat32Actuator::getMultiSetting(const QList<OcaONo> &objectNumbers) const
{
    // The fall-back setting is 0, so a caller tells a real 0 from a failed object by looking at
    // failedObjects.
    return runCommander<OcaFloat32ActuatorGetSettingResponse>(5, 1, objectNumber, send,
                                                              {.deserialize = OcaDecoders::float32Setting(),
                                                               .fallBackValue = OcaFloat32ActuatorGetSettingResponse::fallback(),
                                                               .objectNumbers = objectNumbers});
}

QCoro::Task<CustomResponse<OcaNothing>> OcaFloat32Actuator::setSetting(double setting) const
{
    // No decoder is given, since the result type is OcaNothing.
    return runCommander<OcaNothing>(5, 2, objectNumber, send, {.parameter = QList<Ocp1Parameter>{setting}});
}
