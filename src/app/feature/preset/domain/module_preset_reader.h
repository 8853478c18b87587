#pragma once

#include "feature/preset/domain/module_preset.h"

#include <QByteArray>

#include <optional>

namespace ModulePresetReader {

// Reads a preset file in one pass, straight into the records, without
// building a JSON tree; a folder of a thousand presets reads several times
// faster so. It takes only files that ModulePreset::fromJson over the parsed
// tree would take, and gives the same preset. Anything it does not know for
// certain (a fault, a repeated key, a null where a value is required) gives
// nullopt, and the caller reads the file the slow way, which names the fault.
std::optional<ModulePreset> read(const QByteArray &bytes);

}  // namespace ModulePresetReader
