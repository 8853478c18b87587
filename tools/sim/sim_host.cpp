/*
 * Builds a device's object tree from its HostConfig and then answers from it: the object values
 * hold the routing, phantom, identify and slot state, so the accessors read and write objects
 * instead of keeping copies. The constructor fills the tree without opening a port. start() then
 * listens, opens the optional static-IP server and starts one SimModule per configured slot.
 * Modules live in m_modules, and refreshSlots() copies their serial numbers into the slot objects
 * once they are started, inserted or removed.
 */
#include "sim/sim_host.h"

namespace morvi::sim {

namespace {

using K = SimObject::Kind;

SimObject makeObject(quint32 oNo, K kind, Value v = {})
{
    SimObject o;
    o.oNo = oNo;
    o.kind = kind;
    o.classId = classIdOf(kind);
    o.value = v;
    return o;
}

}  // namespace

QHostAddress farmAddress(int i, const QHostAddress &first)
{
    const quint32 base = first.toIPv4Address();
    const quint32 c = (base >> 8) & 0xFF, d = base & 0xFF;
    const quint32 index = c * 254 + (d >= 1 ? d - 1 : 0) + quint32(i);
    return QHostAddress((base & 0xFFFF0000u) | ((index / 254) << 8) | (index % 254 + 1));
}

SimHost::SimHost(HostConfig config, QObject *parent) : SimDevice(parent), m_config(std::move(config))
{
    // Filled in before anything else because the identity copies it and startModule() builds
    // module serial numbers from it. It uses the configured port, not the one bound later.
    if (m_config.serialNumber.isEmpty())
        m_config.serialNumber = QStringLiteral("SIM-%1-%2").arg(m_config.address.toString()).arg(m_config.port);
    m_identity.serialNumber = m_config.serialNumber;
    m_identity.modelGuid = m_config.modelGuid;
    m_identity.manufacturer = m_config.manufacturer;
    m_identity.name = m_config.modelName;
    m_identity.version = m_config.version;
    m_identity.deviceRole = m_config.deviceRole;
    m_ports = m_config.effectivePorts();
    buildObjects();
}

SimHost::~SimHost()
{
    stopAll();
}

void SimHost::buildObjects()
{
    addObject(makeObject(1, K::DeviceManager));
    addObject(makeObject(4, K::SubscriptionManager));
    SimObject root = makeObject(100, K::Block);
    root.role = QStringLiteral("Root");
    addObject(root);
    addObject(makeObject(kMatrixONo, K::Matrix));
    const auto valid = m_config.effectiveValidity();
    for (int r = 0; r < rows(); ++r) {
        for (int c = 0; c < columns(); ++c) {
            // Numbers are 10101 + 100 * column + row, so row 2 in column 3 is 10403. Value 1 means
            // open and 2 connected; a cell the validity grid does not cover is disabled.
            SimObject x = makeObject(crosspointONo(r, c), K::Mute, Value::ofNumber(1));
            x.enabled = r < valid.size() && c < valid[r].size() && valid[r][c];
            addObject(x);
        }
    }
    // Runs after the grid exists, since it only changes crosspoints already added; a pair with no
    // object is skipped.
    for (const auto &[r, c] : std::as_const(m_config.crosspoints))
        if (SimObject *x = objectPtr(crosspointONo(r, c)))
            x->value = Value::ofNumber(2);
    for (int s = 1; s <= m_config.slotCount; ++s) {
        SimObject slot = makeObject(slotONo(s), K::StringSensor, Value::ofText(QString()));
        slot.role = QStringLiteral("MORVI slot %1").arg(s);
        slot.label = m_config.slotLabels.value(s);
        addObject(slot);
    }
    for (int n = 1; n <= std::min(8, m_config.inputs); ++n) {
        // A restricted input gets no phantom object at all, and blockMembers() leaves it out for
        // that reason.
        if (m_config.restrictedInputs.contains(n))
            continue;
        addObject(makeObject(phantomONo(n), K::Mute, Value::ofNumber(m_config.phantomOn.contains(n) ? 2 : 1)));
    }
    addObject(makeObject(kIdentifyONo, K::Identification, Value::ofNumber(m_config.identify ? 1 : 0)));
}

QString SimHost::url() const
{
    return QStringLiteral("ws://%1:%2/v0").arg(m_config.address.toString()).arg(port() ? port() : m_config.port);
}

// The host port must open first because module ports are counted from the port actually bound. On
// failure m_error tells which step failed, and whatever opened before stays open until stopAll()
// or the destructor.
bool SimHost::start()
{
    if (!listen(m_config.address, m_config.port)) {
        m_error = QStringLiteral("host %1:%2: %3").arg(m_config.address.toString()).arg(m_config.port).arg(server()->errorString());
        return false;
    }
    // A negative port means no static-IP server; 0 lets the system pick one, which staticIpPort()
    // reports.
    if (m_config.staticIpPort >= 0) {
        m_staticIp = new SimServer(false, this);
        m_staticIp->setHttpHandler([this](const HttpRequest &r) { return serveStaticIp(r); });
        if (!m_staticIp->listen(m_config.address, quint16(m_config.staticIpPort))) {
            m_error = QStringLiteral("static IP %1:%2: %3")
                          .arg(m_config.address.toString())
                          .arg(m_config.staticIpPort)
                          .arg(m_staticIp->errorString());
            return false;
        }
    }
    for (auto it = m_config.modules.cbegin(); it != m_config.modules.cend(); ++it)
        if (!startModule(it.key(), it.value()))
            return false;
    refreshSlots(false);
    return true;
}

void SimHost::stopAll()
{
    for (SimModule *m : std::as_const(m_modules)) {
        m->stop();
        delete m;
    }
    m_modules.clear();
    if (m_staticIp)
        m_staticIp->close();
    stop();
}

bool SimHost::startModule(int slot, const ModuleConfig &config)
{
    if (slot < 1 || slot > m_config.slotCount) {
        m_error = QStringLiteral("slot %1 outside 1..%2").arg(slot).arg(m_config.slotCount);
        return false;
    }
    ModuleConfig c = config;
    if (c.serialNumber.isEmpty())
        c.serialNumber = QStringLiteral("%1-M%2").arg(m_config.serialNumber).arg(slot);
    auto *m = new SimModule(c, slot, this);
    // With the host on 8080, slot 3 gets 8083. port() is the bound port, so the host must already
    // be listening.
    const quint16 modulePort = quint16(port() + slot);
    if (!m->start(m_config.address, modulePort)) {
        m_error = QStringLiteral("module %1:%2: %3").arg(m_config.address.toString()).arg(modulePort).arg(m->server()->errorString());
        delete m;
        return false;
    }
    m_modules.insert(slot, m);
    return true;
}

// The old module goes first because the new one needs the same port. If the new one fails to
// start, the slot stays without a module.
bool SimHost::insertModule(int slot, ModuleConfig config)
{
    removeModule(slot);
    if (!startModule(slot, config))
        return false;
    refreshSlots(true);
    return true;
}

void SimHost::removeModule(int slot)
{
    SimModule *m = m_modules.take(slot);
    if (!m)
        return;
    m->stop();
    delete m;
    refreshSlots(true);
}

QString SimHost::slotText(int slot) const
{
    if (SimModule *m = m_modules.value(slot))
        return m->serialNumber();
    // A wide module also shows in the slot after its own: width 2 in slot 3 makes slot 4 report
    // the same serial number, unless slot 4 holds its own module.
    if (SimModule *m = m_modules.value(slot - 1); m && m->config().width > 1)
        return m->serialNumber();
    return {};
}

void SimHost::refreshSlots(bool notifyChanges)
{
    for (int s = 1; s <= m_config.slotCount; ++s) {
        SimObject *o = objectPtr(slotONo(s));
        const QString text = slotText(s);
        // Unchanged slots are skipped, so clients hear only of slots whose text differs.
        if (!o || o->value.text == text)
            continue;
        o->value = Value::ofText(text);
        if (notifyChanges)
            notify(o->oNo);
    }
}

bool SimHost::crosspoint(int row, int column) const
{
    return value(crosspointONo(row, column)).number == 2;
}

bool SimHost::crosspointValid(int row, int column) const
{
    return object(crosspointONo(row, column)).enabled;
}

QList<QList<bool>> SimHost::matrix() const
{
    QList<QList<bool>> m(rows(), QList<bool>(columns(), false));
    for (int r = 0; r < rows(); ++r)
        for (int c = 0; c < columns(); ++c)
            m[r][c] = crosspoint(r, c);
    return m;
}

void SimHost::setCrosspoint(int row, int column, bool connected)
{
    setValue(crosspointONo(row, column), Value::ofNumber(connected ? 2 : 1));
}

bool SimHost::phantom(int input) const
{
    return value(phantomONo(input)).number == 2;
}

void SimHost::setPhantom(int input, bool on)
{
    setValue(phantomONo(input), Value::ofNumber(on ? 2 : 1));
}

bool SimHost::identify() const
{
    return value(kIdentifyONo).number != 0;
}

void SimHost::setIdentify(bool on)
{
    setValue(kIdentifyONo, Value::ofNumber(on ? 1 : 0));
}

QString SimHost::slotLabel(int slot) const
{
    return object(slotONo(slot)).label;
}

void SimHost::setSlotLabel(int slot, const QString &label)
{
    setLabel(slotONo(slot), label);
}

QString SimHost::inputName(int index) const
{
    return portName(1, quint16(index)).value_or(QString());
}

void SimHost::setInputName(int index, const QString &name)
{
    setPortName(1, quint16(index), name);
}

quint16 SimHost::staticIpPort() const
{
    return m_staticIp ? m_staticIp->port() : 0;
}

// Takes over one matrix method and returns nullopt for anything else.
std::optional<SimDevice::Outcome> SimHost::handleSpecial(int, const Command &command, const SimObject &object)
{
    if (object.kind != K::Matrix || command.method != MethodId{3, 5})
        return std::nullopt;
    // OcaList2D: nX columns, nY rows, x outer.
    Writer w;
    w.u16(quint32(columns())).u16(quint32(rows()));
    // For 2 columns and 3 rows this writes 10101, 10102, 10103, then 10201, 10202, 10203; the two
    // loops must not be swapped.
    for (int c = 0; c < columns(); ++c)
        for (int r = 0; r < rows(); ++r)
            w.u32(crosspointONo(r, c));
    return Outcome::ok(1, w.data());
}

// The count is written first, so the list is collected before any output. Crosspoints are not
// listed; their numbers are in the matrix reply of handleSpecial(). The phantom range matches the
// limit of 8 in buildObjects().
QByteArray SimHost::blockMembers() const
{
    QList<quint32> members{kMatrixONo};
    for (int s = 1; s <= m_config.slotCount; ++s)
        members.append(slotONo(s));
    for (int n = 1; n <= 8; ++n)
        if (hasObject(phantomONo(n)))
            members.append(phantomONo(n));
    members.append(kIdentifyONo);
    Writer w;
    w.u16(quint32(members.size()));
    for (quint32 oNo : members) {
        const SimObject o = object(oNo);
        w.u32(oNo).u16(quint32(o.classId.size()));
        for (auto f : o.classId)
            w.u16(f);
        w.u16(o.classVersion);
    }
    return w.data();
}

QByteArray SimHost::blockPorts() const
{
    Writer w;
    w.u16(quint32(m_ports.size()));
    for (const auto &p : m_ports)
        w.u32(p.owner).u8(p.mode).u16(p.index).string(p.name);
    return w.data();
}

std::optional<QString> SimHost::portName(quint8 mode, quint16 index) const
{
    for (const auto &p : m_ports)
        if (p.mode == mode && p.index == index)
            return p.name;
    return std::nullopt;
}

bool SimHost::setPortName(quint8 mode, quint16 index, const QString &name)
{
    for (auto &p : m_ports)
        if (p.mode == mode && p.index == index) {
            p.name = name;
            return true;
        }
    return false;
}

HttpReply SimHost::serveStaticIp(const HttpRequest &request)
{
    HttpReply reply;
    if (request.path != QLatin1String("/static-ip"))
        return reply;
    if (request.method != QLatin1String("PUT")) {
        reply.status = 405;
        return reply;
    }
    // Recorded before the status is chosen, so a body is kept even when the configured status is
    // an error.
    m_staticIpBodies.append(request.body);
    reply.status = m_config.staticIpStatus;
    return reply;
}

}  // namespace morvi::sim
