#pragma once

#include "async/broadcast.h"
#include "async/detached.h"
#include "libmorvi/infrastructure/websocket/heartbeat.h"
#include "libmorvi/infrastructure/websocket/web_socket_service.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The common base of both connections: a notification stream that neither
// connection feeds (kept for its owners).
template<typename NotificationList>
class DeviceConnectionRepositoryBase {
public:
    virtual ~DeviceConnectionRepositoryBase() = default;
    morvi::Broadcast<NotificationList> &notifications() { return m_notifications; }

protected:
    void closeNotifications() { m_notifications.close(); }
    morvi::Broadcast<NotificationList> m_notifications;
};

// Builds "ws://" address ":" port "/" path.
QString deviceUrl(const QString &address, int port, const QString &path = QStringLiteral("v0"));

// The connection to a host: keep-alive every 5 s, closed after 15 s without
// any incoming message, closed once.
class HostConnectionRepositoryWebSocket : public DeviceConnectionRepositoryBase<std::vector<QByteArray>> {
public:
    HostConnectionRepositoryWebSocket(QString address, int port, std::function<void()> onClose, std::function<void()> onErrorOrDone,
                                      ConnectionSettings settings = ConnectionSettings::current());
    ~HostConnectionRepositoryWebSocket() override;

    const QString address;
    const int port;
    const QString path = QStringLiteral("v0");
    QString url() const { return deviceUrl(address, port, path); }

    QCoro::Task<> initialize();
    QCoro::Task<> close();
    WebSocketService &webSocketService() const;
    bool isClosed() const { return m_closed; }
    bool isClosing() const { return m_closing; }
    Heartbeat *heartbeat() const { return m_heartbeat.get(); }

private:
    std::function<void()> m_onClose;
    std::function<void()> m_onErrorOrDone;
    ConnectionSettings m_settings;
    std::unique_ptr<WebSocketService> m_webSocketService;
    std::unique_ptr<Heartbeat> m_heartbeat;
    QByteArray m_keepAliveBytes;
    morvi::Subscription m_heartbeatTimeoutListener;
    bool m_closing = false;
    bool m_closed = false;
    morvi::Lifetime m_lifetime;
};

// The connection to a module: keep-alive every 1 s, no watchdog. onEnded runs
// when an established connection ends without close() (the peer closed or
// reset it, or the socket gave up on what it received).
class ModuleConnectionRepositoryWebsocket : public DeviceConnectionRepositoryBase<std::vector<QByteArray>> {
public:
    ModuleConnectionRepositoryWebsocket(QString address, int port, int slotNumber,
                                        ConnectionSettings settings = ConnectionSettings::current(), std::function<void()> onEnded = {});
    ~ModuleConnectionRepositoryWebsocket() override;

    const QString address;
    const int port;
    const int slotNumber;
    const QString path = QStringLiteral("v0");
    QString url() const { return deviceUrl(address, port, path); }

    QCoro::Task<> initialize();
    // Safe to call more than once; a closed connection sends no keep-alive.
    QCoro::Task<> close();
    WebSocketService &webSocketService() const;
    bool isClosed() const { return m_closed; }
    Heartbeat *heartbeat() const { return m_heartbeat.get(); }

private:
    ConnectionSettings m_settings;
    std::function<void()> m_onEnded;
    std::unique_ptr<WebSocketService> m_webSocketService;
    std::unique_ptr<Heartbeat> m_heartbeat;
    QByteArray m_keepAliveBytes;
    morvi::Broadcast<std::vector<QByteArray>> m_secondNotifications;
    bool m_closed = false;
    morvi::Lifetime m_lifetime;
};
