#pragma once

#include "feature/host/domain/bus.h"
#include "feature/module/domain/module_repository.h"
#include "feature/preset/domain/preset_module.h"

#include <QList>
#include <QString>

#include <optional>

using PresetCells = QList<std::optional<PresetModule>>;

// A signal path of the editor: one host input, a column of module cells.
class Path {
public:
    int hostPathIndex = -1;
    int creatorPathIndex = -1;
    int pathIndex = -1;
    QString label;
    ModuleCells moduleRepositories;  // top to bottom; nullptr is an empty cell
    QString input;
    QString output;
    bool is48VOn = false;
    bool is48VEnabled = false;
    bool is48VLoading = false;
    std::optional<Bus> bus;  // the bus this path feeds
    std::optional<Bus> inputBus;  // the bus this path reads
    PresetCells presetModules;

    int moduleCount() const { return static_cast<int>(moduleRepositories.size()); }

    struct Changes {
        std::optional<Bus> bus = std::nullopt;  // Bus::clearing() clears
        std::optional<int> creatorIndex = std::nullopt;
        std::optional<int> hostIndex = std::nullopt;
        std::optional<QString> input = std::nullopt;
        std::optional<Bus> inputBus = std::nullopt;  // Bus::clearing() clears
        std::optional<bool> is48VLoading = std::nullopt;
        std::optional<bool> is48VOn = std::nullopt;
        std::optional<QString> label = std::nullopt;
        std::optional<ModuleCells> moduleRepositories = std::nullopt;
        std::optional<QString> output = std::nullopt;
        std::optional<int> pathIndex = std::nullopt;
        std::optional<PresetCells> presetModules = std::nullopt;
    };
    Path copyWith(const Changes &c) const;

    // Preset modules are written as their reference texts; modules are not written.
    Json toJson() const;
    // Cells referenced under "presetModules" are resolved against `known`;
    // a value of the wrong type throws JsonFormatError.
    static Path fromJson(const Json &map, const PresetCells &known = {});
    QString toString() const;

    // The host number shown to the user (its index + 1), none without a host.
    static std::optional<int> getHostRepositoryIndex(std::optional<int> hostIndex, const Path &path);

    // pathIndex and presetModules take no part.
    friend bool operator==(const Path &a, const Path &b);
};
