#pragma once

#include "core/aes70/oca/control_classes/oca_root.h"
#include "core/aes70/oca/data_types/oca_list.h"
#include "core/aes70/oca/data_types/oca_port.h"

class OcaWorker : public OcaRoot {
public:
    using OcaRoot::OcaRoot;

    // 2.1 over many objects; an object that failed counts as false.
    QCoro::Task<CustomResponse<bool>> getMultipleEnabled(const QList<OcaONo> &objectNumbers) const;
    // 2.5
    QCoro::Task<CustomResponse<OcaList<OcaPort>>> getPorts() const;
    // 2.6
    QCoro::Task<CustomResponse<QString>> getPortName(const OcaPortId &portId) const;
    // 2.6 for many ports, as the commands of one message; a port that failed
    // reads as "".
    QCoro::Task<CustomResponse<QString>> getPortNames(const QList<OcaPortId> &portIds) const;
    // 2.7: the port id goes first, the name second.
    QCoro::Task<CustomResponse<OcaNothing>> setPortName(const QString &name, const OcaPortId &portId) const;
    // 2.8
    QCoro::Task<CustomResponse<QString>> getLabel() const;
    // 2.9
    QCoro::Task<CustomResponse<OcaNothing>> setLabel(const QString &label) const;
};
