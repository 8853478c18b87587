// One listening port of a simulated device. It accepts TCP itself, peeks at
// the request and either answers it as HTTP or hands the socket to a
// QWebSocketServer, so files and the WebSocket share the port as on the
// hardware.
#pragma once

#include <QHostAddress>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace morvi::sim {

struct HttpRequest {
    QString method;
    QString path;
    QMap<QString, QString> headers;  // names in lower case
    QByteArray body;
};

struct HttpReply {
    int status = 404;
    QByteArray contentType = "text/plain";
    QByteArray body;
    int cutAfter = -1;  // >= 0: only this many body bytes are sent before the connection closes
    bool silent = false;  // nothing is sent; the connection stays open until the peer or the server closes it
    bool announceLength = true;  // false: no Content-Length, the body ends with the connection
    int trickleMs = 0;  // > 0: the header at once, then one body byte per this many ms
};

class SimServer : public QObject {
    Q_OBJECT
public:
    using HttpHandler = std::function<HttpReply(const HttpRequest &)>;

    // webSocket false: HTTP only (the static-IP endpoint).
    explicit SimServer(bool webSocket, QObject *parent = nullptr);
    ~SimServer() override;

    bool listen(const QHostAddress &address, quint16 port);
    void close();  // stops listening and drops every connection
    bool isListening() const;
    QHostAddress address() const { return m_address; }
    quint16 port() const;
    QString errorString() const { return m_error; }

    void setHttpHandler(HttpHandler handler) { m_http = std::move(handler); }
    // Accept TCP but never answer the handshake (nor any HTTP request).
    void setHoldHandshakes(bool hold) { m_hold = hold; }
    // Read HTTP requests but never answer them (the WebSocket still works).
    void setHoldHttp(bool hold) { m_holdHttp = hold; }
    // Stop listening so connections are refused, or listen again.
    bool setRefusing(bool refuse);
    int heldSocketCount() const;
    int heldSocketsAccepted() const { return int(m_held.size()); }  // ever, open or not

    void sendBinary(int connection, const QByteArray &bytes);
    void sendText(int connection, const QString &text);
    // Writes bytes as they are onto the connection's socket, past the WebSocket
    // framing (a hand-made frame).
    void sendRawFrame(int connection, const QByteArray &frame);
    void closeConnection(int connection);
    void abortConnection(int connection);
    QList<int> connections() const { return m_sockets.keys(); }

Q_SIGNALS:
    void connected(int connection);
    void disconnected(int connection);
    void binaryReceived(int connection, const QByteArray &bytes);
    void textReceived(int connection, const QString &text);
    void httpServed(const morvi::sim::HttpRequest &request, int status);

private:
    void onNewTcp();
    void tryDispatch(QTcpSocket *socket);
    void serveHttp(QTcpSocket *socket, const HttpRequest &request);
    void onNewWebSocket();

    bool m_webSocket;
    QTcpServer *m_tcp = nullptr;
    QWebSocketServer *m_ws = nullptr;
    HttpHandler m_http;
    bool m_hold = false;
    bool m_holdHttp = false;
    bool m_refusing = false;
    QHostAddress m_address;
    quint16 m_port = 0;
    QString m_error;
    int m_nextId = 1;
    QHash<int, QPointer<QWebSocket>> m_sockets;
    // The TCP socket under each WebSocket, found by the peer's address and port.
    QHash<QString, QPointer<QTcpSocket>> m_upgrading;
    QHash<int, QPointer<QTcpSocket>> m_raw;
    QList<QPointer<QTcpSocket>> m_held;
    QList<QPointer<QTcpSocket>> m_silent;  // HTTP requests left unanswered
};

}  // namespace morvi::sim
