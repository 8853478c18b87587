#pragma once

#include "libmorvi/domain/client_models.h"
#include "libmorvi/domain/device_port.h"
#include "libmorvi/domain/guid.h"
#include "libmorvi/domain/model_description.h"

#include <QList>
#include <QString>

namespace libmorvi {

class HostEntity : public HostLibmorvi {
public:
    // Rows of crosspoint object numbers.
    QList<QList<quint32>> matrixMembers;
    QList<int> slotMembers;
    QList<DevicePort> ports;
    QList<int> restrictedPorts;
    QString serialNumber;
    // Rows of valid crosspoints.
    QList<QList<bool>> validMatrix;
    // False when the valid matrix could not be read; it is then empty.
    bool validMatrixRead = true;
    GUID guid;
    ModelDescription modelDescription;
    bool identificationState = false;
};

// What the host data repository read of a host, in one value.
class Host final : public HostEntity {
public:
    Host() = default;
    Host(QList<QList<quint32>> matrixMembers, QList<int> slotMembers, QList<DevicePort> ports, QList<int> restrictedPorts,
         QString serialNumber, QList<QList<bool>> validMatrix, GUID guid, ModelDescription modelDescription, bool identificationState)
    {
        this->matrixMembers = std::move(matrixMembers);
        this->slotMembers = std::move(slotMembers);
        this->ports = std::move(ports);
        this->restrictedPorts = std::move(restrictedPorts);
        this->serialNumber = std::move(serialNumber);
        this->validMatrix = std::move(validMatrix);
        this->guid = std::move(guid);
        this->modelDescription = std::move(modelDescription);
        this->identificationState = identificationState;
    }
};

}  // namespace libmorvi
