#pragma once

#include "async/broadcast.h"
#include "async/completer.h"
#include "async/detached.h"
#include "libmorvi/infrastructure/websocket/connection_settings.h"
#include "core/aes70/custom/transport_failure.h"

#include <QByteArray>
#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class DeviceWebSocket;

// One message as received.
struct WebSocketMessage {
    QByteArray data;
    bool isText = false;
    bool operator==(const WebSocketMessage &) const = default;
};

// Sent on a connection that is not there (not yet, or no more).
class WebSocketStateError : public std::logic_error, public TransportFailure {
public:
    explicit WebSocketStateError(const std::string &what) : std::logic_error(what), TransportFailure(TransportFailureKind::closed) {}
};

// A failed connection attempt and how it failed.
class WebSocketConnectError : public std::runtime_error, public TransportFailure {
public:
    WebSocketConnectError(TransportFailureKind kind, const std::string &what) : std::runtime_error(what), TransportFailure(kind) {}
};

// initialize() ended by close(): no channel is left open.
class WebSocketClosedError : public WebSocketConnectError {
public:
    explicit WebSocketClosedError(const std::string &what) : WebSocketConnectError(TransportFailureKind::closed, what) {}
};

// One WebSocket client connection: bounded attempts, a broadcast of every
// incoming message, binary sends, closing with a time-out.
class WebSocketService {
public:
    WebSocketService(QString url, int attempts, int readyTimeoutSeconds, std::function<void()> onErrorOrDone = {},
                     ConnectionSettings settings = {});
    ~WebSocketService();
    WebSocketService(const WebSocketService &) = delete;
    WebSocketService &operator=(const WebSocketService &) = delete;

    const QString url;
    const int attempts;
    const int readyTimeoutSeconds;
    // The timings of this connection and of the requests over it.
    const ConnectionSettings settings;

    // Fails with WebSocketClosedError when close() comes first or meanwhile.
    QCoro::Task<> initialize();
    // Sends one binary message. Throws WebSocketStateError without a channel.
    void add(const QByteArray &bytes);
    DeviceWebSocket *webSocketChannel() const;
    morvi::Broadcast<WebSocketMessage> &dataStream() { return m_data; }
    // Runs for each message as it arrives, before anything is queued for
    // it; a message it takes (returns true) reaches no listener of
    // dataStream(). A reader that merges what it reads (meter values) keeps
    // a flood from queueing one call per message. Clear it before the taker goes.
    using Intake = std::function<bool(const WebSocketMessage &)>;
    void setIntake(Intake intake) { m_intake = std::move(intake); }
    // The socket, once connected, is read in frames (morvi::readInFrames):
    // for device connections, so that the loop's poll array stays short.
    // Set before initialize().
    void setReadInFrames(bool on) { m_readInFrames = on; }
    bool isReady() const;
    QCoro::Task<> close();

private:
    QCoro::Task<> attempt();
    QCoro::Task<> _closeConnectionIfNeeded();
    void attach(DeviceWebSocket *socket);
    void received(WebSocketMessage message);
    [[noreturn]] void throwClosed() const;

    std::function<void()> m_onErrorOrDone;
    Intake m_intake;
    DeviceWebSocket *m_channel = nullptr;  // owned; freed with deleteLater
    bool m_established = false;
    bool m_readInFrames = false;
    bool m_closed = false;
    // The wait of the running attempt; close() ends it at once.
    std::optional<morvi::Completer<>> m_pendingReady;
    morvi::Broadcast<WebSocketMessage> m_data;
    morvi::Lifetime m_lifetime;
};
