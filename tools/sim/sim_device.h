// Common part of a simulated host or module: the AES70 object table, command
// dispatch, subscriptions per connection, notifications, keep-alives, the
// record of received PDUs and the fault switches.
#pragma once

#include "sim/ocp1.h"
#include "sim/sim_server.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>

#include <functional>
#include <optional>

class QTimer;

namespace morvi::sim {

// Ways to spoil a response PDU on purpose.
enum class Malform {
    None,
    Short,  // last byte cut off: shorter than PduSize announces
    TooShort,  // only 6 bytes: shorter than a header
    WrongSize,  // first ResponseSize one too large
    UnknownType,  // PduType 9
    BadStatus,  // first status byte 15
};

struct Faults {
    bool silent = false;  // receive and record, never send anything
    bool closeAfterHandshake = false;  // close each new WebSocket at once
    // Close a connection once it has asked for subscriptions (answered): a
    // module that ends right after each start-up.
    bool closeAfterSubscribing = false;
    int responseDelayMs = 0;  // every response PDU
    QMap<quint32, int> delayFor;  // object -> delay of PDUs that address it
    QSet<quint32> dropFor;  // PDUs that address these objects get no response
    int dropNext = 0;  // the next N response PDUs are dropped
    QMap<quint32, Status> statusFor;  // object -> status of every command to it (not executed)
    Malform malformAll = Malform::None;
    QMap<quint32, Malform> malformFor;  // object -> malformed response PDUs
    // With malformFor: only the PDUs that call this method on the object.
    std::optional<MethodId> malformOnlyMethod;
    bool keepAliveReply = true;  // answer keep-alives with keep-alives
    // A command to one of these objects closes its connection instead of being
    // answered; each object does so once (a reconnect then goes through).
    QSet<quint32> closeOn;
    bool notifyLabelWrites = true;  // a label a client wrote is notified to the subscribers
    // Called with the emitter of each subscription request before it is taken
    // in: a front-panel change made here is not notified to that request.
    std::function<void(quint32 emitter)> beforeSubscribing;
};

class SimDevice;

// A way the device ends a client's connection without the client closing it.
struct ConnectionEnd {
    const char *name;
    std::function<void(SimDevice &)> end;
};
// Closed by the device, reset, and a text frame that is not UTF-8.
QList<ConnectionEnd> connectionEnds();

// The label property of a worker object (OcaWorker.Label).
inline constexpr MethodId kLabelProperty{2, 3};

struct PduRecord {
    QDateTime time;  // UTC
    qint64 elapsedMs = 0;  // since the device started
    QString address;
    quint16 port = 0;
    int connection = 0;
    QByteArray bytes;
    bool text = false;  // arrived as a text message
    DecodeResult decoded;
};

struct Subscription {
    quint32 emitter = 0;
    MethodId eventId{1, 1};
    quint32 subscriber = 0;
    MethodId subscriberMethod;
    QByteArray context;
    quint8 deliveryMode = 1;
    QByteArray destination;
};

// One AES70 object. Which methods it answers follows from its kind.
struct SimObject {
    enum class Kind {
        DeviceManager,
        SubscriptionManager,
        Block,
        Matrix,
        Mute,
        Float32Actuator,
        Int32Actuator,
        Float32Sensor,
        StringSensor,
        Identification,
    };
    quint32 oNo = 0;
    Kind kind = Kind::Mute;
    QString role;
    QString label;
    bool enabled = true;
    Value value;
    double min = 0;
    double max = 1;
    QList<quint16> classId;
    quint16 classVersion = 2;
};

// AES70 class id of each kind, for GetClassIdentification and block members.
QList<quint16> classIdOf(SimObject::Kind kind);

class SimDevice : public QObject {
    Q_OBJECT
public:
    using RecordSink = std::function<void(const PduRecord &)>;

    explicit SimDevice(QObject *parent = nullptr);
    ~SimDevice() override;

    bool listen(const QHostAddress &address, quint16 port);
    void stop();
    bool isListening() const { return m_server->isListening(); }
    QHostAddress address() const { return m_server->address(); }
    quint16 port() const { return m_server->port(); }
    SimServer *server() const { return m_server; }

    // --- records
    QList<PduRecord> records() const { return m_records; }
    void clearRecords() { m_records.clear(); }
    void setKeepRecords(bool keep) { m_keepRecords = keep; }
    void setRecordSink(RecordSink sink) { m_sink = std::move(sink); }
    // Commands received so far (in order), optionally only those to one object.
    QList<Command> commands(std::optional<quint32> target = std::nullopt) const;

    // --- faults
    Faults &faults() { return m_faults; }
    bool setRefusing(bool refuse) { return m_server->setRefusing(refuse); }
    void setHoldHandshakes(bool hold) { m_server->setHoldHandshakes(hold); }
    void closeConnections();
    void abortConnections();
    // A text frame that is not UTF-8, to every connection (or one): the client
    // must close with 1007.
    void sendInvalidText(std::optional<int> connection = std::nullopt);
    // Sends raw bytes as one binary message to every connection (or one).
    void sendRaw(const QByteArray &bytes, std::optional<int> connection = std::nullopt);

    // --- state
    QList<int> connections() const { return m_server->connections(); }
    QList<Subscription> subscriptions(int connection) const { return m_subs.value(connection); }
    bool hasObject(quint32 oNo) const { return m_objects.contains(oNo); }
    SimObject object(quint32 oNo) const { return m_objects.value(oNo); }
    Value value(quint32 oNo) const { return m_objects.value(oNo).value; }
    // Changes a value "from the front panel" and notifies every subscriber.
    void setValue(quint32 oNo, const Value &v);
    void setLabel(quint32 oNo, const QString &label);
    void setEnabled(quint32 oNo, bool enabled);

Q_SIGNALS:
    void pduReceived(const morvi::sim::PduRecord &record);
    void connectionOpened(int connection);
    void connectionClosed(int connection);

protected:
    struct Outcome {
        Status status = Status::Ok;
        quint8 paramCount = 0;
        QByteArray params;
        static Outcome ok(quint8 n = 0, QByteArray p = {}) { return {Status::Ok, n, std::move(p)}; }
        static Outcome error(Status s) { return {s, 0, {}}; }
    };

    void addObject(const SimObject &object);
    void removeObject(quint32 oNo) { m_objects.remove(oNo); }
    SimObject *objectPtr(quint32 oNo);

    // Device-specific methods; nullopt: fall through to the generic ones.
    virtual std::optional<Outcome> handleSpecial(int connection, const Command &command, const SimObject &object);
    // A client changed a value; the default notifies every subscriber at once.
    virtual void valueSetByClient(quint32 oNo, const Value &received);
    // Notifies subscribers of the object's current (or the given) value.
    void notify(quint32 oNo, std::optional<Value> value = std::nullopt, std::optional<MethodId> property = std::nullopt);
    // Between these, notifications collect and go out as one PDU per
    // connection (a device sends a meter frame as one message); nested calls
    // send at the outermost end.
    void beginNotificationBatch();
    void endNotificationBatch();
    virtual MethodId propertyIdOf(const SimObject &object) const;
    virtual QByteArray blockMembers() const { return {}; }  // OcaList<OcaObjectIdentification>
    virtual QByteArray blockPorts() const { return {}; }  // OcaList<OcaPort>
    virtual std::optional<QString> portName(quint8 mode, quint16 index) const;
    virtual bool setPortName(quint8 mode, quint16 index, const QString &name);
    virtual void onConnectionOpened(int) {}
    void send(int connection, const QByteArray &bytes);

    // Device manager answers.
    struct Identity {
        QString serialNumber;
        QByteArray modelGuid;  // 8 bytes
        QString manufacturer, name, version;
        QString deviceRole;
    };

    QHash<quint32, SimObject> m_objects;
    Identity m_identity;

private:
    void onBinary(int connection, const QByteArray &bytes, bool text);
    void handleCommands(int connection, const Pdu &pdu);
    Outcome execute(int connection, const Command &command);
    Outcome executeGeneric(int connection, const Command &command, SimObject &object);
    Outcome workerMethod(const Command &command, SimObject &object);
    std::optional<Outcome> managerMethod(int connection, const Command &command, const SimObject &object);
    std::optional<Outcome> valueMethod(const Command &command, SimObject &object);
    std::optional<Outcome> numberMethod(const Command &command, SimObject &object);
    Outcome addSubscription(int connection, const Command &command);
    Outcome removeSubscription(int connection, const Command &command);
    void sendResponsePdu(int connection, const Pdu &pdu, const QList<Response> &responses);
    void handleKeepAlive(int connection, quint16 heartBeat);
    void dropConnection(int connection);

    SimServer *m_server;
    Faults m_faults;
    QElapsedTimer m_clock;
    QList<PduRecord> m_records;
    bool m_keepRecords = true;
    RecordSink m_sink;
    QHash<int, QList<Subscription>> m_subs;
    QHash<int, QTimer *> m_keepAlive;
    int m_batchDepth = 0;
    QList<int> m_batchOrder;  // connections in the order their first notification came
    QHash<int, QList<Notification>> m_batch;
};

// Spins the event loop until cond holds or the time is up; true when it held.
bool waitUntil(const std::function<bool()> &cond, int timeoutMs = 5000);

}  // namespace morvi::sim
