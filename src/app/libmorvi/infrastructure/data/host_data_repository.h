#pragma once

#include "async/detached.h"
#include "core/aes70/custom/aes70_get.h"
#include "core/aes70/oca/data_types/oca_blob.h"
#include "core/aes70/ocp1/ocp_transport.h"
#include "libmorvi/domain/host.h"
#include "libmorvi/infrastructure/data/device_data_channel.h"
#include "libmorvi/infrastructure/data/device_data_error.h"

#include <QList>
#include <QString>

#include <optional>

class WebSocketService;

// Builds the Host from what initialize read.
class HostDataRepositoryMixin {
public:
    static libmorvi::Host createHostObject(QList<QList<int>> matrixMembers, QList<int> slotMembers, QList<libmorvi::DevicePort> ports,
                                           QString serialNumber, QList<QList<bool>> validMatrix, libmorvi::GUID guid,
                                           libmorvi::ModelDescription modelDescription, bool identificationState);
};

// The reads of a host and the order in which a connection reads them.
class HostDataRepositoryBase : public OcpTransport {
public:
    // Matrix 10000: rows of crosspoint object numbers (-1 where none).
    virtual QCoro::Task<QList<QList<int>>> getMatrixMembers() = 0;
    virtual QCoro::Task<QList<libmorvi::DevicePort>> getPorts() = 0;
    virtual QCoro::Task<QList<int>> getMembers() = 0;
    virtual QCoro::Task<QString> getSerialNumber() = 0;
    // Three empty lists when the host gives none.
    virtual QCoro::Task<libmorvi::GUID> getGuid() = 0;
    // Throws when a crosspoint's validity could not be read.
    virtual QCoro::Task<QList<QList<bool>>> getValidMatrix(QList<QList<int>> matrixMembers) = 0;
    // Throws DeviceDataError "ModelDescription is null" when the host gives none.
    virtual QCoro::Task<libmorvi::ModelDescription> getModelDescription() = 0;
    virtual QCoro::Task<bool> getIdentifierActiveState() = 0;

    // More ports than any host has; a host that reports more is refused
    // (every port becomes a path of the editor and a row of the routing).
    static constexpr int kMaxPorts = 1024;

    // Five reads in flight at once, then the valid matrix, the model
    // description and the identification state; builds the Host. Throws
    // DeviceDataError for more than kMaxPorts ports. A valid matrix that
    // failed leaves the Host's empty and validMatrixRead false.
    virtual QCoro::Task<libmorvi::Host> initialize();

    // The input ports (1-based among the inputs, ascending) whose matrix row
    // 2M + k - 1 is valid in all of its first 2M cells (M slot members); a
    // missing row counts as restricted.
    static QList<int> getRestrictedPorts(const QList<int> &slotMembers, const QList<libmorvi::DevicePort> &ports,
                                         const QList<QList<bool>> &validMatrix);

    ~HostDataRepositoryBase() override { m_lifetime.close(); }

protected:
    // An initialize that resumes after the repository is gone unwinds with OwnerClosed.
    morvi::Lifetime m_lifetime;
};

// The data side of one host connection.
class HostDataRepositoryWebSocket : public HostDataRepositoryBase, public HostDataRepositoryMixin {
public:
    // The service must outlive the repository.
    HostDataRepositoryWebSocket(QString address, int port, WebSocketService &webSocketService);

    const QString address;
    const int port;
    const QString path = QStringLiteral("v0");
    WebSocketService &webSocketService;

    // Writes through the service's channel (webSocketChannel); without one,
    // fails with its state error. See DeviceDataChannel for the rest.
    QCoro::Task<QByteArray> send(QByteArray data, quint32 handleId) override;

    // Subscribes the data listener, then runs the reads.
    QCoro::Task<libmorvi::Host> initialize() override;

    morvi::Broadcast<DeviceNotificationList> &deviceNotificationStream() { return m_channel.notifications(); }

    // Subscribes to property changes of one object (subscriber method 5.1);
    // returns once the request is sent.
    void subscribeToMember(OcaBlob context, quint32 objectNumber);
    QCoro::Task<void> setIdentifierActiveState(bool active);
    // PUT of the new address as text to "http://<address>:59282/static-ip";
    // nothing when it is the current address. Throws DeviceHttpError
    // "Failed to change IP address. Status code: <status>" unless 200.
    QCoro::Task<void> changeIpAddress(QString newAddress);

    QCoro::Task<QList<QList<int>>> getMatrixMembers() override;
    QCoro::Task<QList<libmorvi::DevicePort>> getPorts() override;
    QCoro::Task<QList<int>> getMembers() override;
    QCoro::Task<QString> getSerialNumber() override;
    QCoro::Task<libmorvi::GUID> getGuid() override;
    QCoro::Task<QList<QList<bool>>> getValidMatrix(QList<QList<int>> matrixMembers) override;
    QCoro::Task<libmorvi::ModelDescription> getModelDescription() override;
    QCoro::Task<bool> getIdentifierActiveState() override;

    // Requests waiting for their response.
    int pendingCount() const { return m_channel.pendingCount(); }
    // See DeviceDataChannel::setPaced.
    void setPaced(bool paced) { m_channel.setPaced(paced); }

    static constexpr int staticIpPort = 59282;

private:
    const AES70Get &aes70get();

    DeviceDataChannel m_channel;
    std::optional<AES70Get> m_aes70get;
};
