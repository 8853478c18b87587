/*
 * Answers AES70 commands from clients as a device would, and can misbehave on request. A message
 * from the server goes through onBinary, which records it and passes decoded commands to
 * handleCommands. Each command is run by execute, which tries the fault table, then the subclass
 * hook, then the generic methods by object kind, and the collected outcomes leave as one response
 * PDU. Changed values reach clients through notify, which walks the subscriptions held per
 * connection. Responses, notifications and keep-alives share send, while the fault switches are
 * consulted at each stage, so they can be changed while clients are connected.
 */
#include "sim/sim_device.h"

#include <utility>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cmath>

namespace morvi::sim {

namespace {

// Value code that notify passes to encodeValue when the subscription's context does not choose
// one. Both actuator kinds and Float32Sensor have no case of their own and get 6.
quint8 naturalCode(SimObject::Kind kind)
{
    switch (kind) {
    case SimObject::Kind::Mute: return 2;
    case SimObject::Kind::Identification: return 1;
    case SimObject::Kind::StringSensor: return 4;
    default: return 6;
    }
}

// Field count, fields, then class version, each as 16 bits. A Mute has four fields, so it takes 2
// + 8 + 2 = 12 bytes.
QByteArray classIdBytes(const SimObject &o)
{
    Writer w;
    w.u16(quint32(o.classId.size()));
    for (quint16 f : o.classId)
        w.u16(f);
    w.u16(o.classVersion);
    return w.data();
}

}  // namespace

// Each entry acts on all connections of the device it is given. The first two end them from this
// side; the third sends a bad frame and leaves it to the client to give up the connection.
QList<ConnectionEnd> connectionEnds()
{
    return {
        {"closed by the device", [](SimDevice &d) { d.closeConnections(); }},
        {"reset", [](SimDevice &d) { d.abortConnections(); }},
        {"a text frame that is not UTF-8", [](SimDevice &d) { d.sendInvalidText(); }},
    };
}

QList<quint16> classIdOf(SimObject::Kind kind)
{
    using K = SimObject::Kind;
    switch (kind) {
    case K::Mute: return {1, 1, 1, 2};
    case K::Int32Actuator: return {1, 1, 1, 1, 4};
    case K::Float32Actuator: return {1, 1, 1, 1, 10};
    case K::Float32Sensor: return {1, 1, 2, 1, 10};
    case K::StringSensor: return {1, 1, 2, 1, 12};
    case K::Identification: return {1, 1, 1, 22};
    case K::Block: return {1, 1, 3};
    case K::Matrix: return {1, 1, 5};
    case K::DeviceManager: return {1, 3, 1};
    case K::SubscriptionManager: return {1, 3, 4};
    }
    // Reached only for a value outside the enumerators, as the switch covers each of them. It has
    // no default label, so a compiler that warns about unhandled enumerators will point here when
    // a Kind is added. {1} is the AES70 root class.
    return {1};
}

SimDevice::SimDevice(QObject *parent) : QObject(parent), m_server(new SimServer(true, this))
{
    m_clock.start();
    connect(m_server, &SimServer::binaryReceived, this, [this](int c, const QByteArray &b) { onBinary(c, b, false); });
    connect(m_server, &SimServer::textReceived, this, [this](int c, const QString &t) { onBinary(c, t.toUtf8(), true); });
    // The subscription list exists before the signal and the hook run, so both may already use the
    // connection. The closing fault comes last, so listeners still see the connection open first.
    connect(m_server, &SimServer::connected, this, [this](int c) {
        m_subs.insert(c, {});
        Q_EMIT connectionOpened(c);
        onConnectionOpened(c);
        if (m_faults.closeAfterHandshake)
            m_server->closeConnection(c);
    });
    // Subscriptions and the keep-alive timer go first, so a listener to connectionClosed no longer
    // finds them.
    connect(m_server, &SimServer::disconnected, this, [this](int c) {
        dropConnection(c);
        Q_EMIT connectionClosed(c);
    });
}

SimDevice::~SimDevice() = default;

bool SimDevice::listen(const QHostAddress &address, quint16 port)
{
    return m_server->listen(address, port);
}

void SimDevice::stop()
{
    // keys() gives a copy, which lets dropConnection take entries out of m_keepAlive during the
    // loop. Connections that never sent a keep-alive have no timer there, so m_subs is cleared
    // separately. Objects, records and faults stay as they are.
    m_server->close();
    for (int c : m_keepAlive.keys())
        dropConnection(c);
    m_subs.clear();
}

void SimDevice::dropConnection(int connection)
{
    // May be called for a connection without a timer: take() then gives null. deleteLater keeps
    // the timer valid until control is back in the event loop, in case this runs within its own
    // timeout.
    m_subs.remove(connection);
    if (QTimer *t = m_keepAlive.take(connection))
        t->deleteLater();
}

QList<Command> SimDevice::commands(std::optional<quint32> target) const
{
    // Built from the kept records, so commands that arrived while keeping was off, or before
    // clearRecords, are not in the list.
    QList<Command> out;
    for (const auto &r : m_records)
        for (const auto &c : r.decoded.pdu.commands)
            if (!target || c.target == *target)
                out.append(c);
    return out;
}

void SimDevice::closeConnections()
{
    for (int c : m_server->connections())
        m_server->closeConnection(c);
}

void SimDevice::abortConnections()
{
    for (int c : m_server->connections())
        m_server->abortConnection(c);
}

void SimDevice::sendInvalidText(std::optional<int> connection)
{
    // FIN and text opcode, unmasked, 2 bytes: an 0xC3 lead byte without its continuation.
    const QByteArray frame("\x81\x02\xC3\x28", 4);
    // Goes straight to the server rather than through send, so the silent fault does not hold it
    // back. 0xC3 announces a two-byte character, but 0x28 is no continuation byte, which makes the
    // text invalid UTF-8.
    const QList<int> targets = connection ? QList<int>{*connection} : m_server->connections();
    for (int c : targets)
        m_server->sendRawFrame(c, frame);
}

void SimDevice::sendRaw(const QByteArray &bytes, std::optional<int> connection)
{
    // Like sendInvalidText this bypasses send, so raw bytes go out even while the device is
    // silent.
    if (connection) {
        m_server->sendBinary(*connection, bytes);
        return;
    }
    for (int c : m_server->connections())
        m_server->sendBinary(c, bytes);
}

void SimDevice::send(int connection, const QByteArray &bytes)
{
    // Checked at the moment of sending, so a response delayed by a timer is also held back if
    // silent was switched on in the meantime. Messages held back here are lost, not queued.
    if (m_faults.silent)
        return;
    m_server->sendBinary(connection, bytes);
}

void SimDevice::addObject(const SimObject &object)
{
    // Replaces an object that has the same number, and notifies nobody.
    m_objects.insert(object.oNo, object);
}

SimObject *SimDevice::objectPtr(quint32 oNo)
{
    // The pointer leads into the hash and holds only until objects are added or removed. Look the
    // object up again by number in anything that runs later. Null means there is no such object.
    auto it = m_objects.find(oNo);
    return it == m_objects.end() ? nullptr : &it.value();
}

void SimDevice::setValue(quint32 oNo, const Value &v)
{
    SimObject *o = objectPtr(oNo);
    if (!o)
        return;
    // The value is stored before notify, which reads it back from the object. Setting an equal
    // value still notifies, and an unknown object is ignored.
    o->value = v;
    notify(oNo);
}

void SimDevice::setLabel(quint32 oNo, const QString &label)
{
    // Silent towards subscribers, unlike a label written by a client, which workerMethod may
    // notify.
    if (SimObject *o = objectPtr(oNo))
        o->label = label;
}

void SimDevice::setEnabled(quint32 oNo, bool enabled)
{
    if (SimObject *o = objectPtr(oNo))
        o->enabled = enabled;
}

// Property that a notification names as changed when the caller of notify gives none. Value
// getters in valueMethod and numberMethod answer to the same level and index.
MethodId SimDevice::propertyIdOf(const SimObject &object) const
{
    switch (object.kind) {
    case SimObject::Kind::Mute:
    case SimObject::Kind::Identification: return {4, 1};
    case SimObject::Kind::Float32Actuator:
    case SimObject::Kind::Int32Actuator:
    case SimObject::Kind::Float32Sensor:
    case SimObject::Kind::StringSensor: return {5, 1};
    default: return {1, 1};
    }
}

void SimDevice::notify(quint32 oNo, std::optional<Value> value, std::optional<MethodId> property)
{
    const SimObject *o = objectPtr(oNo);
    if (!o)
        return;
    // With no value given, the object's stored value is sent. A given value goes out without being
    // stored.
    const Value v = value.value_or(o->value);
    for (auto it = m_subs.cbegin(); it != m_subs.cend(); ++it) {
        QList<Notification> list;
        // One notification is built for each matching subscription, so a connection with two
        // subscriptions to this emitter gets two in one PDU. Only the emitter is compared; the
        // event id is copied back from the subscription.
        for (const auto &s : it.value()) {
            if (s.emitter != oNo)
                continue;
            Notification n;
            n.target = s.subscriber;
            n.method = s.subscriberMethod;
            n.context = s.context;
            n.emitter = oNo;
            n.eventId = s.eventId;
            n.propertyId = property.value_or(propertyIdOf(*o));
            // A one-byte context is taken as the value code the subscriber wants. A Mute is
            // encoded with code 2 for an empty context, but with code 6 if the context is the
            // single byte 6.
            const quint8 code = s.context.size() == 1 ? quint8(s.context[0]) : naturalCode(o->kind);
            n.value = encodeValue(code, v);
            list.append(n);
        }
        if (list.isEmpty())
            continue;
        // The value is already encoded here, so a batch carries what held at the time of each
        // notify call, not at its end. A connection enters m_batchOrder with its first pending
        // notification only, which keeps it from being sent to twice.
        if (m_batchDepth > 0) {
            auto &pending = m_batch[it.key()];
            if (pending.isEmpty())
                m_batchOrder << it.key();
            pending += list;
        } else {
            send(it.key(), encodeNotificationPdu(list));
        }
    }
}

void SimDevice::beginNotificationBatch()
{
    ++m_batchDepth;
}

void SimDevice::endNotificationBatch()
{
    // An end without a begin is ignored. After two begins, the first end lowers the depth from 2
    // to 1 and sends nothing; the second reaches 0 and sends.
    if (m_batchDepth == 0 || --m_batchDepth > 0)
        return;
    // Both members are emptied before sending, so a notification raised during the loop does not
    // mix with this batch. Connections that closed since their notification was collected have no
    // entry in m_subs and are skipped.
    const QList<int> order = std::exchange(m_batchOrder, {});
    auto batch = std::exchange(m_batch, {});
    for (int connection : order)
        if (m_subs.contains(connection))
            send(connection, encodeNotificationPdu(batch.value(connection)));
}

void SimDevice::valueSetByClient(quint32 oNo, const Value &)
{
    // The new value is already in the object. This runs while the command is being executed, so
    // the notification is sent ahead of the response to that command.
    notify(oNo);
}

std::optional<QString> SimDevice::portName(quint8, quint16) const
{
    return std::nullopt;
}

bool SimDevice::setPortName(quint8, quint16, const QString &)
{
    return false;
}

std::optional<SimDevice::Outcome> SimDevice::handleSpecial(int, const Command &, const SimObject &)
{
    return std::nullopt;
}

void SimDevice::onBinary(int connection, const QByteArray &bytes, bool text)
{
    PduRecord rec;
    rec.time = QDateTime::currentDateTimeUtc();
    rec.elapsedMs = m_clock.elapsed();
    rec.address = m_server->address().toString();
    rec.port = m_server->port();
    rec.connection = connection;
    rec.bytes = bytes;
    rec.text = text;
    if (text) {
        rec.decoded.error = QStringLiteral("text message");
    } else {
        rec.decoded = decodePdu(bytes);
    }
    // Record, sink and signal come before the command is carried out. A listener therefore sees
    // the state before the command, and a fault it sets still applies to this PDU. Undecodable and
    // text messages are recorded too.
    if (m_keepRecords)
        m_records.append(rec);
    if (m_sink)
        m_sink(rec);
    Q_EMIT pduReceived(rec);
    if (!rec.decoded.ok)
        return;  // nothing to answer: handles are unknown
    const Pdu &pdu = rec.decoded.pdu;
    switch (PduType(pdu.type)) {
    case PduType::Cmd:
    case PduType::CmdRrq: handleCommands(connection, pdu); break;
    case PduType::KeepAlive: handleKeepAlive(connection, pdu.heartBeat); break;
    default: break;
    }
}

void SimDevice::handleCommands(int connection, const Pdu &pdu)
{
    // The whole PDU is checked before anything is executed, so none of its commands takes effect
    // if one of them triggers the close. remove() both tests and uses up the entry, which is why a
    // reconnected client gets through the next time.
    for (const auto &c : pdu.commands) {
        if (m_faults.closeOn.remove(c.target)) {
            m_server->closeConnection(connection);
            return;
        }
    }
    // One response per command, in command order and with the command's handle, so the client can
    // match them. A failing command does not stop those after it.
    QList<Response> responses;
    for (const auto &c : pdu.commands) {
        const Outcome o = execute(connection, c);
        responses.append(Response{c.handle, quint8(o.status), o.paramCount, o.params});
    }
    // Commands sent without asking for a response are executed all the same, but do not reach the
    // response faults, so they use up none of dropNext.
    if (PduType(pdu.type) == PduType::CmdRrq)
        sendResponsePdu(connection, pdu, responses);
    if (m_faults.closeAfterSubscribing) {
        for (const auto &c : pdu.commands) {
            const SimObject *o = objectPtr(c.target);
            if (o && o->kind == SimObject::Kind::SubscriptionManager && c.method == MethodId{3, 1}) {
                m_server->closeConnection(connection);
                return;
            }
        }
    }
}

void SimDevice::sendResponsePdu(int connection, const Pdu &pdu, const QList<Response> &responses)
{
    int delay = m_faults.responseDelayMs;
    bool drop = false;
    Malform malform = m_faults.malformAll;
    // The faults of all addressed objects combine into one result for the PDU: the longest delay
    // wins, one dropped object drops all the responses, and the last matching command decides the
    // malformation. With a general delay of 50 and 200 for one object, a PDU that addresses it
    // waits 200 ms.
    for (const auto &c : pdu.commands) {
        delay = std::max(delay, m_faults.delayFor.value(c.target, 0));
        drop = drop || m_faults.dropFor.contains(c.target);
        if (m_faults.malformFor.contains(c.target) && (!m_faults.malformOnlyMethod || c.method == *m_faults.malformOnlyMethod))
            malform = m_faults.malformFor.value(c.target);
    }
    // Counted once per response PDU, also when dropFor has already dropped it. The commands
    // themselves have been executed by now.
    if (m_faults.dropNext > 0) {
        --m_faults.dropNext;
        drop = true;
    }
    if (drop)
        return;
    QByteArray bytes = encodeResponsePdu(responses);
    switch (malform) {
    case Malform::None: break;
    case Malform::Short: bytes.chop(1); break;
    case Malform::TooShort: bytes.truncate(6); break;
    // The sync byte and the 9-byte header fill offsets 0 to 9, so the first ResponseSize takes 10
    // to 13 with its lowest byte at 13. A response without parameters has size 10 and then claims
    // 11. An empty response list is too short for this and stays unchanged.
    case Malform::WrongSize:
        if (bytes.size() >= 14)
            bytes[13] = char(quint8(bytes[13]) + 1);
        break;
    // Offset 7 is the PDU type: one sync byte, two of protocol version and four of PDU size come
    // before it.
    case Malform::UnknownType: bytes[7] = char(9); break;
    // After the size at 10 to 13 and the handle at 14 to 17, the first status is at offset 18.
    case Malform::BadStatus:
        if (bytes.size() >= 19)
            bytes[18] = char(15);
        break;
    }
    if (delay <= 0) {
        send(connection, bytes);
        return;
    }
    // Later PDUs are handled while this one waits, so a response with a shorter delay can overtake
    // it. Having this as context cancels the call if the device is destroyed first.
    QTimer::singleShot(delay, this, [this, connection, bytes] { send(connection, bytes); });
}

void SimDevice::handleKeepAlive(int connection, quint16 heartBeat)
{
    if (!m_faults.keepAliveReply)
        return;
    // The client's keep-alive is answered at once; the timer then repeats it at the interval the
    // client asked for, in seconds. A heartbeat of 3 gives 3000 ms, and 0 stops the repetition but
    // keeps the timer for later use.
    send(connection, encodeKeepAlive(heartBeat));
    QTimer *t = m_keepAlive.value(connection);
    if (heartBeat == 0) {
        if (t)
            t->stop();
        return;
    }
    if (!t) {
        t = new QTimer(this);
        m_keepAlive.insert(connection, t);
    }
    // A client repeats its keep-alive regularly. Restarting the timer each time would keep pushing
    // back the device's own, so a running timer with the same interval is left alone.
    if (t->isActive() && t->interval() == heartBeat * 1000)
        return;
    // The old handler has captured the previous heartbeat. Without this disconnect, each change of
    // interval would add another keep-alive per timeout.
    disconnect(t, nullptr, this, nullptr);
    connect(t, &QTimer::timeout, this, [this, connection, heartBeat] {
        if (m_faults.keepAliveReply)
            send(connection, encodeKeepAlive(heartBeat));
    });
    t->start(heartBeat * 1000);
}

SimDevice::Outcome SimDevice::execute(int connection, const Command &command)
{
    // A forced status comes before the object lookup, so it works for numbers that do not exist
    // and keeps the command from being executed.
    if (m_faults.statusFor.contains(command.target))
        return Outcome::error(m_faults.statusFor.value(command.target));
    SimObject *o = objectPtr(command.target);
    if (!o)
        return Outcome::error(Status::BadONo);
    if (auto special = handleSpecial(connection, command, *o))
        return *special;
    return executeGeneric(connection, command, *o);
}

SimDevice::Outcome SimDevice::executeGeneric(int connection, const Command &c, SimObject &o)
{
    using K = SimObject::Kind;
    const auto m = c.method;
    const bool manager = o.kind == K::DeviceManager || o.kind == K::SubscriptionManager;
    // OcaRoot
    if (m == MethodId{1, 1})
        return Outcome::ok(1, classIdBytes(o));
    if (m == MethodId{1, 5})
        return Outcome::ok(1, Writer().string(o.role).data());
    // Level 2 ends here for all kinds but the two managers: workerMethod always gives an outcome.
    // Other levels try the three tables in turn, where nullopt means not handled, and what none
    // takes is a BadMethod.
    if (!manager && m.level == 2)
        return workerMethod(c, o);
    if (auto out = managerMethod(connection, c, o))
        return *out;
    if (auto out = valueMethod(c, o))
        return *out;
    if (auto out = numberMethod(c, o))
        return *out;
    return Outcome::error(Status::BadMethod);
}

// OcaWorker: enabled, ports and their names, label.
SimDevice::Outcome SimDevice::workerMethod(const Command &c, SimObject &o)
{
    using K = SimObject::Kind;
    // Parameters are read in order and r.ok() is asked after the reads, before anything is
    // changed, so a command with too few bytes leaves the object as it was.
    Reader r(c.params);
    switch (c.method.index) {
    case 1: return Outcome::ok(1, Writer().u8(o.enabled ? 1 : 0).data());
    case 2: {
        const quint8 on = r.u8();
        if (!r.ok() || c.paramCount < 1)
            return Outcome::error(Status::BadFormat);
        // Only 1 enables; any other byte, such as 2, disables.
        o.enabled = on == 1;
        return Outcome::ok();
    }
    case 5:
        if (o.kind == K::Block)
            return Outcome::ok(1, blockPorts());
        // A list with a count of zero: kinds other than blocks have no ports.
        return Outcome::ok(1, Writer().u16(0).data());
    case 6: {
        const quint8 mode = r.u8();
        const quint16 index = r.u16();
        if (!r.ok())
            return Outcome::error(Status::BadFormat);
        const auto name = portName(mode, index);
        if (!name)
            return Outcome::error(Status::ParameterError);
        return Outcome::ok(1, Writer().string(*name).data());
    }
    case 7: {
        const quint8 mode = r.u8();
        const quint16 index = r.u16();
        const auto name = r.string();
        if (!r.ok() || !name || c.paramCount < 2)
            return Outcome::error(Status::BadFormat);
        return setPortName(mode, index, *name) ? Outcome::ok() : Outcome::error(Status::ParameterError);
    }
    case 8: return Outcome::ok(1, Writer().string(o.label).data());
    case 9: {
        const auto label = r.string();
        if (!label || c.paramCount < 1)
            return Outcome::error(Status::BadFormat);
        o.label = *label;
        if (m_faults.notifyLabelWrites) {
            // After the response, as the device answers first.
            const quint32 oNo = o.oNo;
            // Number and text are copied because the object may be gone or relabelled when the
            // timer runs. notify looks it up again and does nothing if it is missing; otherwise
            // subscribers get the text this client wrote.
            const QString written = *label;
            QTimer::singleShot(0, this, [this, oNo, written] { notify(oNo, Value::ofText(written), kLabelProperty); });
        }
        return Outcome::ok();
    }
    default: return Outcome::error(Status::BadMethod);
    }
}

// The device and subscription managers and the blocks.
std::optional<SimDevice::Outcome> SimDevice::managerMethod(int connection, const Command &c, const SimObject &o)
{
    using K = SimObject::Kind;
    Writer w;
    const auto m = c.method;
    switch (o.kind) {
    case K::DeviceManager:
        // Padded with zero bytes or cut to exactly 8 bytes, with no length in front: 5 bytes gain
        // three zeros, 10 lose the last two.
        if (m == MethodId{3, 2})
            return Outcome::ok(1, m_identity.modelGuid.leftJustified(8, '\0', true));
        if (m == MethodId{3, 3})
            return Outcome::ok(1, w.string(m_identity.serialNumber).data());
        // Three strings but a parameter count of 1, as they are the fields of a single structure.
        if (m == MethodId{3, 6})
            return Outcome::ok(1, w.string(m_identity.manufacturer).string(m_identity.name).string(m_identity.version).data());
        if (m == MethodId{3, 7})
            return Outcome::ok(1, w.string(m_identity.deviceRole).data());
        break;
    case K::Block:
        if (m == MethodId{3, 5})
            return Outcome::ok(1, blockMembers());
        break;
    case K::SubscriptionManager:
        if (m == MethodId{3, 1})
            return addSubscription(connection, c);
        if (m == MethodId{3, 2})
            return removeSubscription(connection, c);
        break;
    default: break;
    }
    return std::nullopt;
}

// The mutes, the identification and the text sensors: their value, setting it.
std::optional<SimDevice::Outcome> SimDevice::valueMethod(const Command &c, SimObject &o)
{
    using K = SimObject::Kind;
    Reader r(c.params);
    Writer w;
    const auto m = c.method;
    switch (o.kind) {
    case K::Mute:
        if (m == MethodId{4, 1})
            return Outcome::ok(1, w.u8(quint32(o.value.number)).data());
        if (m == MethodId{4, 2}) {
            const quint8 state = r.u8();
            if (!r.ok() || c.paramCount < 1)
                return Outcome::error(Status::BadFormat);
            // AES70 mute states are 1 for muted and 2 for unmuted, so 0 is no valid state here,
            // unlike for a boolean.
            if (state != 1 && state != 2)
                return Outcome::error(Status::ParameterOutOfRange);
            // Stored first, because the default valueSetByClient notifies with the value found in
            // the object.
            o.value = Value::ofNumber(state);
            valueSetByClient(o.oNo, o.value);
            return Outcome::ok();
        }
        break;
    case K::Identification:
        if (m == MethodId{4, 1})
            return Outcome::ok(1, w.u8(o.value.number != 0 ? 1 : 0).data());
        if (m == MethodId{4, 2}) {
            const quint8 on = r.u8();
            if (!r.ok() || c.paramCount < 1)
                return Outcome::error(Status::BadFormat);
            o.value = Value::ofNumber(on == 1 ? 1 : 0);
            valueSetByClient(o.oNo, o.value);
            return Outcome::ok();
        }
        break;
    case K::StringSensor:
        // Read only: a set command ends in nullopt and is answered with BadMethod.
        if (m == MethodId{5, 1})
            return Outcome::ok(1, w.string(o.value.text).data());
        break;
    default: break;
    }
    return std::nullopt;
}

// The number controls and sensors: their value and range, setting it.
std::optional<SimDevice::Outcome> SimDevice::numberMethod(const Command &c, SimObject &o)
{
    using K = SimObject::Kind;
    Reader r(c.params);
    Writer w;
    const auto m = c.method;
    switch (o.kind) {
    case K::Float32Actuator:
    case K::Float32Sensor:
        // Value, minimum and maximum count as three parameters. For a sensor the same getter
        // applies, but the setter below is left to the actuator.
        if (m == MethodId{5, 1})
            return Outcome::ok(3, w.f32(o.value.number).f32(o.min).f32(o.max).data());
        if (o.kind == K::Float32Actuator && m == MethodId{5, 2}) {
            const double d = r.f32();
            if (!r.ok() || c.paramCount < 1)
                return Outcome::error(Status::BadFormat);
            // NaN and the infinities have the right length and pass r.ok(), so they need a check
            // of their own.
            if (!std::isfinite(d))
                return Outcome::error(Status::ParameterOutOfRange);
            o.value = Value::ofNumber(d);
            valueSetByClient(o.oNo, o.value);
            return Outcome::ok();
        }
        break;
    case K::Int32Actuator:
        if (m == MethodId{5, 1})
            return Outcome::ok(3, w.i32(qint32(o.value.number)).i32(qint32(o.min)).i32(qint32(o.max)).data());
        if (m == MethodId{5, 2}) {
            // The app sends one byte; AES70 says four. Both are taken.
            qint32 v = 0;
            // The single byte is sign-extended: 0xF6 becomes -10, not 246. Any other length is
            // read as four bytes, so two or three bytes fail r.ok() and give BadFormat.
            if (c.params.size() == 1)
                v = qint8(r.u8());
            else
                v = r.i32();
            if (!r.ok() || c.paramCount < 1)
                return Outcome::error(Status::BadFormat);
            o.value = Value::ofNumber(v);
            valueSetByClient(o.oNo, o.value);
            return Outcome::ok();
        }
        break;
    default: break;
    }
    return std::nullopt;
}

SimDevice::Outcome SimDevice::addSubscription(int connection, const Command &c)
{
    Reader r(c.params);
    Subscription s;
    // Seven reads make up five parameters: emitter and event id form one, subscriber and its
    // method another. The fields must be read in this order. Delivery mode and destination are
    // stored, but notify does not use them.
    s.emitter = r.u32();
    s.eventId = r.method();
    s.subscriber = r.u32();
    s.subscriberMethod = r.method();
    s.context = r.blob();
    s.deliveryMode = r.u8();
    s.destination = r.blob();
    if (!r.ok() || c.paramCount < 5)
        return Outcome::error(Status::BadFormat);
    if (!m_objects.contains(s.emitter))
        return Outcome::error(Status::ParameterError);
    // Runs before the list is looked up and changed, so a value set in the callback is not
    // notified to a new request, and changes it makes to m_subs cannot invalidate the reference
    // taken below.
    if (m_faults.beforeSubscribing)
        m_faults.beforeSubscribing(s.emitter);
    auto &list = m_subs[connection];
    for (auto &existing : list) {
        // Emitter, event, subscriber and method identify a subscription. Repeating it with another
        // context replaces the old entry, so each change is still notified once, now with the new
        // value code.
        if (existing.emitter == s.emitter && existing.eventId == s.eventId && existing.subscriber == s.subscriber &&
            existing.subscriberMethod == s.subscriberMethod) {
            existing = s;
            return Outcome::ok();
        }
    }
    list.append(s);
    return Outcome::ok();
}

SimDevice::Outcome SimDevice::removeSubscription(int connection, const Command &c)
{
    Reader r(c.params);
    const quint32 emitter = r.u32();
    const MethodId event = r.method();
    const quint32 subscriber = r.u32();
    const MethodId method = r.method();
    if (!r.ok())
        return Outcome::error(Status::BadFormat);
    auto &list = m_subs[connection];
    // Matches the same four fields as addSubscription. Removing a subscription that does not exist
    // is answered with Ok as well.
    list.removeIf([&](const Subscription &s) {
        return s.emitter == emitter && s.eventId == event && s.subscriber == subscriber && s.subscriberMethod == method;
    });
    return Outcome::ok();
}

bool waitUntil(const std::function<bool()> &cond, int timeoutMs)
{
    // Returns without running the event loop if the condition already holds. Otherwise a nested
    // loop runs, so timers, sockets and slots of the caller's thread are served while it waits,
    // and state may change under the caller.
    if (cond())
        return true;
    bool held = false;
    QEventLoop loop;
    QTimer poll;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (cond()) {
            held = true;
            loop.quit();
        }
    });
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The condition is tested every 2 ms or so and not once more at the deadline, so held is true
    // only if a poll saw it. cond should be cheap and free of side effects, as it runs many times.
    poll.start(2);
    deadline.start(timeoutMs);
    loop.exec();
    return held;
}

}  // namespace morvi::sim
