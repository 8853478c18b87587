#pragma once

#include <QString>

#include <optional>

// Key records: compared field by field; the text form is what tools see
// (the object name of the element).

struct SideChainIndicatorKey {
    int creatorIndex = 0;
    int pathIndex = 0;
    int slot = 0;
    bool secondary = false;

    friend bool operator==(const SideChainIndicatorKey &, const SideChainIndicatorKey &) = default;
    // "sidechain_indicator_creator_0_path_1_slot_2_primary"
    QString toString() const;
};

struct IoButtonKey {
    std::optional<QString> input;
    std::optional<QString> output;
    std::optional<int> inputBus;
    std::optional<int> outputBus;
    int pathIndex = 0;
    std::optional<int> hostIndex;

    friend bool operator==(const IoButtonKey &, const IoButtonKey &) = default;
    // The first that applies: "output_bus_N", "input_bus_N", "input_X",
    // "output_X", "path_P" without a host, else "host_(H+1)_path_(P+1)".
    QString toString() const;
};

struct PathLabelKey {
    int creatorPathIndex = 0;
    QString label;

    friend bool operator==(const PathLabelKey &, const PathLabelKey &) = default;
    // "path_(index+1)_label_<label>"
    QString toString() const;
};
