/*
 * Drives one WebSocket connection to a simulated device and keeps incoming binary messages as raw
 * bytes in arrival order. Nothing is decoded on arrival: responseFor and notifications decode the
 * stored messages anew on each call, skipping those that fail to decode. request ties it together
 * by sending a command PDU, waiting and then searching the store.
 */
#include "sim/sim_client.h"

#include "sim/sim_device.h"

namespace morvi::sim {

SimClient::SimClient(QObject *parent) : QObject(parent)
{
    connect(&m_socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &bytes) { m_received.append(bytes); });
}

SimClient::~SimClient()
{
    m_socket.abort();
}

bool SimClient::open(const QUrl &url, int timeoutMs)
{
    m_socket.open(url);
    // Either state ends the wait, so a refused connection need not use up the timeout; isOpen then
    // tells success from failure.
    return waitUntil(
               [this] {
                   return m_socket.state() == QAbstractSocket::ConnectedState || m_socket.state() == QAbstractSocket::UnconnectedState;
               },
               timeoutMs) &&
        isOpen();
}

void SimClient::close()
{
    m_socket.close();
    waitForDisconnect(1000);
}

bool SimClient::waitForMessages(int count, int timeoutMs)
{
    return waitUntil([this, count] { return m_received.size() >= count; }, timeoutMs);
}

bool SimClient::waitForDisconnect(int timeoutMs)
{
    return waitUntil([this] { return m_socket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
}

std::optional<Pdu> SimClient::responseFor(quint32 handle) const
{
    // The search runs from the oldest message, so a handle used again finds its earlier answer
    // unless clearReceived was called in between.
    for (const auto &bytes : m_received) {
        const auto d = decodePdu(bytes);
        if (d.ok && PduType(d.pdu.type) == PduType::Rsp && !d.pdu.responses.isEmpty() && d.pdu.responses.first().handle == handle)
            return d.pdu;
    }
    return std::nullopt;
}

std::optional<Pdu> SimClient::request(const QList<Command> &commands, int timeoutMs)
{
    if (commands.isEmpty())
        return std::nullopt;
    const quint32 handle = commands.first().handle;
    send(encodeCommandPdu(commands));
    // The wait's result is not needed: after a timeout the search below finds nothing and gives
    // nullopt.
    waitUntil([&] { return responseFor(handle).has_value(); }, timeoutMs);
    return responseFor(handle);
}

QList<Notification> SimClient::notifications() const
{
    QList<Notification> out;
    for (const auto &bytes : m_received) {
        const auto d = decodePdu(bytes);
        if (d.ok && PduType(d.pdu.type) == PduType::Ntf)
            out += d.pdu.notifications;
    }
    return out;
}

Command makeCommand(quint32 handle, quint32 target, MethodId method, quint8 paramCount, QByteArray params)
{
    Command c;
    c.handle = handle;
    c.target = target;
    c.method = method;
    c.paramCount = paramCount;
    c.params = std::move(params);
    return c;
}

Command makeSubscription(quint32 handle, quint32 emitter, MethodId subscriberMethod, quint8 context)
{
    Writer w;
    w.u32(emitter).u16(1).u16(1);  // event: PropertyChanged 1.1
    w.u32(emitter).method(subscriberMethod);  // subscriber: the emitter itself
    w.blob(QByteArray(1, char(context)));  // context
    w.u8(1);  // delivery mode
    w.blob(QByteArray(1, '\0'));  // destination: the one-byte empty blob
    // The five parameters take 8 + 8 + 3 + 1 + 3 = 23 bytes; each one-byte blob costs three
    // because of its uint16 count.
    return makeCommand(handle, 4, {3, 1}, 5, w.data());
}

}  // namespace morvi::sim
