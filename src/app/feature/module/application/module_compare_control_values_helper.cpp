/*
 * Turns own-part boards into keyed values and writes such values back to the module. Preset boards
 * are filtered first and then numbered from 0; the module's boards go through ownBoards, which
 * numbers them the same way but also remembers their place in the whole list, as a write needs it.
 */
#include "feature/module/application/module_compare_control_values_helper.h"

#include "feature/gang/domain/gang_type.h"

MonoPart ModuleCompareControlValuesHelper::ownPart() const
{
    // An instance in slot 4 whose original slot is 3 gives right; with no original slot, or with
    // 4, it gives left.
    const auto original = m_repository->originalSlotNumber();
    return !original || *original == m_repository->slotNumber() ? MonoPart::left : MonoPart::right;
}

QList<RiveDatum> ModuleCompareControlValuesHelper::filterPresetControlData(const QList<RiveDatum> &boards) const
{
    QList<RiveDatum> out;
    const MonoPart part = ownPart();
    for (const auto &b : boards)
        if (b.monoPart == part)
            out << b;
    if (!out.isEmpty() || part == MonoPart::left)
        return out;
    // A preset read back from the store marks every board left: as when its
    // values are loaded, each own board takes the stored board at its position.
    const RiveDataList own = m_repository->riveData();
    // If the own list runs left, right, left, right and the part is right, stored boards 1 and 3
    // are taken and become boards 0 and 1 of the result. Positions beyond the shorter list are
    // dropped.
    for (int i = 0; own && i < own->size() && i < boards.size(); ++i)
        if ((*own)[i].monoPart == part) {
            RiveDatum b = boards[i];
            b.monoPart = part;
            out << b;
        }
    return out;
}

ControlValuesMap ModuleCompareControlValuesHelper::createControlValuesMapFromPresetData(const QList<RiveDatum> &boards)
{
    ControlValuesMap map;
    // A control name repeated on one board keeps its last value.
    for (int i = 0; i < boards.size(); ++i)
        for (const auto &c : boards[i].riveControls)
            map.insert(key(i, c.name), c.value);
    return map;
}

// The returned pointers refer into the given list, which must therefore outlive the result.
QList<std::pair<int, const RiveDatum *>> ModuleCompareControlValuesHelper::ownBoards(const QList<RiveDatum> &all) const
{
    QList<std::pair<int, const RiveDatum *>> out;
    const MonoPart part = ownPart();
    for (int i = 0; i < all.size(); ++i)
        if (all[i].monoPart == part)
            out.append({i, &all[i]});
    return out;
}

void ModuleCompareControlValuesHelper::captureControlValues(ControlValuesMap &map) const
{
    map.clear();
    const RiveDataList boards = m_repository->riveData();
    if (!boards)
        return;
    const auto own = ownBoards(*boards);
    for (int p = 0; p < own.size(); ++p)
        for (const auto &c : own[p].second->riveControls)
            map.insert(key(p, c.name), c.value);
}

void ModuleCompareControlValuesHelper::applyControlValues(const ControlValuesMap &map) const
{
    // A copy: every write replaces the module's list.
    const RiveDataList boards = m_repository->riveData();
    if (!boards)
        return;
    const auto own = ownBoards(*boards);
    for (int p = 0; p < own.size(); ++p)
        for (const auto &c : own[p].second->riveControls) {
            const auto it = map.constFind(key(p, c.name));
            // The key uses the own-part position, the write the position in the whole list: with
            // parts left, right, the right board has key 0 but index 1. Controls missing from the
            // map are left as they are.
            if (it != map.constEnd())
                m_repository->riveControlValueChanged(c.name, true, own[p].first, GangType::none, it.value());
        }
}

bool ModuleCompareControlValuesHelper::matchesControlValues(const ControlValuesMap &map) const
{
    const RiveDataList boards = m_repository->riveData();
    // Filtering gives the current boards the same numbers as the map's keys; a module without data
    // counts as matching.
    return matchesCurrentControlValues(boards ? filterPresetControlData(*boards) : QList<RiveDatum>{}, map);
}

bool ModuleCompareControlValuesHelper::matchesCurrentControlValues(const QList<RiveDatum> &boards, const ControlValuesMap &map)
{
    for (int i = 0; i < boards.size(); ++i)
        for (const auto &c : boards[i].riveControls) {
            const auto it = map.constFind(key(i, c.name));
            if (it == map.constEnd() || !(it.value() == c.value))
                return false;
        }
    return true;
}
