/*
 * Fetches a matrix's grid of member object numbers with one command; the fallback is an empty 0 x
 * 0 grid.
 */
#include "core/aes70/oca/control_classes/oca_matrix.h"

#include "core/aes70/helper/oca_decoders.h"
#include "core/aes70/ocp1/commander.h"

QCoro::Task<CustomResponse<OcaList2D<OcaONo>>> OcaMatrix::getMembers() const
{
    return runCommander<OcaList2D<OcaONo>>(3, 5, objectNumber, send,
                                           {.deserialize = OcaDecoders::objectNumbers2D(), .fallBackValue = OcaList2D<OcaONo>::empty()});
}
