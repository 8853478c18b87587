/*
 * Holds the parts of a module repository that rest on its virtual-like accessors alone, and
 * helpers that work on lists of modules. Changes to the state follow one path: copy stateData,
 * alter the copy and hand it to updateStateData. The list helpers filter, look up and match
 * modules by host, slot and model; their results keep the order of the input, and where several
 * modules fit, the first one wins.
 */
#include "feature/module/domain/module_repository.h"

void ModuleRepository::updateOrAddSplit(const SplitPart &part)
{
    auto parts = stateData().splitParts;
    bool replaced = false;
    for (auto &p : parts) {
        // A part replaces the one held for the same side, so adding through here keeps one part
        // per side.
        if (p.moduleSplitPart == part.moduleSplitPart) {
            p = part;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        parts << part;
    updateStateData(stateData().copyWith({.splitParts = parts}));
}

void ModuleRepository::removeSplit(ModuleSplitPart side)
{
    QList<SplitPart> parts;
    for (const auto &p : stateData().splitParts)
        if (p.moduleSplitPart != side)
            parts << p;
    updateStateData(stateData().copyWith({.splitParts = parts}));
}

void ModuleRepository::updatePathLabel(const QString &label)
{
    updateStateData(stateData().copyWith({.pathLabel = label}));
}

bool ModuleRepository::portNamesContain(const QString &text) const
{
    for (const auto &n : portNames())
        if (n.contains(text, Qt::CaseSensitive))
            return true;
    return false;
}

namespace ModuleRepositoryExtension {
bool isSecondSlot(const ModuleRepository &m)
{
    // A module whose original slot is 3 and whose own slot is 4 is the second-slot instance.
    return m.originalOrOwnSlotNumber() < m.slotNumber();
}
bool isUnlinked(const ModuleRepository &m)
{
    return !m.isStereo() && m.previousIsStereo();
}
bool spansTwoColumns(const ModuleRepository &m)
{
    return m.isStereo() && !m.isSingleWidthDualChannel();
}
namespace {
// Names come in pairs, one pair per channel, and each slot has two channels. With original slot 3,
// first is 4, so k from 0 to 3 stands for channels 4 to 7; the second-slot instance covers only 6
// and 7.
QList<int> channelsNamed(const ModuleRepository &m, bool unused)
{
    const QStringList names = m.portNames();
    const auto isUnused = [](const QString &n) { return n.compare(QLatin1String("unused"), Qt::CaseInsensitive) == 0; };
    // The names run on past the module's own slots: only those of its slots
    // count (a second-slot instance's are the third and fourth pair).
    const int from = isSecondSlot(m) ? 2 : 0;
    const int to = isSecondSlot(m) || spansTwoColumns(m) ? 4 : 2;
    QList<int> out;
    const int first = 2 * (m.originalOrOwnSlotNumber() - 1);
    // Names that reach into the second slot and stop short of its second
    // channel (a dual-width module's) leave that channel to no module either;
    // names not known yet (a stand-in never seen) or of one slot name none.
    const bool listsSecondSlot = names.size() > 4;
    for (int k = from; k < to; ++k) {
        // Both names of the pair must be there. Six names reach k = 2 but not k = 3, which then
        // counts as unused; with only four names the loop ends at k = 2, and those channels appear
        // in neither list.
        const bool reached = 2 * k + 1 < names.size();
        if (!reached && !listsSecondSlot)
            break;
        // One name other than "unused" is enough to make the whole channel used.
        const bool none = !reached || (isUnused(names[2 * k]) && isUnused(names[2 * k + 1]));
        if (none == unused)
            out << first + k;
    }
    return out;
}
}  // namespace
QList<int> usedChannels(const ModuleRepository &m)
{
    return channelsNamed(m, false);
}
QList<int> unusedChannels(const ModuleRepository &m)
{
    return channelsNamed(m, true);
}
}  // namespace ModuleRepositoryExtension

namespace ModuleRepositoryListExtension {
bool arePathLabelsCleared(const QList<ModuleRepositoryPtr> &modules)
{
    // An empty list counts as cleared.
    for (const auto &m : modules) {
        const auto d = m->stateData();
        if (!d.pathLabel.isEmpty() || !d.secondSlotPathLabel.isEmpty())
            return false;
    }
    return true;
}

QList<DeviceUrl> deviceUrls(const QList<ModuleRepositoryPtr> &modules)
{
    QList<DeviceUrl> out;
    for (const auto &m : modules)
        out << m->deviceUrl();
    return out;
}

QList<PresetModule> presetModules(const QList<ModuleRepositoryPtr> &modules)
{
    QList<PresetModule> out;
    for (const auto &m : modules)
        out << m->presetModule();
    return out;
}

QList<ModuleRepositoryPtr> getModuleRepositoriesOfSameHost(const QList<ModuleRepositoryPtr> &modules, const DeviceUrl &hostUrl)
{
    QList<ModuleRepositoryPtr> out;
    for (const auto &m : modules)
        if (m->hostUrl() == hostUrl)
            out << m;
    return out;
}

ModuleRepositoryPtr getModuleInPrecedingSlot(const QList<ModuleRepositoryPtr> &modules, int slotNumber)
{
    if (slotNumber <= 0)
        return nullptr;
    // Only slot numbers are compared, so in a list with several hosts the first match wins
    // whatever its host.
    for (const auto &m : modules)
        if (m->slotNumber() + 1 == slotNumber)
            return m;
    return nullptr;
}

QList<ModuleRepositoryPtr> removeDualModuleSecondSlot(const QList<ModuleRepositoryPtr> &modules)
{
    QList<ModuleRepositoryPtr> out;
    for (const auto &m : modules) {
        ModuleRepositoryPtr preceding;
        // The neighbour is looked for in the whole input, so the modules need not be sorted. A
        // module in slot 3 that spans two columns removes the one in slot 4 of the same host.
        for (const auto &o : modules) {
            if (o->hostUrl() == m->hostUrl() && o->slotNumber() == m->slotNumber() - 1) {
                preceding = o;
                break;
            }
        }
        // A single-width dual-channel module leaves the next slot to its own module.
        if (!(preceding && ModuleRepositoryExtension::spansTwoColumns(*preceding)))
            out << m;
    }
    return out;
}

ModuleRepositoryPtr removeModuleBasedOnPresetModule(QList<ModuleRepositoryPtr> &modules, const PresetModule &presetModule)
{
    // The match is taken out of the caller's list, so repeated calls hand out each entry once.
    auto take = [&](auto pred) -> ModuleRepositoryPtr {
        for (qsizetype i = 0; i < modules.size(); ++i) {
            if (pred(modules[i])) {
                auto m = modules[i];
                modules.removeAt(i);
                return m;
            }
        }
        return nullptr;
    };
    // The module in the preset's own slot comes first; only if none is there does the same model
    // in another slot do.
    if (auto m = take([&](const ModuleRepositoryPtr &m) {
            return m->modelGuid() == presetModule.guid && m->slotNumber() == presetModule.slotNumber;
        }))
        return m;
    return take([&](const ModuleRepositoryPtr &m) { return m->modelGuid() == presetModule.guid; });
}

ModuleRepositoryPtr moduleRepositoryFromPresetModule(const QList<ModuleRepositoryPtr> &modules, const PresetModule &presetModule,
                                                     const QList<int> &usedIds)
{
    auto usable = [&](const ModuleRepositoryPtr &m) {
        // A module that is or was stereo may serve two preset modules, so its id can stand twice
        // in usedIds before it is used up. The caller has to add the ids, as nothing is recorded
        // here.
        const int capacity = (m->isStereo() || m->previousIsStereo()) ? 2 : 1;
        return usedIds.count(m->id()) < capacity;
    };
    // The exact slot is tried over the whole list first, so that an earlier module of the same
    // model does not take its place.
    for (const auto &m : modules)
        if (m->modelGuid() == presetModule.guid && m->slotNumber() == presetModule.slotNumber && usable(m))
            return m;
    for (const auto &m : modules)
        if (m->modelGuid() == presetModule.guid && usable(m))
            return m;
    return nullptr;
}

QStringList originalSlotSerialNumbers(const QList<ModuleRepositoryPtr> &modules)
{
    QStringList out;
    for (const auto &m : modules) {
        // Second-slot instances are passed over, so a serial number comes from the module in its
        // original slot.
        if (m->slotNumber() != m->originalOrOwnSlotNumber())
            continue;
        const auto serial = m->serialNumber();
        if (!out.contains(serial))
            out << serial;
    }
    return out;
}
}  // namespace ModuleRepositoryListExtension

namespace ModuleRepositoriesSplitPartExtension {
bool isLeftSplitPart(const ModuleCells &cells, int index, int pathIndex)
{
    if (index < 0 || index >= cells.size() || !cells[index])
        return false;
    // A module can hold a part for each side, so path and cell index must both fit before the side
    // is read.
    for (const auto &p : cells[index]->stateData().splitParts)
        if (p.pathIndex == pathIndex && p.moduleRepoIndex == index)
            return p.moduleSplitPart == ModuleSplitPart::left;
    return false;
}

bool isRightSplitPart(const ModuleCells &cells, int index, int pathIndex)
{
    // Whatever is not found to be a left part counts as right, including an empty cell or an index
    // out of range; callers must check for a split first.
    return !isLeftSplitPart(cells, index, pathIndex);
}
}  // namespace ModuleRepositoriesSplitPartExtension

namespace ModuleRepositoryWithNullListExtension {
QList<ModuleRepositoryPtr> noNullsToList(const ModuleCells &cells)
{
    QList<ModuleRepositoryPtr> out;
    // Closing the gaps shifts the positions, so indexes into the result are not cell indexes.
    for (const auto &m : cells)
        if (m)
            out << m;
    return out;
}
}  // namespace ModuleRepositoryWithNullListExtension
