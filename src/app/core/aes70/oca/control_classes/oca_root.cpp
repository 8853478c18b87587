/*
 * Asks an object for its role text with one command and decodes the answer as a string.
 */
#include "core/aes70/oca/control_classes/oca_root.h"

#include "core/aes70/helper/oca_decoders.h"
#include "core/aes70/ocp1/commander.h"

QCoro::Task<CustomResponse<QString>> OcaRoot::getRole() const
{
    return runCommander<QString>(1, 5, objectNumber, send, {.deserialize = OcaDecoders::string()});
}
