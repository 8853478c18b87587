// Configuration of simulated hosts and modules. Every field has a default, so
// a test changes only what it is about.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

namespace morvi::sim {

// How a module echoes a value that a client set.
enum class EchoMode {
    Exact,  // the value as the client meant it (shortest decimal of the float32 received)
    Float32,  // the float32 received, widened to double
    Rounded,  // quantised to ModuleConfig::roundStep
    Delayed,  // exact, after ModuleConfig::echoDelayMs
    None,  // no notification
};

// The kind of AES70 object behind a module control.
enum class ObjectKind { Mute, Float32Actuator, Int32Actuator, Float32Sensor };

// One control of a module: the object it drives and its entry in the
// module description ("assets").
struct ControlConfig {
    QString type = QStringLiteral("knob");  // description type text: knob, switch, meter, selectionKnob ...
    QString name;  // animation input name
    quint32 objectNumber = 0;  // left channel
    std::optional<quint32> rightObjectNumber;  // [left, right] when set
    QString methodId;  // empty: derived from the type
    double minValue = 0;
    double maxValue = 1;
    double initial = 0;
    double x = 100, y = 100, width = 40, height = 40;  // artboard units, centre and size
};

// A board after a module's first one: its own artboard in "index.riv" and
// its own entry in "rive.json", so the faceplate shows board tabs.
struct BoardConfig {
    QString artboard;
    QString label;  // the tab text
    double width = 400, height = 200;
    quint32 background = 0xFF202020;
    QList<ControlConfig> controls;  // object numbers distinct from the other boards'
};

struct ModuleConfig {
    QString serialNumber;  // empty: made from host port and slot
    QString manufacturer = QStringLiteral("MORVI");
    QString modelName = QStringLiteral("Sim Channel");
    QString version = QStringLiteral("1.0.0");
    QByteArray modelGuid = QByteArray::fromHex("0000001D00000101");  // 8 bytes
    QString role = QStringLiteral("MORVI module");
    int width = 1;  // slots taken: a double-width module also reports its serial in the next slot
    QStringList portNames{QStringLiteral("input"),  QStringLiteral("output"), QStringLiteral("unused"),
                          QStringLiteral("unused"), QStringLiteral("unused"), QStringLiteral("unused")};
    QList<ControlConfig> controls;  // empty: a default mute, gain knob and level meter
    QString artboard = QStringLiteral("Main");
    double artboardWidth = 400, artboardHeight = 200;
    QString label;  // the first board's tab text; empty: the model name
    QList<BoardConfig> moreBoards;  // boards after the first (artboard and controls above)
    std::optional<nlohmann::ordered_json> description;  // served as "rive.json" instead of the generated one
    QMap<QString, QByteArray> files;  // file name -> bytes, overriding the generated files
    QMap<QString, int> fileStatus;  // file name -> HTTP status (e.g. 404)
    QMap<QString, int> fileTrickleMs;  // file name -> ms between the body's bytes (a slow body)
    EchoMode echo = EchoMode::Exact;
    int echoDelayMs = 200;
    double roundStep = 0.01;
    bool metering = false;  // run the metering generator
    int meteringIntervalMs = 100;
    // A tick's meter values go out as one notification PDU per connection;
    // off: one PDU per meter object (a far heavier stream).
    bool meterFrameAsOnePdu = true;
};

struct PortConfig {
    quint8 mode = 1;  // 1 input, 2 output
    quint16 index = 1;
    QString name;
    quint32 owner = 100;
};

struct HostConfig {
    QHostAddress address{QHostAddress::LocalHost};
    quint16 port = 65000;  // should end in 0; modules listen on port + slot
    int staticIpPort = 59282;  // -1: no static-IP endpoint; 0: any free port
    int staticIpStatus = 200;
    QString serialNumber;  // empty: "SIM-" + address + "-" + port
    QString manufacturer = QStringLiteral("MORVI");
    QString modelName = QStringLiteral("Sim Host");
    QString version = QStringLiteral("1.0.0");
    QByteArray modelGuid = QByteArray::fromHex("0000001D00000100");
    QString deviceRole = QStringLiteral("MORVI host");
    int slotCount = 6;
    QMap<int, ModuleConfig> modules;  // by first slot
    int inputs = 8;
    int outputs = 8;
    QList<PortConfig> ports;  // empty: made from inputs and outputs, owner 100, names empty
    QList<int> restrictedInputs{7, 8};  // 1-based; used only for the default validity matrix
    std::optional<QList<QList<bool>>> validity;  // [row][column]; empty: the default below
    QList<QPair<int, int>> crosspoints;  // initially connected cells (row, column)
    QMap<int, QString> slotLabels;
    QSet<int> phantomOn;  // 1-based inputs
    bool identify = false;

    // Default validity: every crosspoint exists, except that an input that is
    // not restricted cannot reach the last module channel; a restricted input
    // is one whose row is valid in every module-channel column.
    QList<QList<bool>> effectiveValidity() const;
    QList<PortConfig> effectivePorts() const;
    int rows() const { return 2 * slotCount + inputs; }
    int columns() const { return 2 * slotCount + outputs; }
};

// Ready-made modules by name: "channel" (mono), "stereo" (double width),
// "dual" (single-width dual channel), "boards" (the channel model, version
// 1.1.0, with a second board "Dynamics"). nullopt for other names.
std::optional<ModuleConfig> modulePreset(const QString &kind);

// The executable's default host content: slot 1 channel, slots 3-4 stereo,
// slot 5 a channel with two boards.
QMap<int, ModuleConfig> defaultModules();

// A routing that puts each module of `config` in a path of its own, in slot
// order: channel by channel, input k into the module and the module into
// output k (a double-width module takes two inputs and two outputs).
QList<QPair<int, int>> oneModulePerPathRouting(const HostConfig &config);

}  // namespace morvi::sim
