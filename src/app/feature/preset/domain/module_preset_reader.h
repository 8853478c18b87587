#pragma once

#include "feature/preset/domain/module_preset.h"

#include <QByteArray>

#include <memory>
#include <optional>

namespace ModulePresetReader {

// Texts, number lists and list sizes met in earlier files of one folder
// read. Presets of one model repeat every control's name, method and
// layout, so the records of a whole folder share one copy of each.
class Pool {
public:
    Pool();
    ~Pool();
    Pool(const Pool &) = delete;
    Pool &operator=(const Pool &) = delete;
    struct Data;
    std::unique_ptr<Data> d;
};

// Reads a preset file in one pass, straight into the records, without
// building a JSON tree; a folder of a thousand presets reads several times
// faster so. It takes only files that ModulePreset::fromJson over the parsed
// tree would take, and gives the same preset. Anything it does not know for
// certain (a fault, a repeated key, a null where a value is required) gives
// nullopt, and the caller reads the file the slow way, which names the fault.
std::optional<ModulePreset> read(const QByteArray &bytes, Pool *pool = nullptr);

}  // namespace ModulePresetReader
