#pragma once

#include "async/broadcast.h"
#include "async/completer.h"
#include "async/detached.h"
#include "async/framed_reads.h"
#include "core/aes70/custom/transport_failure.h"
#include "core/aes70/ocp1/ocp_transport.h"
#include "libmorvi/domain/device_notification.h"
#include "libmorvi/infrastructure/websocket/web_socket_service.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <unordered_map>

using DeviceNotificationList = QList<libmorvi::DeviceNotification>;

// The request and notification side of one device connection, shared by the
// host and the module data repositories: pending requests by handle, the
// listener on the service's data stream and the notification broadcast.
//
// A request leaves the pending table as soon as it completes or fails. Every
// pending request fails with OcpException (category transport) when the
// connection closes or errors, and after the connection's requestTimeout.
class DeviceDataChannel {
public:
    // How the bytes of a command PDU go out; may throw the service's state error.
    using Writer = std::function<void(const QByteArray &)>;

    // `owner` starts the log lines ("HostDataRepositoryWebSocket").
    DeviceDataChannel(QString owner, WebSocketService &service, Writer writer);
    ~DeviceDataChannel();
    DeviceDataChannel(const DeviceDataChannel &) = delete;
    DeviceDataChannel &operator=(const DeviceDataChannel &) = delete;

    // Subscribes the data listener to the service's data stream (once).
    void listen();
    // Takes out of each decoded list, as its message arrives, the
    // notifications it deals with there and then (meter values into a
    // latest-value table); the rest are published on notifications().
    // With one set (before listen()), the channel reads every message of
    // its service as it arrives: responses and the rest keep their order,
    // and a flood queues nothing per message.
    // `count` is the number of notifications the message held.
    using NotificationIntake = std::function<void(DeviceNotificationList &list, qsizetype count)>;
    void setNotificationIntake(NotificationIntake intake) { m_notificationIntake = std::move(intake); }
    // Before that, a plain number (a float32 or float64 property value, the
    // form of every meter value) is offered as read in place, with nothing
    // built for it: true when taken. What it leaves is decoded as usual.
    using ValueIntake = std::function<bool(quint32 target, double value)>;
    void setValueIntake(ValueIntake intake) { m_valueIntake = std::move(intake); }

    // Stores a pending result under handleId, writes data, and completes with
    // the whole response message whose first response carries handleId.
    QCoro::Task<QByteArray> send(QByteArray data, quint32 handleId);

    // One list per notification PDU, in PDU order.
    morvi::Broadcast<DeviceNotificationList> &notifications() { return m_notifications; }

    int pendingCount() const { return int(m_pending.size()); }
    // While paced, a request waits for time in the turn before it goes out
    // (morvi::pace), and its answer resumes the caller as paced work too: for
    // the owner's start-up, when many devices start at once.
    void setPaced(bool paced) { m_paced = paced; }
    // The timings of the connection this channel runs on.
    const ConnectionSettings &settings() const;

    // The data listener: one incoming message. Never throws; a message that
    // fails to decode is logged with its size and dropped.
    void handleMessage(const WebSocketMessage &message);

    // Fails every pending request with a transport error naming `reason`.
    void failAll(const QString &reason);

    // Decodes a notification PDU notification by notification: a failure
    // part way keeps the entries decoded before it (logged). Non-finite
    // numbers are dropped with a warning.
    static DeviceNotificationList decodeNotifications(const QByteArray &message, const QString &owner);
    // The same, offering each plain number to `intake` first; *count gets
    // the number of notifications read.
    static DeviceNotificationList decodeNotifications(const QByteArray &message, const QString &owner, const ValueIntake &intake,
                                                      qsizetype *count);

private:
    // Deadlines of all pending requests, earliest first; one timer serves them
    // all (a Qt timer per request makes thousands of timers slow to keep).
    using Deadlines = std::multimap<qint64, quint32>;
    struct Pending {
        morvi::Completer<QByteArray> completer;
        Deadlines::iterator deadline;
        QByteArray command;  // first bytes, to name the object in errors
        morvi::AwaitedReply awaited;  // the socket is read with the short gap meanwhile
    };

    void complete(quint32 handle, const QByteArray &message);
    void timedOut();
    void armDeadlineTimer();
    void connectionLost(const QString &reason);
    void connectionLostAfterReceived(const QString &reason);
    void watchChannel();
    std::exception_ptr transportError(const QByteArray &command, const QString &reason, TransportFailureKind kind) const;
    static std::exception_ptr transportError(const QString &owner, const QByteArray &command, const QString &reason,
                                             TransportFailureKind kind);
    void erase(std::unordered_map<quint32, Pending>::iterator it);

    const QString m_owner;
    WebSocketService &m_service;
    Writer m_writer;
    std::unordered_map<quint32, Pending> m_pending;
    Deadlines m_deadlines;
    QElapsedTimer m_clock;
    QTimer m_deadlineTimer;
    qint64 m_armedFor = 0;  // the deadline the timer is set for, while active
    std::unique_ptr<QObject> m_channelWatch;
    NotificationIntake m_notificationIntake;
    ValueIntake m_valueIntake;
    bool m_takesOnArrival = false;  // the service's intake is ours
    morvi::Broadcast<DeviceNotificationList> m_notifications;
    morvi::Subscription m_dataSubscription;
    morvi::Lifetime m_lifetime;
    bool m_listening = false;
    bool m_lost = false;
    bool m_paced = false;
};
