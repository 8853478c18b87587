/*
 * Implements the worker operations as single runs of the command engine, with no state kept
 * between them. Reads name a decoder for the answer, writes pass their values as parameters, and
 * the two batch reads add a fallback and a list of object numbers. Port names are addressed by
 * port id, which getPorts delivers along with each port.
 */
#include "core/aes70/oca/control_classes/oca_worker.h"

#include "core/aes70/helper/oca_decoders.h"
#include "core/aes70/ocp1/commander.h"

QCoro::Task<CustomResponse<bool>> OcaWorker::getMultipleEnabled(const QList<OcaONo> &objectNumbers) const
{
    // Among the values, a disabled object and a failed one look alike.
    return runCommander<bool>(2, 1, objectNumber, send,
                              {.deserialize = OcaDecoders::boolean(), .fallBackValue = false, .objectNumbers = objectNumbers});
}

QCoro::Task<CustomResponse<OcaList<OcaPort>>> OcaWorker::getPorts() const
{
    return runCommander<OcaList<OcaPort>>(2, 5, objectNumber, send, {.deserialize = OcaDecoders::ports()});
}

QCoro::Task<CustomResponse<QString>> OcaWorker::getPortName(const OcaPortId &portId) const
{
    return runCommander<QString>(2, 6, objectNumber, send,
                                 {.parameter = QList<Ocp1Parameter>{portId}, .deserialize = OcaDecoders::string()});
}

QCoro::Task<CustomResponse<QString>> OcaWorker::getPortNames(const QList<OcaPortId> &portIds) const
{
    QList<Ocp1Parameter> ids;
    ids.reserve(portIds.size());
    for (const auto &id : portIds)
        ids << id;
    // The ports all sit on this one object, so its number is repeated once per port to give each
    // id its own command. Three ports give three copies of objectNumber and the parameters {{id0,
    // id1, id2}}; an empty list gives no object numbers at all.
    return runCommander<QString>(2, 6, objectNumber, send,
                                 {.deserialize = OcaDecoders::string(),
                                  .fallBackValue = QString(),
                                  .objectNumbers = QList<OcaONo>(portIds.size(), objectNumber),
                                  .parameters = QList<QList<Ocp1Parameter>>{ids}});
}

QCoro::Task<CustomResponse<OcaNothing>> OcaWorker::setPortName(const QString &name, const OcaPortId &portId) const
{
    return runCommander<OcaNothing>(2, 7, objectNumber, send, {.parameter = QList<Ocp1Parameter>{portId, name}});
}

QCoro::Task<CustomResponse<QString>> OcaWorker::getLabel() const
{
    return runCommander<QString>(2, 8, objectNumber, send, {.deserialize = OcaDecoders::string()});
}

QCoro::Task<CustomResponse<OcaNothing>> OcaWorker::setLabel(const QString &label) const
{
    return runCommander<OcaNothing>(2, 9, objectNumber, send, {.parameter = QList<Ocp1Parameter>{label}});
}
