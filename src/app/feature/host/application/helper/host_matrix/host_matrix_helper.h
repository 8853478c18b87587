#pragma once

#include "core/helpers/matrix_helper.h"
#include "feature/host/application/helper/host_creator/host_routing_access.h"
#include "feature/host/domain/path.h"
#include "feature/host/domain/port.h"

#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

// A push that did not go through; its text form is "Exception: " + message.
class HostPushError : public std::runtime_error {
public:
    explicit HostPushError(const QString &message) : std::runtime_error(message.toStdString()), message(message) {}
    QString message;
    QString toString() const { return QStringLiteral("Exception: ") + message; }
};

// Reads and writes a host's whole routing matrix.
class HostMatrixHelper {
public:
    using MatrixUpdate = std::function<void(const BoolMatrix &)>;

    explicit HostMatrixHelper(std::shared_ptr<HostRoutingAccess> access) : m_access(std::move(access)) {}

    // One multi-object read, cut into the members' rows.
    QCoro::Task<BoolMatrix> getCurrentHostMatrix(ObjectNumberMatrix matrixMembers);
    // Mode 2 sets the coordinates' cells true, mode 1 false; others outside the matrix are skipped.
    static BoolMatrix getUpdateHostMatrixUsingObjectNumbers(const std::vector<MatrixCoordinate> &coordinates, const BoolMatrix &matrix,
                                                            int mode);

    // Sets in `editor` the crosspoints of `device` that no path can hold
    // (half a chain: a module output no input feeds, an input into a module
    // whose rows lead nowhere, an input straight to an output), except where
    // `editor` routes that row or column itself. `channels` is the number of
    // module channels, the first rows and columns.
    static void keepRoutingNoPathHolds(const BoolMatrix &device, BoolMatrix &editor, int channels);

    // Validates, mutes what only the device has, unmutes the target, and
    // rolls back when the device refuses. `inputPorts` names the inputs that
    // the paths' letters stand for.
    QCoro::Task<void> processPushCurrentStateIntoHost(BoolMatrix deviceMatrix, BoolMatrix targetMatrix, ObjectNumberMatrix matrixMembers,
                                                      QList<Path> paths, QString serialNumber, MatrixUpdate updateDeviceMatrix,
                                                      BoolMatrix validityMatrix, QList<Port> inputPorts);

private:
    QCoro::Task<void> write(const std::vector<MatrixCoordinate> &coordinates, OcaMuteState state);
    QCoro::Task<void> restore(const std::vector<MatrixCoordinate> &coordinates, OcaMuteState state);
    std::shared_ptr<HostRoutingAccess> m_access;
};
