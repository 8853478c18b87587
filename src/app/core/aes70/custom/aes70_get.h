#pragma once

#include "core/aes70/custom/custom_response.h"
#include "core/aes70/oca/data_types/oca_model_description.h"
#include "core/aes70/oca/data_types/oca_model_guid.h"
#include "core/aes70/oca/data_types/oca_port.h"
#include "core/aes70/ocp1/ocp_transport.h"

#include <QList>
#include <QStringList>

#include <optional>

// Reads from a host or a module with the hardware's object-number
// conventions, as plain values. Holds only the connection's send function;
// each call copies it, so the facade may be dropped once a call is made.
// Engine failures pass through as OcpException (already logged).
// Coroutine arguments are taken by value: they must outlive a suspension.
class AES70Get {
public:
    explicit AES70Get(OcpSend send) : send(std::move(send)) {}

    OcpSend send;

    // One multi-object command each; an object that failed gives 0 / false.
    // An empty list fails with a "no element" error.
    QCoro::Task<QList<double>> getMultiFloat32SensorReading(QList<quint32> objectNumbers) const;
    QCoro::Task<QList<double>> getMultiFloat32ActuatorSetting(QList<quint32> objectNumbers) const;
    // true = unmuted
    QCoro::Task<QList<bool>> getMultiMuteState(QList<quint32> objectNumbers) const;

    // Label of slot object 20000 + slot.
    QCoro::Task<QString> getSlotLabel(int slot) const;
    QCoro::Task<QString> getSerialNumberFromStringSensor(quint32 objectNumber) const;
    // "MORVI slot 3" gives 3; anything else -1.
    QCoro::Task<int> getSlotNumberFromStringSensor(quint32 objectNumber) const;
    // true when 48 V is on (the mute object is unmuted).
    QCoro::Task<bool> get48vPhantomState(quint32 objectNumber) const;

    // Device manager (object 1).
    QCoro::Task<QString> getSerialNumber() const;
    QCoro::Task<std::optional<OcaModelGuid>> getModelGuid() const;
    QCoro::Task<QString> getDeviceRole() const;
    QCoro::Task<std::optional<OcaModelDescription>> getModelDescription() const;

    // Root block (object 100).
    QCoro::Task<QStringList> getPortNames() const;
    QCoro::Task<QList<OcaPort>> getPorts() const;
    QCoro::Task<QList<quint32>> getHostMembers() const;

    // Matrix 10000: rows[row][column] is the crosspoint object number, or -1
    // where the matrix names none. Members outside the matrix are ignored
    // with a warning.
    QCoro::Task<QList<QList<int>>> getMatrixMembers() const;
    // GetEnabled of every crosspoint of `matrixMembers` in one command; same
    // shape; -1 cells and failed crosspoints are false and -1 cells are not read.
    QCoro::Task<QList<QList<bool>>> getHostValidMatrix(QList<QList<int>> matrixMembers) const;
    // The same read, with the crosspoints that answered an error: their
    // false says nothing of whether they exist.
    struct HostValidMatrix {
        QList<QList<bool>> rows;
        QList<OcaObjectStatus> unread;
    };
    QCoro::Task<HostValidMatrix> readHostValidMatrix(QList<QList<int>> matrixMembers) const;

    // Identification actuator 40001.
    QCoro::Task<bool> getIdentifierActiveState() const;

    static constexpr quint32 deviceManager = 1;
    static constexpr quint32 subscriptionManager = 4;
    static constexpr quint32 rootBlock = 100;
    static constexpr quint32 matrix = 10000;
    static constexpr quint32 slotBase = 20000;
    static constexpr quint32 phantomBase = 30000;
    static constexpr quint32 identification = 40001;
    static constexpr quint32 packedMeter = 4294967295u;
};
