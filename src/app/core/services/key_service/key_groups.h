/*
 * Turns an element's position or label, such as slot, path, bus or port, into its UiKey. Text keys
 * keep only the finished string, while object keys keep the arguments as a record that can be read
 * back with recordAs().
 */
#pragma once

#include "core/services/key_service/ui_key.h"

#include <optional>

// Stateless key factories, one per screen area; every method makes a new key.

class CreatorGridContentKeyGroup {
public:
    // "creator_meter_value_slot_<slot>_<name in lower case>"
    static UiKey riveMeter(const QString &name, int slot);
    // Without the last argument the key is for the primary indicator, and its text ends in
    // "_primary".
    static UiKey sideChainIndicator(int creatorIndex, int pathIndex, int slot, bool secondary = false);
    // All six arguments take part in equality, but the text shows only some: output bus 1 on paths
    // 0 and 1 gives two unequal keys that both read "output_bus_1".
    static UiKey ioButton(std::optional<int> hostIndex, std::optional<int> inputBus, std::optional<QString> input,
                          std::optional<int> outputBus, std::optional<QString> output, int pathIndex);
    static UiKey pathLabel(const QString &label, int creatorPathIndex);
    // "creator_phantom_48v_button_path_<index>"
    static UiKey phantom48vButton(int pathIndex);
};

class CreatorPathDialogKeyGroup {
public:
    static UiKey outputBus(int n);
    static UiKey inputBus(int n);
    static UiKey output(const QString &port);
    static UiKey input(const QString &port);
    static UiKey hostDropdownItem(const QString &item);
};

class ModuleSideChainSelectionKeyGroup {
public:
    static UiKey busLabel(int n);
};

class ModuleLibraryKeyGroup {
public:
    // "module_library_metering_indicator_h<host>_s<slot>_<a|b>"; no key
    // without a host number.
    static std::optional<UiKey> meteringIndicator(std::optional<int> host, bool secondary, int slot);
};

class ModuleDialogKeyGroup {
public:
    static UiKey monoTabButton(const QString &text);
};
