// A minimal WebSocket client for tests of the simulator (and for anyone who
// wants to poke a simulated device by hand): sends PDUs, keeps every message
// received.
#pragma once

#include "sim/ocp1.h"

#include <QObject>
#include <QUrl>
#include <QWebSocket>

#include <optional>

namespace morvi::sim {

class SimClient : public QObject {
    Q_OBJECT
public:
    explicit SimClient(QObject *parent = nullptr);
    ~SimClient() override;

    bool open(const QUrl &url, int timeoutMs = 3000);
    void close();
    bool isOpen() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    void send(const QByteArray &bytes) { m_socket.sendBinaryMessage(bytes); }
    QWebSocket &socket() { return m_socket; }

    QList<QByteArray> received() const { return m_received; }
    void clearReceived() { m_received.clear(); }
    bool waitForMessages(int count, int timeoutMs = 3000);
    bool waitForDisconnect(int timeoutMs = 3000);
    // The first response PDU whose first response carries the handle.
    std::optional<Pdu> responseFor(quint32 handle) const;
    // Sends and waits for the response PDU of the first command's handle.
    std::optional<Pdu> request(const QList<Command> &commands, int timeoutMs = 3000);
    QList<Notification> notifications() const;

private:
    QWebSocket m_socket;
    QList<QByteArray> m_received;
};

// Builds one command; parameters are given already encoded.
Command makeCommand(quint32 handle, quint32 target, MethodId method, quint8 paramCount = 0, QByteArray params = {});
// AddSubscription on object 4 as the app sends it.
Command makeSubscription(quint32 handle, quint32 emitter, MethodId subscriberMethod, quint8 context);

}  // namespace morvi::sim
