/*
 * Proxy for an AES70 block, reached by object number through the given send function; without a
 * number it addresses the root block.
 */
#pragma once

#include "core/aes70/oca/control_classes/oca_worker.h"
#include "core/aes70/oca/data_types/oca_class_identification.h"

class OcaBlock : public OcaWorker {
public:
    static constexpr quint32 rootBlock = 100;

    explicit OcaBlock(OcpSend send, OcaONo objectNumber = OcaONo(rootBlock)) : OcaWorker(objectNumber, std::move(send)) {}

    // 3.5
    QCoro::Task<CustomResponse<OcaList<OcaObjectIdentification>>> getMembers() const;
};
