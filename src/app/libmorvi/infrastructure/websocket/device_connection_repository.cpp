/*
 * Opens, keeps alive and closes the WebSocket connections to a host and to a module. In both
 * classes initialize() creates the socket service, waits for it to connect, checks whether close()
 * ran meanwhile, and only then starts a heartbeat that resends prebuilt keep-alive bytes. The host
 * also restarts a receive timer on incoming messages, and its timeout leads to close(). Each
 * object connects once: initialize() refuses a second call, and webSocketService() throws until
 * the first has created the service.
 */
#include "libmorvi/infrastructure/websocket/device_connection_repository.h"

#include "async/when_all.h"
#include "core/aes70/ocp1/binary_stream.h"
#include "core/aes70/ocp1/ocp1_command.h"
#include "core/log/log.h"
#include "libmorvi/infrastructure/websocket/connection_settings.h"

#include "libmorvi/infrastructure/websocket/device_web_socket.h"

namespace {
QByteArray keepAliveBytes(int heartBeatTime)
{
    BinaryStream stream;
    Ocp1KeepAlivePdu(heartBeatTime).serialize(stream);
    return stream.written();
}

// Written at once: every connection of a period sends in the same turn,
// and a write left to the socket's writable event is one more dispatch per
// connection in the next turn.
void sendKeepAlive(WebSocketService &service, const QByteArray &bytes)
{
    service.add(bytes);
    service.webSocketChannel()->flush();
}

[[noreturn]] void alreadyInitialized(const char *field)
{
    throw std::logic_error(std::string("Field '") + field + "' has already been initialized.");
}
}  // namespace

QString deviceUrl(const QString &address, int port, const QString &path)
{
    // The slash before the path is added here, so "v0" with port 80 ends in ":80/v0"; a path with
    // its own leading slash would get two.
    return QStringLiteral("ws://") + address + QLatin1Char(':') + QString::number(port) + QLatin1Char('/') + path;
}

HostConnectionRepositoryWebSocket::HostConnectionRepositoryWebSocket(QString a, int p, std::function<void()> onClose,
                                                                     std::function<void()> onErrorOrDone, ConnectionSettings settings)
    : address(std::move(a)), port(p), m_onClose(std::move(onClose)), m_onErrorOrDone(std::move(onErrorOrDone)), m_settings(settings)
{
}

HostConnectionRepositoryWebSocket::~HostConnectionRepositoryWebSocket()
{
    // A coroutine still waiting under a token of this lifetime must not resume into the destroyed
    // members.
    m_lifetime.close();
}

WebSocketService &HostConnectionRepositoryWebSocket::webSocketService() const
{
    if (!m_webSocketService)
        throw std::logic_error("Field 'webSocketService' has not been initialized.");
    return *m_webSocketService;
}

QCoro::Task<> HostConnectionRepositoryWebSocket::initialize()
{
    // The service stays set after a failed connect too, so another try needs a new repository.
    if (m_webSocketService)
        alreadyInitialized("webSocketService");
    const auto &settings = m_settings;
    // Stored before the wait, so that a close() during connecting finds the socket to shut.
    m_webSocketService = std::make_unique<WebSocketService>(url(), settings.attempts, 3, m_onErrorOrDone, settings);
    // Out of the loop's poll array too: a wake-up then polls a few entries.
    m_webSocketService->setReadInFrames(true);
    auto token = m_lifetime.token();
    // A failure goes to the caller, who logs it: one line per failure.
    co_await morvi::guard(token, m_webSocketService->initialize());
    // close() may have run during the wait, when there was no heartbeat to dispose; going on would
    // start one after the close.
    if (m_closing)
        throw WebSocketClosedError(("HostConnectionRepositoryWebSocket closed while connecting to " + url()).toStdString());
    // No waits from here on: the watchdog exists before any message arrives.
    m_heartbeatTimeoutListener = m_webSocketService->dataStream().listen([this](const WebSocketMessage &) {
        if (m_heartbeat && !m_closing)
            m_heartbeat->resetReceiveTimer();
    });
    // The 5 is fixed here and does not follow hostKeepAlivePeriod (5000 ms by default); a change
    // to one leaves the other as it is.
    m_keepAliveBytes = keepAliveBytes(5);
    m_heartbeat = std::make_unique<Heartbeat>(
        settings.hostKeepAlivePeriod, settings.hostReceiveTimeout,
        [this] {
            // A keep-alive after the peer left is dropped quietly.
            if (m_webSocketService && m_webSocketService->isReady())
                sendKeepAlive(*m_webSocketService, m_keepAliveBytes);
        },
        [this] { morvi::spawn(close(), "HostConnectionRepositoryWebSocket.close"); });
    m_heartbeat->resetPeriodicSendTimer();
    m_heartbeat->resetReceiveTimer();
}

QCoro::Task<> HostConnectionRepositoryWebSocket::close()
{
    // A second caller returns at once, even while the first is still waiting for the socket.
    if (m_closing || m_closed)
        co_return;
    // Set before the callback, so that an onClose which calls close() again does not recurse.
    m_closing = true;
    if (m_onClose) {
        // An exception escaping here would skip the teardown below, and m_closing would turn away
        // any later attempt.
        try {
            m_onClose();
        } catch (const std::exception &e) {
            Log::w(QStringLiteral("HostConnectionRepositoryWebSocket.close onClose error: ") + QString::fromUtf8(e.what()));
        }
    }
    if (m_heartbeat)
        m_heartbeat->dispose();
    closeNotifications();
    m_heartbeatTimeoutListener.cancel();
    auto token = m_lifetime.token();
    if (m_webSocketService)
        co_await morvi::guard(token, m_webSocketService->close());
    // Set only after the socket's close has been awaited; until then isClosing() is true and
    // isClosed() false.
    m_closed = true;
}

ModuleConnectionRepositoryWebsocket::ModuleConnectionRepositoryWebsocket(QString a, int p, int slot, ConnectionSettings settings,
                                                                         std::function<void()> onEnded)
    : address(std::move(a)), port(p), slotNumber(slot), m_settings(settings), m_onEnded(std::move(onEnded))
{
}

ModuleConnectionRepositoryWebsocket::~ModuleConnectionRepositoryWebsocket()
{
    m_lifetime.close();
}

WebSocketService &ModuleConnectionRepositoryWebsocket::webSocketService() const
{
    if (!m_webSocketService)
        throw std::logic_error("Field 'webSocketService' has not been initialized.");
    return *m_webSocketService;
}

QCoro::Task<> ModuleConnectionRepositoryWebsocket::initialize()
{
    if (m_webSocketService)
        alreadyInitialized("webSocketService");
    const auto &settings = m_settings;
    // A module whose socket ended must not look alive: its owner hears of it.
    std::function<void()> ended;
    if (m_onEnded)
        ended = [this] {
            // close() sets m_closed before it shuts the socket, so a deliberate close is not
            // reported as an end.
            if (!m_closed)
                m_onEnded();
        };
    m_webSocketService = std::make_unique<WebSocketService>(url(), settings.attempts, 3, std::move(ended), settings);
    // Meter traffic: read in frames, not on every arrival.
    m_webSocketService->setReadInFrames(true);
    auto token = m_lifetime.token();
    co_await morvi::guard(token, m_webSocketService->initialize());
    if (m_closed)
        throw WebSocketClosedError(("ModuleConnectionRepositoryWebsocket closed while connecting to " + url()).toStdString());
    m_keepAliveBytes = keepAliveBytes(1);
    // Only the send timer is started below: the receive period is passed but has no timeout
    // callback, so silence from a module does not close it.
    m_heartbeat = std::make_unique<Heartbeat>(
        settings.moduleKeepAlivePeriod, settings.moduleKeepAlivePeriod,
        [this] {
            if (m_webSocketService && m_webSocketService->isReady())
                sendKeepAlive(*m_webSocketService, m_keepAliveBytes);
        },
        std::function<void()>{});
    m_heartbeat->resetPeriodicSendTimer();
}

QCoro::Task<> ModuleConnectionRepositoryWebsocket::close()
{
    if (m_closed)
        co_return;
    // Set before the wait, unlike the host's flag: isClosed() is already true while the socket is
    // closing, and initialize() checks it after connecting.
    m_closed = true;
    if (m_heartbeat)
        m_heartbeat->dispose();
    closeNotifications();
    m_secondNotifications.close();
    auto token = m_lifetime.token();
    if (m_webSocketService)
        co_await morvi::guard(token, m_webSocketService->close());
}
