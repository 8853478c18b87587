/*
 * Asks a block for its member list with method 3.5, giving runCommander a decoder but no fall-back
 * value.
 */
#include "core/aes70/oca/control_classes/oca_block.h"

#include "core/aes70/helper/oca_decoders.h"
#include "core/aes70/ocp1/commander.h"

QCoro::Task<CustomResponse<OcaList<OcaObjectIdentification>>> OcaBlock::getMembers() const
{
    return runCommander<OcaList<OcaObjectIdentification>>(3, 5, objectNumber, send, {.deserialize = OcaDecoders::objectIdentifications()});
}
