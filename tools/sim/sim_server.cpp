/*
 * Serves HTTP and WebSocket clients on one TCP port. onNewTcp() accepts each socket and
 * tryDispatch() peeks at its bytes until a whole request is there, then either hands the unread
 * socket to the QWebSocketServer or reads the request and passes it to serveHttp(). Upgraded
 * connections get a number in onNewWebSocket(), which the send and close methods and the signals
 * use from then on. Sockets that are held or left unanswered on purpose are kept in m_held and
 * m_silent for close() to abort.
 */
#include "sim/sim_server.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

namespace morvi::sim {

namespace {

constexpr int kMaxHeader = 16 * 1024;
constexpr int kMaxBody = 1024 * 1024;
constexpr int kRequestTimeoutMs = 10000;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// Links the raw TCP socket seen in tryDispatch() with the QWebSocket that later appears for the
// same peer.
QString peerKey(const QHostAddress &address, quint16 port)
{
    return address.toString() + QLatin1Char('|') + QString::number(port);
}

}  // namespace

// The WebSocket server does not listen itself; it gets its sockets from tryDispatch().
SimServer::SimServer(bool webSocket, QObject *parent) : QObject(parent), m_webSocket(webSocket)
{
    if (m_webSocket) {
        m_ws = new QWebSocketServer(QStringLiteral("morvi-sim"), QWebSocketServer::NonSecureMode, this);
        m_ws->setMaxPendingConnections(100000);
        connect(m_ws, &QWebSocketServer::newConnection, this, &SimServer::onNewWebSocket);
    }
}

SimServer::~SimServer()
{
    close();
}

bool SimServer::listen(const QHostAddress &address, quint16 port)
{
    m_address = address;
    m_port = port;
    delete m_tcp;
    m_tcp = new QTcpServer(this);
    m_tcp->setMaxPendingConnections(100000);
    connect(m_tcp, &QTcpServer::newConnection, this, &SimServer::onNewTcp);
    if (!m_tcp->listen(address, port)) {
        m_error = m_tcp->errorString();
        delete m_tcp;
        m_tcp = nullptr;
        return false;
    }
    // Replaces a requested port 0 by the port the system chose, so setRefusing(false) comes back
    // on the same one.
    m_port = m_tcp->serverPort();
    m_refusing = false;
    return true;
}

void SimServer::close()
{
    if (m_tcp) {
        m_tcp->close();
        delete m_tcp;
        m_tcp = nullptr;
    }
    // Copied and cleared before aborting, because the disconnected handlers look in m_sockets;
    // with the entry gone they emit no signal.
    const auto sockets = m_sockets;
    m_sockets.clear();
    m_raw.clear();
    m_upgrading.clear();
    for (const auto &s : sockets) {
        if (s) {
            s->abort();
            s->deleteLater();
        }
    }
    for (const auto &s : std::as_const(m_held)) {
        if (s) {
            s->abort();
            s->deleteLater();
        }
    }
    m_held.clear();
    for (const auto &s : std::as_const(m_silent))
        if (s)
            s->abort();
    m_silent.clear();
}

bool SimServer::isListening() const
{
    return m_tcp && m_tcp->isListening();
}

quint16 SimServer::port() const
{
    return m_port;
}

// Without a listener the system refuses new connections, while established ones go on because
// onNewTcp() made them children of this object. Ending the refusal can fail if the port has been
// taken meanwhile.
bool SimServer::setRefusing(bool refuse)
{
    if (refuse == m_refusing)
        return true;
    if (refuse) {
        if (m_tcp) {
            m_tcp->close();
            delete m_tcp;
            m_tcp = nullptr;
        }
        m_refusing = true;
        return true;
    }
    return listen(m_address, m_port);
}

int SimServer::heldSocketCount() const
{
    int n = 0;
    for (const auto &s : m_held)
        n += s && s->state() == QAbstractSocket::ConnectedState;
    return n;
}

void SimServer::onNewTcp()
{
    while (m_tcp && m_tcp->hasPendingConnections()) {
        QTcpSocket *socket = m_tcp->nextPendingConnection();
        socket->setParent(this);
        // Accepted but never read, so the client is connected and waits without an answer.
        if (m_hold) {
            m_held.append(socket);
            continue;
        }
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { tryDispatch(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kRequestTimeoutMs, socket, [socket] {
            // Still ours after the time-out: the request never completed.
            if (socket->property("morviDispatched").toBool())
                return;
            socket->abort();
            socket->deleteLater();
        });
        // Bytes that came before the connect above may cause no further readyRead.
        if (socket->bytesAvailable() > 0)
            tryDispatch(socket);
    }
}

void SimServer::tryDispatch(QTcpSocket *socket)
{
    if (socket->property("morviDispatched").toBool())
        return;
    // Peeked, not read: a WebSocket handshake must remain in the socket, and an incomplete request
    // is parsed afresh when more bytes arrive.
    const QByteArray peeked = socket->peek(kMaxHeader + kMaxBody);
    const int headerEnd = int(peeked.indexOf("\r\n\r\n"));
    if (headerEnd < 0) {
        if (peeked.size() > kMaxHeader)
            socket->abort();
        return;
    }
    HttpRequest request;
    const QList<QByteArray> lines = peeked.left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    if (first.size() < 3) {
        socket->abort();
        return;
    }
    request.method = QString::fromLatin1(first[0]);
    // Drops the query, so /v0/rive.json?x=1 matches as /v0/rive.json.
    request.path = QUrl(QString::fromLatin1(first[1])).path();
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const int colon = int(line.indexOf(':'));
        if (colon > 0)
            request.headers.insert(QString::fromLatin1(line.left(colon).trimmed()).toLower(),
                                   QString::fromLatin1(line.mid(colon + 1).trimmed()));
    }
    const bool upgrade = request.headers.value(QStringLiteral("upgrade")).toLower() == QLatin1String("websocket");
    if (upgrade && m_webSocket && request.path == QLatin1String("/v0")) {
        // The handshake stays unread in the socket for the WebSocket server.
        socket->setProperty("morviDispatched", true);
        // The readyRead and deleteLater connections made in onNewTcp() must go, or they would
        // interfere with the socket once the WebSocket server uses it.
        disconnect(socket, nullptr, this, nullptr);
        disconnect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Stored before handleConnection(), since onNewWebSocket() looks it up for sendRawFrame().
        m_upgrading.insert(peerKey(socket->peerAddress(), socket->peerPort()), socket);
        m_ws->handleConnection(socket);
        return;
    }
    const int length = request.headers.value(QStringLiteral("content-length"), QStringLiteral("0")).toInt();
    if (length < 0 || length > kMaxBody) {
        socket->abort();
        return;
    }
    // The 4 covers the blank line that ends the header: with headerEnd 100 and length 20, 124
    // bytes are needed.
    if (peeked.size() < headerEnd + 4 + length)
        return;  // body still coming
    // Set before serving, so later bytes and the time-out leave this socket alone.
    socket->setProperty("morviDispatched", true);
    if (m_holdHttp) {
        disconnect(socket, nullptr, this, nullptr);
        m_held.append(socket);
        return;
    }
    socket->read(headerEnd + 4);
    request.body = socket->read(length);
    serveHttp(socket, request);
}

void SimServer::serveHttp(QTcpSocket *socket, const HttpRequest &request)
{
    HttpReply reply;
    if (m_http)
        reply = m_http(request);
    if (reply.silent) {
        // The socket stays open and unanswered until the client leaves or close() aborts it;
        // status 0 in the signal means no reply.
        m_silent.append(socket);
        Q_EMIT httpServed(request, 0);
        return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    out += "Content-Type: " + reply.contentType + "\r\n";
    if (reply.announceLength)
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    // Content-Length above still gives the full size: a 1000-byte body cut after 200 announces
    // 1000, sends 200 and closes.
    const QByteArray body = reply.cutAfter >= 0 ? reply.body.left(reply.cutAfter) : reply.body;
    if (reply.trickleMs > 0) {
        socket->write(out);
        // Ends with the socket, which goes when the peer gives up.
        auto *timer = new QTimer(socket);
        // One byte per tick and one more tick to close: 3 bytes at 10 ms go out at about 10, 20
        // and 30 ms, and the connection ends at 40.
        QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, body, sent = qsizetype(0)]() mutable {
            if (sent >= body.size()) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write(body.mid(sent++, 1));
        });
        timer->start(reply.trickleMs);
        Q_EMIT httpServed(request, reply.status);
        return;
    }
    out += body;
    socket->write(out);
    // Closes only after the pending bytes are written.
    socket->disconnectFromHost();
    Q_EMIT httpServed(request, reply.status);
}

void SimServer::onNewWebSocket()
{
    while (m_ws->hasPendingConnections()) {
        QWebSocket *ws = m_ws->nextPendingConnection();
        ws->setParent(this);
        const int id = m_nextId++;
        m_sockets.insert(id, ws);
        if (auto raw = m_upgrading.take(peerKey(ws->peerAddress(), ws->peerPort())))
            m_raw.insert(id, raw);
        connect(ws, &QWebSocket::binaryMessageReceived, this, [this, id](const QByteArray &bytes) { Q_EMIT binaryReceived(id, bytes); });
        connect(ws, &QWebSocket::textMessageReceived, this, [this, id](const QString &text) { Q_EMIT textReceived(id, text); });
        connect(ws, &QWebSocket::disconnected, this, [this, id, ws] {
            m_raw.remove(id);
            if (m_sockets.remove(id))
                Q_EMIT disconnected(id);
            ws->deleteLater();
        });
        Q_EMIT connected(id);
    }
}

void SimServer::sendBinary(int connection, const QByteArray &bytes)
{
    if (auto ws = m_sockets.value(connection))
        ws->sendBinaryMessage(bytes);
}

void SimServer::sendText(int connection, const QString &text)
{
    if (auto ws = m_sockets.value(connection))
        ws->sendTextMessage(text);
}

// Goes around QWebSocket, so the caller supplies the complete frame, header included.
void SimServer::sendRawFrame(int connection, const QByteArray &frame)
{
    if (auto raw = m_raw.value(connection))
        raw->write(frame);
}

void SimServer::closeConnection(int connection)
{
    if (auto ws = m_sockets.value(connection))
        ws->close();
}

// Drops the connection without the closing handshake that closeConnection() starts.
void SimServer::abortConnection(int connection)
{
    if (auto ws = m_sockets.value(connection))
        ws->abort();
}

}  // namespace morvi::sim
