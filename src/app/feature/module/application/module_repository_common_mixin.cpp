/*
 * Sorts boards by the channel an instance stands for and builds preset records. Comparing the
 * original slot with the current one gives that channel, which decides the board to select and how
 * stored boards map onto the module's own. The record combines the module's getters with boards
 * handed in by the caller.
 */
#include "feature/module/application/module_repository_common_mixin.h"

#include "feature/gang/domain/gang_type.h"

#include <QRandomGenerator>

bool ModuleRepositoryCommonMixin::isSingleWidthDualChannel() const
{
    const auto names = portNames();
    if (names.size() != 4)
        return false;
    int left = 0;
    int right = 0;
    for (const auto &n : names) {
        const auto lower = n.toLower();
        // "In Left", "In Right", "Out Left", "Out Right" give 2 and 2. A name holding both words
        // counts on both sides.
        left += lower.contains(QLatin1String("left")) ? 1 : 0;
        right += lower.contains(QLatin1String("right")) ? 1 : 0;
    }
    return left == 2 && right == 2;
}

int ModuleRepositoryCommonMixin::getSelectedRiveDatumIndexForStereo(bool stereo) const
{
    const auto boards = riveData();
    // In stereo the slot does not matter: a second-slot instance looks for a left board too.
    const MonoPart wanted = stereo ? MonoPart::left : MonoParts::baseOnSlotNumber(originalOrOwnSlotNumber(), slotNumber());
    if (boards) {
        for (int i = 0; i < boards->size(); ++i)
            if ((*boards)[i].monoPart == wanted)
                return i;
    }
    return selectedRiveDatumIndex();
}

namespace ModuleRepositoryExtension {
void externalRiveDataApplied(ModuleRepository &module, const QList<RiveDatum> &boards)
{
    const MonoPart part = MonoParts::baseOnSlotNumber(module.originalOrOwnSlotNumber(), module.slotNumber());
    if (part != MonoPart::left) {
        // A second-slot instance: stored boards are in the order of the module's
        // board list (from a file all marked left), so each of its own boards
        // takes the stored board at its position, control by name.
        const RiveDataList own = module.riveData();
        // If its own boards 1 and 3 are of this part, they take stored boards 1 and 3. The shorter
        // list ends the loop, and a null list applies nothing.
        for (int i = 0; own && i < own->size() && i < boards.size(); ++i) {
            if ((*own)[i].monoPart != part)
                continue;
            for (const auto &control : boards[i].riveControls)
                module.riveControlValueChanged(control.name, true, i, GangType::none, control.value);
        }
        return;
    }
    // k counts matching boards, not stored positions: if stored boards 0 and 2 match, they go to
    // indexes 0 and 1.
    int k = 0;
    for (const auto &board : boards) {
        if (board.monoPart != part)
            continue;
        for (const auto &control : board.riveControls)
            module.riveControlValueChanged(control.name, true, k, GangType::none, control.value);
        ++k;
    }
}
}  // namespace ModuleRepositoryExtension

PresetModule ModuleRepositoryExtension::presetModuleWith(const ModuleRepository &module, const QList<RiveDatum> &boards)
{
    const ModuleRepositoryStateData state = module.stateData();
    PresetModule m;
    m.id = module.id();
    m.guid = module.modelGuid();
    m.name = module.modelDescription().name;
    // A module that was stereo before its last switch is still recorded as stereo.
    m.isStereo = module.isStereo() || module.previousIsStereo();
    m.slotNumber = module.slotNumber();
    m.serialNumber = module.serialNumber();
    // Not read from module.riveData(), which is empty for an absent module.
    m.presetRives = RiveDataEx::presetRives(boards);
    // Original slot 3 with current slot 4 gives "right"; 3 with 3 gives "left".
    if (ModuleRepositoryExtension::isUnlinked(module))
        m.stereoPart = module.originalOrOwnSlotNumber() == module.slotNumber() ? QStringLiteral("left") : QStringLiteral("right");
    if (state.splitParts.size() >= 2)
        m.splitParts = state.splitParts;
    m.secondChainedBusNumber = state.secondChainedBusNumber;
    m.secondChainedBusColorValue = state.secondChainedBusColorValue;
    return m;
}

int ModuleRepositoryExtension::newModuleId()
{
    // The bound is exclusive: ids run from 0 to 999999.
    return static_cast<int>(QRandomGenerator::global()->bounded(1000000));
}
