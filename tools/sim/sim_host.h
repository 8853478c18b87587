// A simulated host: its WebSocket at "ws://" address ":" port "/v0", the
// static-IP endpoint on port 59282 of its address, and a SimModule per
// occupied slot on port + slot.
#pragma once

#include "sim/sim_config.h"
#include "sim/sim_device.h"
#include "sim/sim_module.h"

#include <QMap>

namespace morvi::sim {

inline constexpr quint32 kMatrixONo = 10000;
inline constexpr quint32 kIdentifyONo = 40001;
inline quint32 crosspointONo(int row, int column)
{
    return quint32(10101 + 100 * column + row);
}
inline quint32 slotONo(int slot)
{
    return quint32(20000 + slot);
}
inline quint32 phantomONo(int input)
{
    return quint32(30000 + input);
}

// Address of host i (0-based) in a farm that starts at first: with the
// default 127.0.0.1, 127.0.0.2 ... 127.0.0.254, 127.0.1.1 ... (the last byte
// skips 0 and 255).
QHostAddress farmAddress(int i, const QHostAddress &first = QHostAddress(QStringLiteral("127.0.0.1")));

class SimHost : public SimDevice {
    Q_OBJECT
public:
    explicit SimHost(HostConfig config, QObject *parent = nullptr);
    ~SimHost() override;

    // Listens on the host port, the static-IP port and every module port.
    bool start();
    void stopAll();
    QString errorString() const { return m_error; }
    const HostConfig &config() const { return m_config; }
    QString url() const;  // ws://address:port/v0
    QString serialNumber() const { return m_identity.serialNumber; }

    // --- modules
    SimModule *module(int slot) const { return m_modules.value(slot); }
    QList<SimModule *> modules() const { return m_modules.values(); }
    // Front panel: a module put into / taken out of a slot; the slot objects notify.
    bool insertModule(int slot, ModuleConfig config);
    void removeModule(int slot);

    // --- routing and front panel
    int rows() const { return m_config.rows(); }
    int columns() const { return m_config.columns(); }
    bool crosspoint(int row, int column) const;
    QList<QList<bool>> matrix() const;
    void setCrosspoint(int row, int column, bool connected);
    bool crosspointValid(int row, int column) const;
    bool phantom(int input) const;
    void setPhantom(int input, bool on);
    bool identify() const;
    void setIdentify(bool on);
    QString slotLabel(int slot) const;
    void setSlotLabel(int slot, const QString &label);
    QString slotText(int slot) const;  // serial number reported by the slot object
    QString inputName(int index) const;
    void setInputName(int index, const QString &name);

    // --- static IP
    QList<QByteArray> staticIpBodies() const { return m_staticIpBodies; }
    void setStaticIpStatus(int status) { m_config.staticIpStatus = status; }
    quint16 staticIpPort() const;
    SimServer *staticIpServer() const { return m_staticIp; }

protected:
    std::optional<Outcome> handleSpecial(int connection, const Command &command, const SimObject &object) override;
    QByteArray blockMembers() const override;
    QByteArray blockPorts() const override;
    std::optional<QString> portName(quint8 mode, quint16 index) const override;
    bool setPortName(quint8 mode, quint16 index, const QString &name) override;

private:
    void buildObjects();
    void refreshSlots(bool notifyChanges);
    HttpReply serveStaticIp(const HttpRequest &request);
    bool startModule(int slot, const ModuleConfig &config);

    HostConfig m_config;
    QList<PortConfig> m_ports;
    QMap<int, SimModule *> m_modules;
    SimServer *m_staticIp = nullptr;
    QList<QByteArray> m_staticIpBodies;
    QString m_error;
};

}  // namespace morvi::sim
