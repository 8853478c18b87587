/*
 * Connects to a device over WebSocket with a limited number of attempts and passes on what
 * arrives. initialize() gives each attempt a socket of its own, and between attempts puts the old
 * one away and pauses. m_channel is the current socket and m_established says that its handshake
 * finished; the owner hears of an end only when both apply to that socket. close() sets m_closed
 * and fails a wait under way, which initialize() notices after the attempt. Coroutines here can
 * outlive the service, so they ask a lifetime token before using members after a suspension.
 */
#include "libmorvi/infrastructure/websocket/web_socket_service.h"

#include "async/capture.h"
#include "async/completer.h"
#include "core/aes70/custom/ocp_exception.h"
#include "core/log/log.h"
#include "libmorvi/infrastructure/websocket/connection_settings.h"
#include "libmorvi/infrastructure/websocket/device_web_socket.h"

#include <QCoroTimer>
#include <QTimer>
#include <QUrl>

#include <utility>

namespace {
QString describe(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// Unreachable networks count as refused. Whatever has no case of its own becomes protocol,
// including the UnknownSocketError that DeviceWebSocket reports for faulty frames.
TransportFailureKind kindOf(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::NetworkError: return TransportFailureKind::refused;
    case QAbstractSocket::HostNotFoundError: return TransportFailureKind::unresolved;
    case QAbstractSocket::RemoteHostClosedError: return TransportFailureKind::closed;
    case QAbstractSocket::SocketTimeoutError: return TransportFailureKind::timeout;
    default: return TransportFailureKind::protocol;
    }
}

// Waits for a signal-driven outcome with a time-out; the socket's own error
// text is the failure.
QCoro::Task<> waitReady(DeviceWebSocket *socket, std::chrono::milliseconds timeout, morvi::Completer<> ready)
{
    // Receiver of all the connections below. It lives in the coroutine's frame, so they are cut
    // when the wait ends and no late signal reaches these handlers.
    QObject context;
    QObject::connect(socket, &DeviceWebSocket::connected, &context, [ready]() mutable { ready.complete(); });
    QObject::connect(socket, &DeviceWebSocket::errorOccurred, &context,
                     [ready, socket](QAbstractSocket::SocketError) mutable {
                         ready.failWith(WebSocketConnectError(kindOf(socket->error()), socket->errorString().toStdString()));
                     });
    QObject::connect(socket, &DeviceWebSocket::disconnected, &context, [ready, socket]() mutable {
        // A refused connection may report its end before its error.
        const auto error = socket->error();
        // UnknownSocketError is the value open() starts with, so here it is read as no error
        // reported yet. With another error both failWith() calls run, which relies on the first
        // outcome being kept.
        if (error != QAbstractSocket::UnknownSocketError)
            ready.failWith(WebSocketConnectError(kindOf(error), socket->errorString().toStdString()));
        ready.failWith(WebSocketConnectError(TransportFailureKind::closed, "connection closed before it was ready"));
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &context, [ready]() mutable {
        ready.failWith(WebSocketConnectError(TransportFailureKind::timeout, "TimeoutException: the connection was not ready in time"));
    });
    timer.start(timeout);
    co_await ready;
}
}  // namespace

WebSocketService::WebSocketService(QString u, int a, int r, std::function<void()> onErrorOrDone, ConnectionSettings s)
    : url(std::move(u)), attempts(a), readyTimeoutSeconds(r), settings(s), m_onErrorOrDone(std::move(onErrorOrDone))
{
}

WebSocketService::~WebSocketService()
{
    // Closed before the socket is touched, so that coroutines still suspended find their token
    // dead and leave the members alone.
    m_lifetime.close();
    if (m_channel) {
        // Cuts the signals first: abort() emits disconnected() on an open connection, which would
        // otherwise run the owner's callback from this destructor. deleteLater() allows for being
        // destroyed from inside one of the socket's own calls.
        m_channel->disconnect();
        m_channel->abort();
        m_channel->deleteLater();
        m_channel = nullptr;
    }
    m_data.close();
}

void WebSocketService::attach(DeviceWebSocket *socket)
{
    m_channel = socket;
    m_established = false;
    // The socket calls this handler instead of emitting its message signals, so the two
    // connections below don't deliver a message twice.
    socket->setMessageHandler([this](const QByteArray &m, bool isText) { received(WebSocketMessage{m, isText}); });
    QObject::connect(socket, &DeviceWebSocket::binaryMessageReceived, socket, [this](const QByteArray &m) {
        received(WebSocketMessage{m, false});
    });
    QObject::connect(socket, &DeviceWebSocket::textMessageReceived, socket, [this](const QString &m) {
        received(WebSocketMessage{m.toUtf8(), true});
    });
    QObject::connect(socket, &DeviceWebSocket::disconnected, socket, [this, socket] {
        // Only the end of an established connection counts; failed attempts
        // are handled by initialize().
        if (m_channel != socket || !m_established)
            return;
        if (m_onErrorOrDone) {
            // An exception must not travel through Qt's signal delivery, so it ends here in the
            // log.
            try {
                m_onErrorOrDone();
            } catch (const std::exception &e) {
                Log::w(QStringLiteral("WebSocketService error/done callback failed for ") + url + QStringLiteral(": ") + describe(e));
            }
        }
    });
}

void WebSocketService::received(WebSocketMessage message)
{
    // The intake sees each message first and keeps it by returning true; the rest goes to m_data.
    if (m_intake && m_intake(message))
        return;
    m_data.add(std::move(message));
}

QCoro::Task<> WebSocketService::attempt()
{
    // Checked before a socket is made. Only ws is accepted, as DeviceWebSocket speaks plain TCP.
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme() != QLatin1String("ws") || parsed.host().isEmpty())
        throw WebSocketConnectError(TransportFailureKind::protocol, ("FormatException: invalid WebSocket URL " + url).toStdString());
    auto *socket = new DeviceWebSocket();
    attach(socket);
    // The outcome never comes inside open(), so waitReady() can connect its handlers afterwards.
    socket->open(parsed);
    // The shorter limit wins: with readyTimeoutSeconds at 3 and a readyTimeout of 10 s, the wait
    // ends after 3000 ms.
    const auto timeout = std::min<std::chrono::milliseconds>(settings.readyTimeout, std::chrono::milliseconds(readyTimeoutSeconds * 1000));
    auto token = m_lifetime.token();
    morvi::Completer<> ready;
    // Lets close() fail the wait at once rather than leave it to run into its time-out.
    m_pendingReady = ready;
    // capture() holds a failure back, so that m_pendingReady is cleared on that path too;
    // rethrow() then throws it before the connection can count as established.
    const auto opened = co_await morvi::capture(morvi::guard(token, waitReady(socket, timeout, ready)));
    if (token.isAlive())
        m_pendingReady.reset();
    opened.rethrow();
    m_established = true;
    if (m_readInFrames)
        socket->readInFrames();
}

void WebSocketService::throwClosed() const
{
    throw WebSocketClosedError(("WebSocketService closed while connecting to " + url).toStdString());
}

QCoro::Task<> WebSocketService::initialize()
{
    auto token = m_lifetime.token();
    for (int n = 1; n <= attempts; ++n) {
        if (m_closed)
            throwClosed();
        QString error;
        auto kind = TransportFailureKind::protocol;
        try {
            co_await attempt();
        } catch (const morvi::OwnerClosed &) {
            // The service is gone, so this must not be taken for a failed attempt and retried; the
            // general handler below would do that.
            throw;
        } catch (const WebSocketConnectError &e) {
            error = describe(e);
            kind = e.kind;
        } catch (const std::exception &e) {
            error = describe(e);
        }
        // Comes before m_closed is read, because the service may have been destroyed during the
        // attempt.
        token.check();
        // A close during the attempt ends initialize: no retry, no new socket.
        if (m_closed)
            throwClosed();
        if (error.isEmpty())
            co_return;
        // The attempts say nothing here: the one who asked tells the failure,
        // once, with the last attempt's error.
        if (n == attempts) {
            // The failed socket is put away before the throw, so that add() afterwards reports a
            // missing connection instead of writing to a dead one.
            co_await _closeConnectionIfNeeded();
            throw WebSocketConnectError(kind, error.toStdString());
        }
        co_await _closeConnectionIfNeeded();
        co_await morvi::guard(token, QCoro::sleepFor(settings.retryPause));
    }
    // Reached only if attempts is below 1, since the last round always returns or throws.
    if (m_closed)
        throwClosed();
}

void WebSocketService::add(const QByteArray &bytes)
{
    if (!m_channel)
        throw WebSocketStateError("WebSocketService.add() called before initialize().");
    // After the peer closed, this writes nothing; that is not an error.
    m_channel->sendBinaryMessage(bytes);
}

DeviceWebSocket *WebSocketService::webSocketChannel() const
{
    if (!m_channel)
        throw WebSocketStateError("WebSocketService.webSocketChannel called before initialize().");
    return m_channel;
}

// Tells that the current socket finished its handshake, not that it is still open: the flag stays
// set after the device ends the connection, until the socket is put away.
bool WebSocketService::isReady() const
{
    return m_channel && m_established;
}

QCoro::Task<> WebSocketService::_closeConnectionIfNeeded()
{
    auto token = m_lifetime.token();
    DeviceWebSocket *socket = m_channel;
    // Cleared before the first suspension, so that a second call meanwhile finds no socket and
    // returns. From here on the socket is reached only through the local pointer, which stays
    // usable if the service goes.
    m_channel = nullptr;
    m_established = false;
    if (!socket)
        co_return;
    // The subscription is the socket's own connections.
    socket->disconnect();
    if (socket->state() != QAbstractSocket::ConnectedState) {
        // Still connecting (or already gone): there is no close handshake to wait for.
        socket->abort();
        socket->deleteLater();
        co_return;
    }
    morvi::Completer<> closed;
    QObject context;
    QObject::connect(socket, &DeviceWebSocket::disconnected, &context, [closed]() mutable { closed.complete(); });
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&timer, &QTimer::timeout, &context, [closed, &timedOut]() mutable {
        timedOut = true;
        closed.complete();
    });
    // Bounds the wait for the device's answer, as DeviceWebSocket::close() has no limit of its
    // own.
    timer.start(settings.closeTimeout);
    socket->close();
    co_await closed;
    // The token is asked because url belongs to the service, which may have gone during the wait.
    if (timedOut && token.isAlive())
        Log::w(QStringLiteral("WebSocketService._closeConnectionIfNeeded() timeout for ") + url);
    socket->abort();
    socket->deleteLater();
}

QCoro::Task<> WebSocketService::close()
{
    // Set before the pending wait is failed, so that initialize() finds it when it resumes and
    // doesn't try again.
    m_closed = true;
    if (m_pendingReady) {
        // Copied out and cleared first, because failing it may resume attempt(), which clears the
        // member as well.
        auto pending = *m_pendingReady;
        m_pendingReady.reset();
        pending.failWith(WebSocketClosedError(("WebSocketService closed while connecting to " + url).toStdString()));
    }
    auto token = m_lifetime.token();
    co_await _closeConnectionIfNeeded();
    // If the service was destroyed during the close handshake, its destructor has already closed
    // m_data.
    if (token.isAlive())
        m_data.close();
}
