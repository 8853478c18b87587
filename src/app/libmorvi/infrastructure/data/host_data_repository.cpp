/*
 * Reads what describes a host device over its connection and assembles it into one libmorvi::Host.
 * The base class's initialize() sets the order of the reads and combines their results, while the
 * WebSocket class supplies each read through AES70Get, whose requests travel through the shared
 * DeviceDataChannel. Most failed reads make initialize() fail; an unread valid matrix is only
 * logged and marked on the host. Changing the IP address goes by HTTP instead, outside the
 * channel.
 */
#include "libmorvi/infrastructure/data/host_data_repository.h"

#include "async/capture.h"
#include "async/detached.h"
#include "core/aes70/custom/aes70_set.h"
#include "core/aes70/custom/aes70_subscription.h"
#include "core/aes70/helper/oca_error.h"
#include "core/log/log.h"
#include "libmorvi/infrastructure/data/device_http.h"
#include "libmorvi/infrastructure/websocket/web_socket_service.h"

#include "libmorvi/infrastructure/websocket/device_web_socket.h"

namespace {
// Both ends are included: member 20000 and member 29999 are slot blocks, 30000 is not.
constexpr int kSlotMemberFirst = 20000;
constexpr int kSlotMemberLast = 29999;
}  // namespace

libmorvi::Host HostDataRepositoryMixin::createHostObject(QList<QList<int>> matrixMembers, QList<int> slotMembers,
                                                         QList<libmorvi::DevicePort> ports, QString serialNumber,
                                                         QList<QList<bool>> validMatrix, libmorvi::GUID guid,
                                                         libmorvi::ModelDescription modelDescription, bool identificationState)
{
    // Computed before the moves below, which would leave slotMembers, ports and validMatrix empty.
    const QList<int> restricted = HostDataRepositoryBase::getRestrictedPorts(slotMembers, ports, validMatrix);
    // Cells that name no crosspoint (-1) keep all bits set.
    QList<QList<quint32>> rows;
    rows.reserve(matrixMembers.size());
    for (const auto &row : matrixMembers) {
        QList<quint32> r;
        r.reserve(row.size());
        // The cast turns -1 into 4294967295, the value with all 32 bits set.
        for (int cell : row)
            r.append(static_cast<quint32>(cell));
        rows.append(std::move(r));
    }
    return libmorvi::Host(std::move(rows), std::move(slotMembers), std::move(ports), restricted, std::move(serialNumber),
                          std::move(validMatrix), std::move(guid), std::move(modelDescription), identificationState);
}

// Lists the input ports, numbered from 1 among inputs only, whose matrix row is true for all slot
// channels. There are two channels per slot, and the port rows follow the channel rows: with 3
// slots, the second input port has k = 2 and row 6 + 2 - 1 = 7, of which cells 0 to 5 are tested.
// A row or cell beyond the matrix does not count against a port, so an empty matrix lists each
// input port.
QList<int> HostDataRepositoryBase::getRestrictedPorts(const QList<int> &slotMembers, const QList<libmorvi::DevicePort> &ports,
                                                      const QList<QList<bool>> &validMatrix)
{
    const qsizetype channels = 2 * slotMembers.size();
    QList<int> restricted;
    int k = 0;
    for (const auto &port : ports) {
        if (port.id.mode != PortMode::input)
            continue;
        // Counted after the mode check, so other ports between the inputs do not shift the
        // numbering or the rows.
        ++k;
        const qsizetype row = channels + k - 1;
        bool all = true;
        if (row < validMatrix.size()) {
            const auto &cells = validMatrix[row];
            for (qsizetype c = 0; c < channels && c < cells.size(); ++c)
                all = all && cells[c];
        }
        if (all)
            restricted.append(k);
    }
    return restricted;
}

QCoro::Task<libmorvi::Host> HostDataRepositoryBase::initialize()
{
    // Reads after a wait only while the repository is still there.
    auto token = m_lifetime.token();
    // 1. Five reads in flight at once, each under its own handle.
    auto matrixMembersTask = getMatrixMembers();
    // The tasks are started here and awaited further down, so the reads overlap and the total wait
    // is close to that of the slowest one.
    auto portsTask = getPorts();
    auto membersTask = getMembers();
    auto serialTask = getSerialNumber();
    auto guidTask = getGuid();
    // 2. The slot blocks, in the host's order.
    const QList<int> members = co_await membersTask;
    QList<int> slotMembers;
    for (int m : members)
        if (m >= kSlotMemberFirst && m <= kSlotMemberLast)
            slotMembers.append(m);
    // 3.
    QList<QList<int>> matrixMembers = co_await matrixMembersTask;
    // The repository may have been destroyed during the wait, so the token is checked before the
    // next read is called on this object. A read added after a wait needs the same check.
    token.check();
    // Can start only now, because it needs the matrix members. It gets its own copy, as the list
    // is still used for the host, and it runs alongside the next two reads.
    auto validTask = getValidMatrix(matrixMembers);
    // 4.
    auto modelDescriptionTask = getModelDescription();
    libmorvi::ModelDescription modelDescription = co_await modelDescriptionTask;
    token.check();
    auto identificationTask = getIdentifierActiveState();
    const bool identification = co_await identificationTask;
    // 5.
    QList<libmorvi::DevicePort> ports = co_await portsTask;
    // A valid matrix not read whole is read again with the routing: the host
    // is listed meanwhile, with no push until then.
    auto validRead = co_await morvi::capture(std::move(validTask));
    QList<QList<bool>> validMatrix;
    if (validRead)
        validMatrix = std::move(validRead.value());
    else
        Log::w(QStringLiteral("HostDataRepositoryBase.initialize: the valid matrix was not read: ") + exceptionText(validRead.error()));
    QString serialNumber = co_await serialTask;
    libmorvi::GUID guid = co_await guidTask;
    // Checked before the host is built, so an oversized port list never reaches
    // createHostObject().
    if (ports.size() > kMaxPorts)
        throw DeviceDataError(QStringLiteral("the host reports %1 ports, more than the %2 taken").arg(ports.size()).arg(kMaxPorts).toStdString());
    // 6.
    libmorvi::Host host = HostDataRepositoryMixin::createHostObject(std::move(matrixMembers), std::move(slotMembers), std::move(ports),
                                                                    std::move(serialNumber), std::move(validMatrix), std::move(guid),
                                                                    std::move(modelDescription), identification);
    // Tells an unread matrix from one that is really empty; both leave validMatrix without rows.
    host.validMatrixRead = validRead.ok();
    co_return host;
}

// The writer asks the service for its socket at each write instead of keeping a pointer. Without a
// connection webSocketChannel() throws its state error, which the channel's send() passes on after
// removing the request. The service is held by reference and must outlive this object.
HostDataRepositoryWebSocket::HostDataRepositoryWebSocket(QString a, int p, WebSocketService &service)
    : address(std::move(a)), port(p), webSocketService(service),
      m_channel(QStringLiteral("HostDataRepositoryWebSocket"), service,
                [&service](const QByteArray &bytes) { service.webSocketChannel()->sendBinaryMessage(bytes); })
{
}

// Built at the first read and kept, so that later reads share one AES70Get.
const AES70Get &HostDataRepositoryWebSocket::aes70get()
{
    if (!m_aes70get)
        m_aes70get.emplace(sendFunction());
    return *m_aes70get;
}

QCoro::Task<QByteArray> HostDataRepositoryWebSocket::send(QByteArray data, quint32 handleId)
{
    return m_channel.send(std::move(data), handleId);
}

QCoro::Task<libmorvi::Host> HostDataRepositoryWebSocket::initialize()
{
    // Comes before the reads, whose responses would otherwise find no listener and end in
    // time-outs. Calling it again on a later initialize() does nothing.
    m_channel.listen();
    return HostDataRepositoryBase::initialize();
}

// Does not report back: the callback ignores its result, so the caller cannot tell from here
// whether the subscription was made.
void HostDataRepositoryWebSocket::subscribeToMember(OcaBlob context, quint32 objectNumber)
{
    AES70Subscription::instance().addNoWait(
        std::move(context), OcaMethodId(5, 1), objectNumber, [](bool) {}, sendFunction());
}

QCoro::Task<void> HostDataRepositoryWebSocket::setIdentifierActiveState(bool active)
{
    return AES70Set(sendFunction()).setIdentifierActiveState(active);
}

QCoro::Task<void> HostDataRepositoryWebSocket::changeIpAddress(QString newAddress)
{
    // The address in use needs no request, and the call completes at once.
    if (newAddress == address)
        co_return;
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(address);
    url.setPort(staticIpPort);
    url.setPath(QStringLiteral("/static-ip"));
    // Sends the new address as the plain-text body. A transport failure or time-out is thrown by
    // put() itself, so the check below concerns only answers that carry a status; redirects are
    // not followed and fail it too.
    const DeviceHttpResponse response = co_await DeviceHttp::put(url, newAddress.toUtf8(), "text/plain; charset=utf-8",
                                                                 m_channel.settings().httpTimeout);
    if (response.status != 200)
        throw DeviceHttpError(TransportFailureKind::protocol,
                              QStringLiteral("Failed to change IP address. Status code: %1").arg(response.status).toStdString());
}

QCoro::Task<QList<QList<int>>> HostDataRepositoryWebSocket::getMatrixMembers()
{
    return aes70get().getMatrixMembers();
}

// Keeps the device's port order, which getRestrictedPorts() relies on to number the inputs.
QCoro::Task<QList<libmorvi::DevicePort>> HostDataRepositoryWebSocket::getPorts()
{
    const QList<OcaPort> ports = co_await aes70get().getPorts();
    QList<libmorvi::DevicePort> result;
    result.reserve(ports.size());
    for (const auto &p : ports)
        result.append(
            libmorvi::DevicePort(libmorvi::DevicePortId(p.id.index, PortMode::fromMode(p.id.mode.value())), p.name, p.owner.value));
    co_return result;
}

QCoro::Task<QList<int>> HostDataRepositoryWebSocket::getMembers()
{
    const QList<quint32> members = co_await aes70get().getHostMembers();
    QList<int> result;
    result.reserve(members.size());
    // A number above the int range turns negative in the cast and so falls outside the slot range
    // tested in initialize().
    for (quint32 m : members)
        result.append(static_cast<int>(m));
    co_return result;
}

QCoro::Task<QString> HostDataRepositoryWebSocket::getSerialNumber()
{
    return aes70get().getSerialNumber();
}

QCoro::Task<libmorvi::GUID> HostDataRepositoryWebSocket::getGuid()
{
    const std::optional<OcaModelGuid> guid = co_await aes70get().getModelGuid();
    // A missing GUID is no error: the host is then built with three empty parts, unlike a missing
    // model description, which fails initialize().
    if (!guid)
        co_return libmorvi::GUID({}, {}, {});
    co_return libmorvi::GUID(guid->mfrCode, guid->modelCode, guid->reserved);
}

QCoro::Task<QList<QList<bool>>> HostDataRepositoryWebSocket::getValidMatrix(QList<QList<int>> matrixMembers)
{
    auto read = co_await aes70get().readHostValidMatrix(std::move(matrixMembers));
    // A partly read matrix is rejected as a whole, with the number of unread crosspoints and the
    // first reason in the message. initialize() captures this error and lists the host without the
    // matrix.
    if (!read.unread.isEmpty())
        throw DeviceDataError(QStringLiteral("the validity of %1 crosspoints not read (%2)")
                                  .arg(read.unread.size())
                                  .arg(read.unread.first().toString())
                                  .toStdString());
    // The rows are a member of a local object, so without std::move they would be copied.
    co_return std::move(read.rows);
}

QCoro::Task<libmorvi::ModelDescription> HostDataRepositoryWebSocket::getModelDescription()
{
    const std::optional<OcaModelDescription> d = co_await aes70get().getModelDescription();
    if (!d)
        throw DeviceDataError("ModelDescription is null");
    co_return libmorvi::ModelDescription(d->manufacturer, d->name, d->version);
}

QCoro::Task<bool> HostDataRepositoryWebSocket::getIdentifierActiveState()
{
    return aes70get().getIdentifierActiveState();
}
