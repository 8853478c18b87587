// The files a simulated module serves under "/v0/". makeModuleFiles is the
// one place that decides their bytes: the description written from the
// module's controls (or the configured document, e.g. a fixture of
// tests/fixtures/modules/), faceplates from our Rive writer with one input per
// control, and a metering animation with the number input "Value".
#pragma once

#include "sim/sim_config.h"

#include <QByteArray>
#include <QList>

namespace morvi::sim {

struct ModuleFiles {
    QByteArray riveJson;
    QByteArray indexRiv;
    QByteArray meteringRiv;
    QByteArray facePlatePng;
};

// The module's controls: the configured ones, or a default mute switch, gain
// knob and level meter (with right-channel numbers for a double-width module).
QList<ControlConfig> effectiveControls(const ModuleConfig &config);

// Every board of the module, the first one made from the module's own
// artboard fields and controls.
QList<BoardConfig> effectiveBoards(const ModuleConfig &config);
// The controls of every board, board by board.
QList<ControlConfig> allControls(const ModuleConfig &config);

// The method id text of a control as the description writes it.
QString methodIdOf(const ControlConfig &control);

// The description document ("rive.json") built from the controls.
nlohmann::ordered_json makeDescription(const ModuleConfig &config);

// One artboard per board, named as the description says, one state-machine
// input per control.
QByteArray faceplateRiv(const ModuleConfig &config);
// Default artboard and state machine with the number input "Value".
QByteArray meteringRiv();
// Bytes that no Rive reader accepts, for tests of a module serving a broken file.
QByteArray placeholderRiv(const QString &what);

ModuleFiles makeModuleFiles(const ModuleConfig &config);

}  // namespace morvi::sim
