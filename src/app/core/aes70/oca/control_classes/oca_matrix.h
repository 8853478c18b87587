/*
 * Adds to the worker operations a single query that yields a matrix's grid of member object
 * numbers.
 */
#pragma once

#include "core/aes70/oca/control_classes/oca_worker.h"
#include "core/aes70/oca/data_types/oca_list_2d.h"

class OcaMatrix : public OcaWorker {
public:
    using OcaWorker::OcaWorker;

    // 3.5: the crosspoints, items[x][y]
    QCoro::Task<CustomResponse<OcaList2D<OcaONo>>> getMembers() const;
};
