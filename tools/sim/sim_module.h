// A simulated module on its host's port plus its slot: the description files
// over HTTP and the module's WebSocket on the same port, any number of
// connections at once.
#pragma once

#include "sim/module_files.h"
#include "sim/sim_config.h"
#include "sim/sim_device.h"

class QTimer;

namespace morvi::sim {

// Meter object numbers a module answers for slot s (and the next slots,
// which a dual-mono second instance and a stereo pair use).
inline constexpr quint32 kMeterPacked = 0xFFFFFFFFu;
inline constexpr quint32 kMeterLevel = 0xEEEEEEEEu;
inline constexpr quint32 kMeterLevelBase = 0x1000;
inline constexpr quint32 kMeterColourBase = 0x1100;

class SimModule : public SimDevice {
    Q_OBJECT
public:
    SimModule(ModuleConfig config, int slot, QObject *parent = nullptr);
    ~SimModule() override;

    bool start(const QHostAddress &address, quint16 port);
    int slot() const { return m_slot; }
    const ModuleConfig &config() const { return m_config; }
    QString serialNumber() const { return m_identity.serialNumber; }
    // The controls of every board.
    QList<ControlConfig> controls() const { return m_controls; }

    const ModuleFiles &files() const { return m_files; }
    void setFile(const QString &name, const QByteArray &bytes);
    void setFileStatus(const QString &name, int status);  // 0: back to normal
    // The file's body is cut after this many bytes (its full length announced); -1: whole.
    void setFileCutAfter(const QString &name, int bytes);
    // Requests for the file are read and never answered.
    void setFileSilent(const QString &name, bool silent);
    // The file is sent without its length: its end is the connection's.
    void setFileLengthHidden(const QString &name, bool hidden);
    // The file's body goes one byte per `ms` (its length announced); 0: at once.
    void setFileTrickle(const QString &name, int ms);
    QList<HttpRequest> httpRequests() const { return m_http; }

    void setEchoMode(EchoMode mode) { m_config.echo = mode; }
    void setEchoDelay(int ms) { m_config.echoDelayMs = ms; }
    void setRoundStep(double step) { m_config.roundStep = step; }

    void startMetering(int intervalMs);
    void stopMetering();
    // One step of the metering generator (what the timer runs).
    void meterTick();
    // Every level the generator sends is this one until released.
    void holdMeterLevel(std::optional<double> level) { m_heldLevel = level; }

protected:
    void valueSetByClient(quint32 oNo, const Value &received) override;
    QByteArray blockMembers() const override;
    QByteArray blockPorts() const override;
    std::optional<QString> portName(quint8 mode, quint16 index) const override;
    bool setPortName(quint8 mode, quint16 index, const QString &name) override;

private:
    HttpReply serve(const HttpRequest &request);
    struct PortEntry {
        quint8 mode;
        quint16 index;
        QString name;
    };

    ModuleConfig m_config;
    int m_slot;
    QList<ControlConfig> m_controls;
    ModuleFiles m_files;
    QMap<QString, int> m_cutAfter;
    QSet<QString> m_silent;
    QSet<QString> m_lengthHidden;
    QList<PortEntry> m_ports;
    QList<HttpRequest> m_http;
    QTimer *m_meterTimer = nullptr;
    quint32 m_meterStep = 0;
    std::optional<double> m_heldLevel;
};

// Value as a client meant it when it arrived as float32: the shortest decimal
// that reads back as the same float.
double exactFromFloat32(double received);

}  // namespace morvi::sim
