/*
 * Reads a device's identity through four commands without parameters. The methods are not
 * coroutines themselves: each returns runCommander's task for the caller to await.
 */
#include "core/aes70/oca/control_classes/oca_device_manager.h"

#include "core/aes70/helper/oca_decoders.h"
#include "core/aes70/ocp1/commander.h"

QCoro::Task<CustomResponse<OcaModelGuid>> OcaDeviceManager::getModelGuid() const
{
    // The model GUID and the model description come with a fall-back value; the two string reads
    // pass none.
    return runCommander<OcaModelGuid>(3, 2, objectNumber, send,
                                      {.deserialize = OcaDecoders::modelGuid(), .fallBackValue = OcaModelGuid::fallback()});
}

QCoro::Task<CustomResponse<QString>> OcaDeviceManager::getSerialNumber() const
{
    return runCommander<QString>(3, 3, objectNumber, send, {.deserialize = OcaDecoders::string()});
}

QCoro::Task<CustomResponse<OcaModelDescription>> OcaDeviceManager::getModelDescription() const
{
    return runCommander<OcaModelDescription>(
        3, 6, objectNumber, send, {.deserialize = OcaDecoders::modelDescription(), .fallBackValue = OcaModelDescription::fallback()});
}

QCoro::Task<CustomResponse<QString>> OcaDeviceManager::getDeviceRole() const
{
    return runCommander<QString>(3, 7, objectNumber, send, {.deserialize = OcaDecoders::string()});
}
