/*
 * Matches the responses of one device connection to the requests waiting for them, and turns
 * notification messages into lists for subscribers. send() stores a completer and a deadline under
 * the request's handle, writes the bytes and waits; handleMessage() takes what arrives and either
 * completes the request named by the first response or decodes and publishes notifications.
 * m_pending and m_deadlines describe the same requests and change together, with one timer set for
 * the earliest deadline. listen() belongs before the first send(), because it connects
 * handleMessage() to the service.
 */
#include "libmorvi/infrastructure/data/device_data_channel.h"

#include "async/pace.h"
#include "core/aes70/custom/ocp_exception.h"
#include "core/aes70/helper/oca_error.h"
#include "core/aes70/ocp1/binary_stream.h"
#include "core/aes70/ocp1/ocp1_notification.h"
#include "core/aes70/ocp1/ocp1_response.h"
#include "core/log/log.h"
#include "libmorvi/infrastructure/websocket/connection_settings.h"

#include "libmorvi/infrastructure/websocket/device_web_socket.h"
#include <QtEndian>

#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace {
// Sync byte and header.
constexpr qsizetype kPduStart = 1 + Ocp1Header::size;
// Offsets count from the sync byte: one sync byte, two bytes of version and the four-byte size at
// offset 3 put the type at 7, and the 16-bit message count follows at 8.
constexpr int kTypeOffset = 7;
constexpr int kCountOffset = 8;

// constData() checks no bounds, so the caller must know that at + 4 bytes are there.
// qFromBigEndian accepts unaligned addresses, which the size field at offset 3 needs.
quint32 u32At(const QByteArray &bytes, qsizetype at)
{
    return qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(bytes.constData() + at));
}

quint16 u16At(const QByteArray &bytes, qsizetype at)
{
    return qFromBigEndian<quint16>(reinterpret_cast<const uchar *>(bytes.constData() + at));
}

// Tests doubles only, for NaN and the infinities; integers, strings and other types count as
// finite.
bool isNonFinite(const QVariant &value)
{
    return value.typeId() == QMetaType::Double && !std::isfinite(value.toDouble());
}
}  // namespace

DeviceDataChannel::DeviceDataChannel(QString owner, WebSocketService &service, Writer writer)
    : m_owner(std::move(owner)), m_service(service), m_writer(std::move(writer))
{
    // Deadlines are milliseconds on this clock, so it has to run before a request is stored.
    m_clock.start();
    m_deadlineTimer.setSingleShot(true);
    QObject::connect(&m_deadlineTimer, &QTimer::timeout, &m_deadlineTimer, [this] { timedOut(); });
}

const ConnectionSettings &DeviceDataChannel::settings() const
{
    return m_service.settings;
}

DeviceDataChannel::~DeviceDataChannel()
{
    // Closed first, so that work already posted with a token, or a paced send() still waiting for
    // its turn, finds the channel gone and leaves it alone.
    m_lifetime.close();
    if (m_takesOnArrival)
        m_service.setIntake({});
    m_dataSubscription.cancel();
    m_channelWatch.reset();
    // Last, once the stream and socket signals are cut off: callers still waiting get an error
    // instead of waiting on a table that no longer exists.
    failAll(QStringLiteral("the connection's data repository was destroyed"));
}

void DeviceDataChannel::listen()
{
    if (m_listening)
        return;
    m_listening = true;
    // The stream's end is delivered on a later turn, possibly after this
    // channel is gone: hence the token.
    m_dataSubscription = m_service.dataStream().listen([this](const WebSocketMessage &m) { handleMessage(m); },
                                                       [this, token = m_lifetime.token()] {
                                                           if (token.isAlive())
                                                               connectionLost(QStringLiteral("the connection closed"));
                                                       });
    // Looked at only here: a notification intake set after listen() still sees decoded lists, but
    // the channel then does not read messages on arrival. A value intake alone does not switch
    // this on.
    if (m_notificationIntake) {
        m_takesOnArrival = true;
        m_service.setIntake([this](const WebSocketMessage &m) {
            handleMessage(m);
            return true;
        });
    }
    watchChannel();
}

void DeviceDataChannel::watchChannel()
{
    DeviceWebSocket *socket = nullptr;
    try {
        socket = m_service.webSocketChannel();
    } catch (const WebSocketStateError &) {
        return;  // not connected: sends fail with the state error anyway
    }
    // Context object of both connections below; resetting it in the destructor disconnects them,
    // and their handlers use this.
    m_channelWatch = std::make_unique<QObject>();
    QObject::connect(socket, &DeviceWebSocket::disconnected, m_channelWatch.get(),
                     [this] { connectionLostAfterReceived(QStringLiteral("the connection closed")); });
    QObject::connect(socket, &DeviceWebSocket::errorOccurred, m_channelWatch.get(),
                     [this, socket](QAbstractSocket::SocketError) {
                         connectionLostAfterReceived(QStringLiteral("connection error: ") + socket->errorString());
                     });
    // Checked after connecting the signals: a socket that had already closed sends no further
    // signal, and requests on it would otherwise wait for their time-out.
    if (socket->state() != QAbstractSocket::ConnectedState)
        m_lost = true;
}

QCoro::Task<QByteArray> DeviceDataChannel::send(QByteArray data, quint32 handleId)
{
    // The channel may be destroyed during the paced wait, so the token and the owner's name are
    // copied beforehand, and the error is built by the static transportError(), which needs no
    // object.
    if (m_paced && !morvi::pacedMayRunNow()) {
        const auto token = m_lifetime.token();
        const QString owner = m_owner;
        co_await morvi::pace();
        if (!token.isAlive())
            std::rethrow_exception(transportError(owner, data, QStringLiteral("the connection's data repository was destroyed"),
                                                  TransportFailureKind::closed));
    }
    morvi::Completer<QByteArray> completer;
    if (m_paced)
        completer.setPaced();
    // A handle names one pending request at a time. The older caller is failed before its entry
    // goes, otherwise it would never be resumed.
    if (auto old = m_pending.find(handleId); old != m_pending.end()) {
        old->second.completer.fail(transportError(old->second.command, QStringLiteral("replaced by a newer request with the same handle"),
                                                  TransportFailureKind::protocol));
        erase(old);
    }
    const auto timeout = m_service.settings.requestTimeout;
    // The iterator is kept in the entry so that erase() removes exactly this deadline, even when
    // several requests fall due in the same millisecond. The command is cut after the method id,
    // which is as far as transportError() reads.
    const auto deadline = m_deadlines.emplace(m_clock.elapsed() + timeout.count(), handleId);
    m_pending.emplace(handleId, Pending{completer, deadline, data.left(kPduStart + 16), {}});
    // Restarting a Qt timer costs a search through all of the thread's timers:
    // only when none is set or this deadline is earlier than the one it is set
    // for. One left set for a request that has completed finds nothing due and
    // re-arms for the next.
    if (!m_deadlineTimer.isActive() || deadline->first < m_armedFor)
        armDeadlineTimer();
    // The entry is stored before the write, so that an answer finds it however soon it comes. If
    // the writer throws, the entry and its deadline are taken out again and the caller gets the
    // writer's own exception.
    try {
        m_writer(data);
    } catch (...) {
        if (auto it = m_pending.find(handleId); it != m_pending.end())
            erase(it);
        throw;
    }
    // Nothing more is expected on a lost connection, so the request fails now and not at its
    // deadline. The entry is searched for again because the write may have led to its removal.
    if (m_lost) {
        if (auto it = m_pending.find(handleId); it != m_pending.end()) {
            it->second.completer.fail(transportError(data, QStringLiteral("the connection closed"), TransportFailureKind::closed));
            erase(it);
        }
    }
    // Nothing of this object is touched after the wait: the entry is gone by
    // the time the completer resumes us.
    co_return co_await completer;
}

// The deadline goes first, since its iterator is stored in the pending entry that the second line
// destroys.
void DeviceDataChannel::erase(std::unordered_map<quint32, Pending>::iterator it)
{
    // The timer stays armed; it finds nothing due and re-arms for the next.
    m_deadlines.erase(it->second.deadline);
    m_pending.erase(it);
}

void DeviceDataChannel::complete(quint32 handle, const QByteArray &message)
{
    auto it = m_pending.find(handle);
    if (it == m_pending.end())
        return;  // unknown, already answered or given up
    // Copied out because erase() destroys the entry. The handle is already free when the caller is
    // resumed, and a second response with the same handle finds nothing.
    auto completer = it->second.completer;
    erase(it);
    completer.complete(message);
}

void DeviceDataChannel::armDeadlineTimer()
{
    if (m_deadlines.empty()) {
        m_deadlineTimer.stop();
        return;
    }
    // With the clock at 4200, a deadline of 5000 gives a wait of 800 ms, and an overdue one of
    // 4100 gives 0, so the timer fires on the next pass of the event loop.
    m_armedFor = m_deadlines.begin()->first;
    const qint64 wait = std::max<qint64>(0, m_armedFor - m_clock.elapsed());
    m_deadlineTimer.start(int(std::min<qint64>(wait, std::numeric_limits<int>::max())));
}

// Takes out all requests due by now and re-arms for the rest: at 5000, deadlines 4990 and 5000
// fail and 5010 leaves a wait of 10 ms. If the timer fires early, nothing is due and it is just
// set again.
void DeviceDataChannel::timedOut()
{
    const qint64 now = m_clock.elapsed();
    const auto ms = m_service.settings.requestTimeout.count();
    std::vector<std::pair<morvi::Completer<QByteArray>, std::exception_ptr>> expired;
    while (!m_deadlines.empty() && m_deadlines.begin()->first <= now) {
        auto it = m_pending.find(m_deadlines.begin()->second);
        // A deadline without a request is dropped; left in place it would stay first and the loop
        // would not end.
        if (it == m_pending.end()) {
            m_deadlines.erase(m_deadlines.begin());
            continue;
        }
        expired.emplace_back(
            it->second.completer,
            transportError(it->second.command, QStringLiteral("no response within %1 ms").arg(ms), TransportFailureKind::timeout));
        erase(it);
    }
    armDeadlineTimer();
    // Failed after the tables are consistent: awaiters resume on a later turn.
    for (auto &[completer, error] : expired)
        completer.fail(error);
}

void DeviceDataChannel::connectionLostAfterReceived(const QString &reason)
{
    // Messages that arrived before the close are still on their way through
    // the data stream (one FIFO): they complete their requests first.
    m_lost = true;
    morvi::post([this, token = m_lifetime.token(), reason] {
        if (token.isAlive())
            connectionLost(reason);
    });
}

void DeviceDataChannel::connectionLost(const QString &reason)
{
    m_lost = true;
    failAll(reason);
}

void DeviceDataChannel::failAll(const QString &reason)
{
    // The table is emptied before the first completer fails. After m_deadlines.clear() the
    // deadline iterators in the moved entries are invalid, so erase() must not be used on them.
    auto pending = std::move(m_pending);
    m_pending.clear();
    m_deadlines.clear();
    m_deadlineTimer.stop();
    for (auto &[handle, p] : pending)
        p.completer.fail(transportError(p.command, reason, TransportFailureKind::closed));
}

std::exception_ptr DeviceDataChannel::transportError(const QByteArray &command, const QString &reason, TransportFailureKind kind) const
{
    return transportError(m_owner, command, reason, kind);
}

std::exception_ptr DeviceDataChannel::transportError(const QString &owner, const QByteArray &command, const QString &reason,
                                                     TransportFailureKind kind)
{
    // The first command's target and method id, where the bytes hold them.
    OcaONo target;
    OcaMethodId method;
    // A shorter command leaves target and method at their defaults. Otherwise the command's size
    // and handle fill the first 8 bytes, then come the target (4) and the two halves of the method
    // id (2 each), 16 in all.
    if (command.size() >= kPduStart + 16) {
        target = OcaONo(u32At(command, kPduStart + 8));
        method = OcaMethodId(qint16(u16At(command, kPduStart + 12)), qint16(u16At(command, kPduStart + 14)));
    }
    const auto cause = std::make_exception_ptr(TransportError(kind, owner + QStringLiteral(": ") + reason));
    return std::make_exception_ptr(OcpException(OcpExceptionCategory::transport, target, method, cause));
}

void DeviceDataChannel::handleMessage(const WebSocketMessage &message)
{
    const QByteArray &bytes = message.data;
    if (message.isText || bytes.size() < kPduStart)
        return;
    // The size field leaves out the sync byte: a value of 40 calls for at least 41 bytes. Extra
    // bytes are tolerated.
    if (bytes.size() < 1 + qint64(u32At(bytes, 3)))
        return;  // incomplete
    try {
        const int type = quint8(bytes[kTypeOffset]);
        if (type == int(PduType::ocaNtf)) {
            qsizetype count = 0;
            auto list = decodeNotifications(bytes, m_owner, m_valueIntake, &count);
            // The count includes values already taken one by one, so the intake is called even
            // when the list is empty. Whatever it leaves in the list is published.
            if (m_notificationIntake && count > 0)
                m_notificationIntake(list, count);
            if (!list.isEmpty())
                m_notifications.add(std::move(list));
        } else if (type == int(PduType::ocaRsp)) {
            // A response PDU that holds no response has no handle to look up.
            if (u16At(bytes, kCountOffset) == 0)
                return;
            if (bytes.size() < kPduStart + 8)
                throw OcaError(OcaErrorKind::range, QStringLiteral("no room for the first response's handle"));
            // Later responses of the PDU are the command engine's to read.
            complete(u32At(bytes, kPduStart + 4), bytes);
        }
        // Keep-alives, commands and unknown types: nothing to do here.
    } catch (const std::exception &e) {
        Log::w(QStringLiteral("%1._webSocketDataListener: dropped a message of %2 bytes: %3")
                   .arg(m_owner)
                   .arg(bytes.size())
                   .arg(exceptionText(e)));
    } catch (...) {
        Log::w(QStringLiteral("%1._webSocketDataListener: dropped a message of %2 bytes").arg(m_owner).arg(bytes.size()));
    }
}

DeviceNotificationList DeviceDataChannel::decodeNotifications(const QByteArray &message, const QString &owner)
{
    qsizetype count = 0;
    return decodeNotifications(message, owner, {}, &count);
}

namespace {
// A notification of one plain number: size, target, method id, parameter
// count, a one-byte context naming float32 (6) or float64 (5), emitter and
// event id, property id, the value and a known change type, at `at`.
// Anything else is left to the full decode.
std::optional<std::pair<quint32, double>> plainNumberAt(const QByteArray &bytes, qsizetype at, qsizetype *size)
{
    // Comes to 28 bytes, so a whole float32 notification takes 33 bytes and a float64 one 37. The
    // context length sits at offset 13 and the type code at 15.
    constexpr qsizetype kBeforeValue = 4 + 4 + 4 + 1 + 2 + 1 + 8 + 4;
    if (bytes.size() - at < kBeforeValue + 4 + 1)
        return std::nullopt;
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData() + at);
    const quint8 code = p[4 + 4 + 4 + 1 + 2];
    if (qFromBigEndian<quint16>(p + 4 + 4 + 4 + 1) != 1 || (code != 5 && code != 6))
        return std::nullopt;
    const qsizetype valueSize = code == 6 ? 4 : 8;
    const qsizetype whole = kBeforeValue + valueSize + 1;
    // The size field must match exactly; a notification with anything more in it goes to the full
    // decode.
    if (qFromBigEndian<quint32>(p) != quint32(whole) || bytes.size() - at < whole)
        return std::nullopt;
    const quint8 changeType = p[kBeforeValue + valueSize];
    if (changeType < 1 || changeType > 6)
        return std::nullopt;
    // The bytes are put in host order as an integer first and then reinterpreted: 0x3F800000
    // becomes 1.0.
    const double value = code == 6 ? double(std::bit_cast<float>(qFromBigEndian<quint32>(p + kBeforeValue)))
                                   : std::bit_cast<double>(qFromBigEndian<quint64>(p + kBeforeValue));
    if (!std::isfinite(value))
        return std::nullopt;  // the full decode warns about it
    *size = whole;
    return std::pair{qFromBigEndian<quint32>(p + 4), value};
}
}  // namespace

DeviceNotificationList DeviceDataChannel::decodeNotifications(const QByteArray &message, const QString &owner, const ValueIntake &intake,
                                                              qsizetype *count)
{
    DeviceNotificationList list;
    BinaryStream stream(message);
    stream.readUint8();
    const Ocp1ResponseHeader header = Ocp1ResponseHeader::deserialize(stream);
    // The header's count is capped by what the remaining bytes could hold, so a short message
    // claiming 65535 notifications reserves little. With an intake the list may well stay empty,
    // and nothing is reserved.
    if (!intake)
        list.reserve(qMin<qsizetype>(header.messageCount, stream.remaining() / Ocp1Notification::fixedSize + 1));
    *count = 0;
    for (int i = 0; i < header.messageCount; ++i) {
        qsizetype size = 0;
        if (intake) {
            const auto plain = plainNumberAt(message, stream.readIndex, &size);
            // The read position moves only when the intake takes the value; if it declines, the
            // full decode below starts at the same notification.
            if (plain && intake(plain->first, plain->second)) {
                stream.readIndex += size;
                ++*count;
                continue;
            }
        }
        Ocp1Notification n;
        try {
            n = Ocp1Notification::deserialize(stream);
        } catch (const std::exception &e) {
            Log::w(QStringLiteral("%1._webSocketDataListener: notification %2 of %3 in a message of %4 bytes failed to decode, %5 kept: %6")
                       .arg(owner)
                       .arg(i + 1)
                       .arg(header.messageCount)
                       .arg(message.size())
                       .arg(list.size())
                       .arg(exceptionText(e)));
            // After a failure the start of the next notification is not known, so the rest of the
            // message is given up.
            break;
        }
        // Counted before the finite check: a dropped NaN was still a notification read.
        ++*count;
        const QVariant &value = n.parameters.eventData.data.propertyValue;
        if (isNonFinite(value)) {
            Log::w(QStringLiteral("%1._webSocketDataListener: dropped a non-finite value %2 for object %3")
                       .arg(owner, value.toString())
                       .arg(n.targetONo));
            continue;
        }
        libmorvi::DeviceNotification notification(n.targetONo, value);
        notification.propertyDefLevel = n.parameters.eventData.data.propertyId.defLevel;
        notification.propertyIndex = n.parameters.eventData.data.propertyId.propertyIndex;
        list.append(std::move(notification));
    }
    return list;
}
