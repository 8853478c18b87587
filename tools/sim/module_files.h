// The files a simulated module serves under "/v0/". makeModuleFiles is the
// one place that decides their bytes: it writes the description from the
// module's controls and, until the project's Rive writer and description
// fixtures exist, a placeholder animation blob.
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
QList<ControlConfig> effectiveControls(const ModuleConfig& config);

// The method id text of a control as the description writes it.
QString methodIdOf(const ControlConfig& control);

// The description document ("rive.json") built from the controls.
nlohmann::ordered_json makeDescription(const ModuleConfig& config);

// Marks a blob as the simulator's stand-in for an animation file.
QByteArray placeholderRiv(const QString& what);

ModuleFiles makeModuleFiles(const ModuleConfig& config);

}  // namespace morvi::sim
