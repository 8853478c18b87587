/*
 * Builds the identities of screen elements in two forms: text keys, joined from a fixed prefix and
 * the arguments, and object keys, which wrap the arguments in a record. Nothing is cached, and
 * calls with equal arguments give keys that compare equal. Since text keys compare by their final
 * string alone, a new prefix must not be able to produce a string that another method already
 * gives.
 */
#include "core/services/key_service/key_groups.h"

UiKey CreatorGridContentKeyGroup::riveMeter(const QString &name, int slot)
{
    // Lower-casing makes the key independent of the name's case: "Gain" and "GAIN" in slot 2 both
    // give "creator_meter_value_slot_2_gain".
    return UiKey::text(QStringLiteral("creator_meter_value_slot_") + QString::number(slot) + QLatin1Char('_') + name.toLower());
}

UiKey CreatorGridContentKeyGroup::sideChainIndicator(int creatorIndex, int pathIndex, int slot, bool secondary)
{
    return UiKey::object(SideChainIndicatorKey{creatorIndex, pathIndex, slot, secondary});
}

UiKey CreatorGridContentKeyGroup::ioButton(std::optional<int> hostIndex, std::optional<int> inputBus, std::optional<QString> input,
                                           std::optional<int> outputBus, std::optional<QString> output, int pathIndex)
{
    // Filled by position in the record's field order, which differs from the parameter order. The
    // two strings share a type, as do the two buses, so swapping either pair would still compile.
    return UiKey::object(IoButtonKey{std::move(input), std::move(output), inputBus, outputBus, pathIndex, hostIndex});
}

UiKey CreatorGridContentKeyGroup::pathLabel(const QString &label, int creatorPathIndex)
{
    return UiKey::object(PathLabelKey{creatorPathIndex, label});
}

UiKey CreatorGridContentKeyGroup::phantom48vButton(int pathIndex)
{
    return UiKey::text(QStringLiteral("creator_phantom_48v_button_path_") + QString::number(pathIndex));
}

UiKey CreatorPathDialogKeyGroup::outputBus(int n)
{
    // Bus 3 gives "creator_path_dialog_outputBus_3", which stays apart from output("3") with
    // "creator_path_dialog_output_3".
    return UiKey::text(QStringLiteral("creator_path_dialog_outputBus_") + QString::number(n));
}
UiKey CreatorPathDialogKeyGroup::inputBus(int n)
{
    return UiKey::text(QStringLiteral("creator_path_dialog_inputBus_") + QString::number(n));
}
UiKey CreatorPathDialogKeyGroup::output(const QString &port)
{
    return UiKey::text(QStringLiteral("creator_path_dialog_output_") + port);
}
UiKey CreatorPathDialogKeyGroup::input(const QString &port)
{
    return UiKey::text(QStringLiteral("creator_path_dialog_input_") + port);
}
UiKey CreatorPathDialogKeyGroup::hostDropdownItem(const QString &item)
{
    return UiKey::text(QStringLiteral("creator_path_dialog_hostDropdownItem_") + item);
}

UiKey ModuleSideChainSelectionKeyGroup::busLabel(int n)
{
    return UiKey::text(QStringLiteral("side_chain_selection_bus_label_") + QString::number(n));
}

std::optional<UiKey> ModuleLibraryKeyGroup::meteringIndicator(std::optional<int> host, bool secondary, int slot)
{
    if (!host)
        return std::nullopt;
    // Host 1, slot 2 and secondary give "module_library_metering_indicator_h1_s2_b".
    return UiKey::text(QStringLiteral("module_library_metering_indicator_h%1_s%2_%3")
                           .arg(*host)
                           .arg(slot)
                           .arg(secondary ? QStringLiteral("b") : QStringLiteral("a")));
}

UiKey ModuleDialogKeyGroup::monoTabButton(const QString &text)
{
    return UiKey::text(QStringLiteral("module_dialog_mono_tab_") + text);
}
