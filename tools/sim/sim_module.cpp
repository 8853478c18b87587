/*
 * Runs one module as its own device: the constructor turns the configured controls, meters and
 * ports into objects, and start() opens the port and, if configured, the meter timer. HTTP
 * requests go to serve(), which answers from m_files under the fault settings that the setFile...
 * methods change while it runs. Values written by clients arrive in valueSetByClient(), where the
 * echo mode decides what is stored and whether, when and in what form it is notified. meterTick()
 * writes generated levels and colours into the same set of objects.
 */
#include "sim/sim_module.h"

#include <QTimer>

#include <charconv>
#include <cmath>

namespace morvi::sim {

namespace {

using K = SimObject::Kind;

SimObject makeObject(quint32 oNo, K kind, QList<quint16> classId, Value v = {}, double min = 0, double max = 1)
{
    SimObject o;
    o.oNo = oNo;
    o.kind = kind;
    o.classId = std::move(classId);
    o.value = v;
    o.min = min;
    o.max = max;
    return o;
}

// The kind decides more than the class: Mute and Int32Actuator values skip rounding in
// valueSetByClient(), and Float32Sensor controls are driven by meterTick(). A type not named here
// counts as a Float32Actuator.
K kindOf(const QString &type)
{
    if (type == QLatin1String("switch") || type == QLatin1String("switchControl") || type == QLatin1String("timedDisable") ||
        type == QLatin1String("panelSwitch"))
        return K::Mute;
    if (type == QLatin1String("selectionKnob"))
        return K::Int32Actuator;
    if (type == QLatin1String("meter") || type == QLatin1String("vuMeter"))
        return K::Float32Sensor;
    return K::Float32Actuator;
}

}  // namespace

// Writes the float as its shortest round-trip decimal and reads that back as a double: 0.1 sent as
// float32 arrives as 0.10000000149011612 and returns as 0.1. Infinity and NaN come back unchanged.
double exactFromFloat32(double received)
{
    const float f = static_cast<float>(received);
    if (!std::isfinite(f))
        return received;
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, f);
    double out = received;
    std::from_chars(buf, res.ptr, out);
    return out;
}

SimModule::SimModule(ModuleConfig config, int slot, QObject *parent) : SimDevice(parent), m_config(std::move(config)), m_slot(slot)
{
    m_identity.serialNumber = m_config.serialNumber;
    m_identity.modelGuid = m_config.modelGuid;
    m_identity.manufacturer = m_config.manufacturer;
    m_identity.name = m_config.modelName;
    m_identity.version = m_config.version;
    m_identity.deviceRole = m_config.role;
    m_controls = allControls(m_config);
    m_files = makeModuleFiles(m_config);

    addObject(makeObject(1, K::DeviceManager, classIdOf(K::DeviceManager)));
    addObject(makeObject(4, K::SubscriptionManager, classIdOf(K::SubscriptionManager)));
    SimObject root = makeObject(100, K::Block, classIdOf(K::Block));
    root.role = QStringLiteral("Root");
    addObject(root);
    for (const auto &c : m_controls) {
        const K kind = kindOf(c.type);
        // A control with a right object number gives two objects with the same settings. If two
        // controls share an object number, the first one's kind, range and initial value stay.
        for (auto oNo : {std::optional<quint32>(c.objectNumber), c.rightObjectNumber}) {
            if (!oNo || hasObject(*oNo))
                continue;
            SimObject o = makeObject(*oNo, kind, classIdOf(kind), Value::ofNumber(c.initial), c.minValue, c.maxValue);
            o.role = c.name;
            addObject(o);
        }
    }
    // Meter objects of this slot and the two after it.
    auto addMeter = [this](quint32 oNo) {
        if (!hasObject(oNo))
            addObject(makeObject(oNo, K::Float32Sensor, classIdOf(K::Float32Sensor), {}, -60, 0));
    };
    addMeter(kMeterPacked);
    addMeter(kMeterLevel);
    for (int s = slot; s <= slot + 2; ++s) {
        addMeter(kMeterLevelBase + quint32(s));
        addMeter(kMeterColourBase + quint32(s));
    }
    QMap<quint8, quint16> nextIndex;
    for (const auto &name : m_config.portNames) {
        // A name containing "output" is mode 2, the rest mode 1, and each mode counts from 1:
        // Input A, Output A, Input B become 1/1, 2/1, 1/2.
        const quint8 mode = name.contains(QLatin1String("output"), Qt::CaseInsensitive) ? 2 : 1;
        m_ports.append(PortEntry{mode, ++nextIndex[mode], name});
    }
    server()->setHttpHandler([this](const HttpRequest &r) { return serve(r); });
}

SimModule::~SimModule() = default;

bool SimModule::start(const QHostAddress &address, quint16 port)
{
    if (!listen(address, port))
        return false;
    if (m_config.metering)
        startMetering(m_config.meteringIntervalMs);
    return true;
}

void SimModule::setFile(const QString &name, const QByteArray &bytes)
{
    if (name == QLatin1String("rive.json"))
        m_files.riveJson = bytes;
    else if (name == QLatin1String("index.riv"))
        m_files.indexRiv = bytes;
    else if (name == QLatin1String("metering.riv"))
        m_files.meteringRiv = bytes;
    else if (name == QLatin1String("facePlate.png"))
        m_files.facePlatePng = bytes;
}

void SimModule::setFileStatus(const QString &name, int status)
{
    if (status == 0)
        m_config.fileStatus.remove(name);
    else
        m_config.fileStatus.insert(name, status);
}

void SimModule::setFileCutAfter(const QString &name, int bytes)
{
    if (bytes < 0)
        m_cutAfter.remove(name);
    else
        m_cutAfter.insert(name, bytes);
}

void SimModule::setFileSilent(const QString &name, bool silent)
{
    if (silent)
        m_silent.insert(name);
    else
        m_silent.remove(name);
}

void SimModule::setFileLengthHidden(const QString &name, bool hidden)
{
    if (hidden)
        m_lengthHidden.insert(name);
    else
        m_lengthHidden.remove(name);
}

void SimModule::setFileTrickle(const QString &name, int ms)
{
    if (ms > 0)
        m_config.fileTrickleMs.insert(name, ms);
    else
        m_config.fileTrickleMs.remove(name);
}

HttpReply SimModule::serve(const HttpRequest &request)
{
    m_http.append(request);
    HttpReply reply;
    if (request.method != QLatin1String("GET")) {
        reply.status = 405;
        return reply;
    }
    const QString prefix = QStringLiteral("/v0/");
    if (!request.path.startsWith(prefix))
        return reply;
    const QString name = request.path.mid(prefix.size());
    const QByteArray *body = nullptr;
    QByteArray type = "application/octet-stream";
    if (name == QLatin1String("rive.json")) {
        body = &m_files.riveJson;
        type = "application/json";
    } else if (name == QLatin1String("index.riv")) {
        body = &m_files.indexRiv;
    } else if (name == QLatin1String("metering.riv")) {
        body = &m_files.meteringRiv;
    } else if (name == QLatin1String("facePlate.png")) {
        body = &m_files.facePlatePng;
        type = "image/png";
    }
    if (!body)
        return reply;
    reply.silent = m_silent.contains(name);
    reply.announceLength = !m_lengthHidden.contains(name);
    // A forced status replaces 200, and any status other than 200 goes out without the file's
    // bytes.
    const int forced = m_config.fileStatus.value(name, 0);
    reply.status = forced ? forced : 200;
    reply.contentType = type;
    if (reply.status == 200)
        reply.body = *body;
    // -1 stands for the whole file; setFileCutAfter() removes the entry for negative values, so 0
    // remains a valid cut that sends no body.
    reply.cutAfter = m_cutAfter.value(name, -1);
    reply.trickleMs = m_config.fileTrickleMs.value(name, 0);
    return reply;
}

void SimModule::valueSetByClient(quint32 oNo, const Value &received)
{
    SimObject *o = objectPtr(oNo);
    if (!o)
        return;
    double echoed = received.number;
    switch (m_config.echo) {
    case EchoMode::Float32: break;
    case EchoMode::Rounded:
        // With a step of 0.1, a received 0.30000001 divides to about 3, rounds to 3 and multiplies
        // back to 0.30000000000000004; the float32 pass turns that into 0.3. A step of 0 or less
        // leaves the value as received.
        if (m_config.roundStep > 0)
            echoed = exactFromFloat32(std::round(echoed / m_config.roundStep) * m_config.roundStep);
        break;
    case EchoMode::Exact:
    case EchoMode::Delayed:
    case EchoMode::None: echoed = exactFromFloat32(echoed); break;
    }
    // Switches and integer selections are discrete, so they keep the received number whatever the
    // echo mode.
    if (o->kind == K::Mute || o->kind == K::Int32Actuator)
        echoed = received.number;
    // Stored in every mode, EchoMode::None included, so a later read shows the change even when no
    // notification is sent.
    o->value = Value::ofNumber(echoed);
    switch (m_config.echo) {
    case EchoMode::None: return;
    case EchoMode::Delayed:
        // The value is captured, so a second write during the delay does not alter the first echo.
        // With this as context, the timer does nothing once the module is gone.
        QTimer::singleShot(m_config.echoDelayMs, this, [this, oNo, echoed] { notify(oNo, Value::ofNumber(echoed)); });
        return;
    default: notify(oNo); return;
    }
}

QByteArray SimModule::blockMembers() const
{
    Writer w;
    QList<SimObject> members;
    // The device manager, subscription manager and root block are left out; the control and meter
    // objects are sorted by number so the order does not depend on the container.
    for (const auto &o : m_objects)
        if (o.oNo != 1 && o.oNo != 4 && o.oNo != 100)
            members.append(o);
    std::sort(members.begin(), members.end(), [](const SimObject &a, const SimObject &b) { return a.oNo < b.oNo; });
    w.u16(quint32(members.size()));
    for (const auto &o : members) {
        w.u32(o.oNo).u16(quint32(o.classId.size()));
        for (auto f : o.classId)
            w.u16(f);
        w.u16(o.classVersion);
    }
    return w.data();
}

QByteArray SimModule::blockPorts() const
{
    Writer w;
    w.u16(quint32(m_ports.size()));
    for (const auto &p : m_ports)
        w.u32(100).u8(p.mode).u16(p.index).string(p.name);
    return w.data();
}

std::optional<QString> SimModule::portName(quint8 mode, quint16 index) const
{
    for (const auto &p : m_ports)
        if (p.mode == mode && p.index == index)
            return p.name;
    return std::nullopt;
}

bool SimModule::setPortName(quint8 mode, quint16 index, const QString &name)
{
    for (auto &p : m_ports)
        if (p.mode == mode && p.index == index) {
            p.name = name;
            return true;
        }
    return false;
}

void SimModule::startMetering(int intervalMs)
{
    if (!m_meterTimer) {
        m_meterTimer = new QTimer(this);
        connect(m_meterTimer, &QTimer::timeout, this, &SimModule::meterTick);
    }
    // Calling again changes the interval of the same timer without resetting m_meterStep. The
    // minimum of 1 ms avoids a zero interval, which would fire on every event loop pass.
    m_meterTimer->start(std::max(1, intervalMs));
}

void SimModule::stopMetering()
{
    if (m_meterTimer)
        m_meterTimer->stop();
}

void SimModule::meterTick()
{
    ++m_meterStep;
    // Groups the frame's notifications; the matching endNotificationBatch() must run at the end
    // under the same condition.
    if (m_config.meterFrameAsOnePdu)
        beginNotificationBatch();
    // Levels follow a slow sine in dB; colours step through four indicator codes.
    const double level = m_heldLevel ? *m_heldLevel : -30.0 + 27.0 * std::sin(m_meterStep * 0.2);
    // The sine swings between -57 and -3 dB and repeats after about 31 steps. Each further slot
    // lies 3 dB lower and right channels 1.5 dB lower; a held level drops both offsets so the
    // meters all get exactly that value.
    const double slotStep = m_heldLevel ? 0.0 : 3.0;
    const double rightStep = m_heldLevel ? 0.0 : 1.5;
    setValue(kMeterLevel, Value::ofNumber(level));
    // Indicator colours are 32-bit ARGB values; the low byte stays 0 so a
    // float32 carries them exactly. Code 0 is transparent (no signal).
    static constexpr quint32 kColours[4] = {0x00000000u, 0xFF2ECC00u, 0xFFF1C400u, 0xFFE74C00u};
    setValue(kMeterPacked, Value::ofNumber(double(kColours[m_meterStep % 4])));
    for (int s = m_slot; s <= m_slot + 2; ++s) {
        setValue(kMeterLevelBase + quint32(s), Value::ofNumber(level - slotStep * (s - m_slot)));
        setValue(kMeterColourBase + quint32(s), Value::ofNumber(double(kColours[(m_meterStep + s) % 4])));
    }
    for (const auto &c : m_controls) {
        if (kindOf(c.type) != K::Float32Sensor)
            continue;
        setValue(c.objectNumber, Value::ofNumber(level));
        if (c.rightObjectNumber)
            setValue(*c.rightObjectNumber, Value::ofNumber(level - rightStep));
    }
    if (m_config.meterFrameAsOnePdu)
        endNotificationBatch();
}

}  // namespace morvi::sim
