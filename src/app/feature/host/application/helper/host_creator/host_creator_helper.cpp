/*
 * Builds the editor's starting data from a device's ports and applies the user's edits to it.
 * Ports and busses name the path that uses them while paths name their port and bus, so every
 * change has to update both sides together. Choosing something another path holds swaps the two,
 * and choosing what the path already holds gives it up. Module placement and removal change the
 * grid of cells and the modules' own state along with it.
 */
#include "feature/host/application/helper/host_creator/host_creator_helper.h"

#include "core/log/log.h"
#include "feature/host/domain/path_list_extension.h"

#include <QHash>
#include <QMap>

#include <algorithm>

namespace {
// The first port of the mode by index, looked up once per path: a search
// per path made a host's paths quadratic in its port count.
QHash<int, const DevicePort *> portsByIndex(const QList<DevicePort> &ports, PortMode mode)
{
    QHash<int, const DevicePort *> byIndex;
    for (const auto &p : ports)
        if (p.id.mode == mode && !byIndex.contains(p.id.index))
            byIndex.insert(p.id.index, &p);
    return byIndex;
}

int countMode(const QList<DevicePort> &ports, PortMode mode)
{
    return static_cast<int>(std::count_if(ports.begin(), ports.end(), [&](const DevicePort &p) { return p.id.mode == mode; }));
}

int positionOfNumber(const QList<Port> &ports, const QString &number)
{
    for (int i = 0; i < ports.size(); ++i)
        if (ports[i].number == number)
            return i;
    return -1;
}

// Returns the first match, or -1 when the path uses no port; a path is meant to use one at most.
int positionOfUser(const QList<Port> &ports, int pathIndex)
{
    for (int i = 0; i < ports.size(); ++i)
        if (ports[i].pathIndex == pathIndex)
            return i;
    return -1;
}

// Also turns away -1, which marks a port or bus without a path.
bool inRange(const QList<Path> &paths, int p)
{
    return p >= 0 && p < paths.size();
}
}  // namespace

const QList<qint64> &HostCreatorHelper::busPalette()
{
    // red 600, orange 600, yellow 800, pink 600, blue 600, green 600, teal 600, deep purple A200
    static const QList<qint64> palette{0xFFE53935, 0xFFFB8C00, 0xFFF9A825, 0xFFD81B60, 0xFF1E88E5, 0xFF43A047, 0xFF00897B, 0xFF7C4DFF};
    return palette;
}

// Makes as many busses as the owner with the most outputs has: owners with 8 and 4 outputs give 8
// busses, numbered from 1. No outputs give no busses.
QList<Bus> HostCreatorHelper::getBusses(const QList<DevicePort> &ports)
{
    QMap<quint32, int> groups;
    for (const auto &p : ports)
        if (p.id.mode == PortMode::output)
            ++groups[p.owner];
    int count = 0;
    for (int n : groups)
        count = std::max(count, n);
    const auto &palette = busPalette();
    if (count > palette.size())
        Log::w(QStringLiteral("HostCreatorHelper.getBusses: %1 busses, palette has %2 colours; colours repeat")
                   .arg(count)
                   .arg(palette.size()));
    QList<Bus> busses;
    // Colours wrap around: with eight colours, bus 9 takes the first one again.
    for (int n = 1; n <= count; ++n)
        busses << Bus(n, palette[(n - 1) % palette.size()]);
    return busses;
}

// Creates one path, with one empty cell, per input port. Only counts and indexes of the ports are
// used, so a gap in the indexes is logged but still gets a path, and path i stays the path of
// input i + 1.
QCoro::Task<HostCreatorData> HostCreatorHelper::initHostCreatorData(bool readLabels, QList<DevicePort> ports, QList<int> restrictedPorts,
                                                                    bool withEmptyLabel)
{
    const int inputs = countMode(ports, PortMode::input);
    const int outputs = countMode(ports, PortMode::output);
    if (outputs == 0)
        Log::w(QStringLiteral("HostCreatorHelper.initHostCreatorData: host has no output ports; paths get no output"));
    HostCreatorData data;
    data.busses = getBusses(ports);
    const QHash<int, const DevicePort *> inputByIndex = portsByIndex(ports, PortMode::input);
    const QHash<int, const DevicePort *> outputByIndex = portsByIndex(ports, PortMode::output);
    // Maps an input number to its place in the restricted list; for a repeated number the first
    // place counts.
    QHash<int, int> restrictedPositions;
    for (int k = 0; k < restrictedPorts.size(); ++k)
        if (!restrictedPositions.contains(restrictedPorts[k]))
            restrictedPositions.insert(restrictedPorts[k], k);
    QList<QString> names;
    std::vector<PortId> labelPorts;
    std::vector<int> labelPaths;
    for (int i = 0; i < inputs; ++i) {
        const int restrictedPosition = restrictedPositions.value(i + 1, -1);
        const bool restricted = restrictedPosition >= 0;
        // Restricted inputs are lettered by their place in that list and others keep their number:
        // with 9 and 10 restricted, input 9 is "A", 10 is "B" and 11 stays "11".
        const QString name = restricted ? QString(QChar(65 + restrictedPosition)) : QString::number(i + 1);
        names << name;
        // The switch object for inputs 1 to 8 (30001 for the first), or 0 where there is none.
        const int phantom = restricted || i + 1 > 8 ? 0 : 30001 + i;
        const DevicePort *inPort = inputByIndex.value(i + 1);
        if (!inPort)
            Log::w(QStringLiteral("HostCreatorHelper.initHostCreatorData: no input port with index %1").arg(i + 1));
        data.inputPorts << Port(name, i, phantom, inPort ? inPort->compatibleSlots : Port::allSlots());
        // Output ports are made only where an input exists at the same position, and they carry
        // that input's name.
        if (i < outputs) {
            const DevicePort *outPort = outputByIndex.value(i + 1);
            data.outputPorts << Port(name, i, phantom, outPort ? outPort->compatibleSlots : Port::allSlots());
        }
        // Two lists filled in step: inputs without a port are not asked for, so an answer's
        // position is not always its path.
        if (readLabels && !withEmptyLabel && inPort) {
            labelPorts.push_back(inPort->id);
            labelPaths.push_back(i);
        }
        Path path;
        path.pathIndex = i;
        path.moduleRepositories = ModuleCells{nullptr};
        path.input = name;
        path.is48VEnabled = !restricted;
        data.paths << path;
    }
    // The input names in one read: a request each made a host's translation
    // wait a round trip per input.
    if (!labelPorts.empty()) {
        const std::vector<QString> labels = co_await m_access->getPortNames(labelPorts);
        // If fewer names come back than were asked for, the remaining paths keep their default
        // label.
        for (std::size_t k = 0; k < labelPaths.size() && k < labels.size(); ++k)
            data.paths[labelPaths[k]].label = labels[k];
    }
    // Outputs take the names of the inputs at their positions.
    for (int i = 0; i < data.paths.size(); ++i)
        data.paths[i].output = outputs > 0 && i % outputs < names.size() ? names[i % outputs] : QString();
    data.invoker = HostCreatorDataInvoker::others;
    co_return data;
}

// Shared by inputs and outputs; field picks the path text to change. If path 0 is on port "1" and
// chooses port "3" of path 2, path 2 gets "1" and path 0 gets "3". An unknown port or path changes
// nothing.
template<typename Field>
void HostCreatorHelper::processPort(QList<Port> &ports, int a, QList<Path> &paths, const Port &chosen, bool fromEmpty, Field field,
                                    const char *what) const
{
    const int b = positionOfNumber(ports, chosen.number);
    if (b < 0 || !inRange(paths, a)) {
        Log::w(QStringLiteral("HostCreatorHelper.%1: no port %2 or no path %3").arg(QLatin1String(what), chosen.number).arg(a));
        return;
    }
    // Copied before any write, because the caller may pass an element of ports itself, as the
    // matrix translation does.
    const auto q = chosen.pathIndex;
    // Choosing the port the path already has gives it up. fromEmpty turns this off, so the port is
    // assigned again instead.
    if (q == a && !fromEmpty) {
        field(paths[a]) = QString();
        ports[b] = chosen.copyWith({.pathIndex = -1});
        return;
    }
    if (q && inRange(paths, *q)) {
        // The port path a has used so far goes to the other path in exchange. If a had none, the
        // other path is left without a port.
        const int d = positionOfUser(ports, a);
        if (d < 0) {
            field(paths[*q]) = QString();
        } else {
            ports[d] = ports[d].copyWith({.pathIndex = *q});
            field(paths[*q]) = ports[d].number;
        }
    }
    field(paths[a]) = chosen.number;
    // When no exchange took place, a's old port is still marked as its own and is released here.
    // This must come before the new port is marked, or the search could find that one.
    const int stillOurs = positionOfUser(ports, a);
    if (stillOurs >= 0)
        ports[stillOurs] = ports[stillOurs].copyWith({.pathIndex = -1});
    ports[b] = chosen.copyWith({.pathIndex = a});
}

void HostCreatorHelper::processInputPort(QList<Port> &inputPorts, bool isFromEmptyState, int a, QList<Path> &paths,
                                         const Port &chosen) const
{
    processPort(
        inputPorts, a, paths, chosen, isFromEmptyState, [](Path &p) -> QString & { return p.input; }, "processInputPort");
}

void HostCreatorHelper::processOutputPort(QList<Port> &outputPorts, int a, QList<Path> &paths, const Port &chosen, bool isFromEmptyState,
                                          bool) const
{
    processPort(
        outputPorts, a, paths, chosen, isFromEmptyState, [](Path &p) -> QString & { return p.output; }, "processOutputPort");
}

// Connects path a to a bus, as a reader when isInputBus is set and as its feeder otherwise. A bus
// has one feeder and can have several readers.
void HostCreatorHelper::processBus(const Bus &chosen, QList<Bus> &busses, bool isInputBus, int a, QList<Path> &paths) const
{
    int k = -1;
    for (int i = 0; i < busses.size(); ++i)
        if (busses[i].number == chosen.number) {
            k = i;
            break;
        }
    if (k < 0 || !inRange(paths, a)) {
        Log::w(QStringLiteral("HostCreatorHelper.processBus: no bus %1 or no path %2").arg(chosen.number).arg(a));
        return;
    }
    // The chosen copy's feeder is used if it has one, otherwise the one in the list.
    const std::optional<int> feeder = chosen.pathIndex ? chosen.pathIndex : busses[k].pathIndex;
    const bool reads = busses[k].inputPathIndexes.contains(a);
    // The path is already on this bus, so the choice disconnects it. This also keeps a path from
    // feeding and reading the same bus.
    if (feeder == a || reads) {
        if (!isInputBus) {
            paths[a] = paths[a].copyWith({.bus = Bus::clearing()});
            // Built anew from number and colour, so the bus starts again without its former feeder
            // and readers.
            busses[k] = Bus(chosen.number, chosen.colorValue);
        } else {
            auto readers = busses[k].inputPathIndexes;
            readers.removeAll(a);
            busses[k] = busses[k].copyWith({.inputPathIndexes = readers});
            paths[a] = paths[a].copyWith({.inputBus = Bus::clearing()});
        }
        return;
    }
    if (isInputBus) {
        // A path reads one bus at a time, so it leaves its old one before joining the new; the
        // search stops at the first hit for that reason.
        for (auto &bus : busses) {
            if (bus.inputPathIndexes.contains(a)) {
                auto readers = bus.inputPathIndexes;
                readers.removeAll(a);
                bus = bus.copyWith({.inputPathIndexes = readers});
                break;
            }
        }
        auto readers = busses[k].inputPathIndexes;
        readers << a;
        busses[k] = busses[k].copyWith({.inputPathIndexes = readers});
        paths[a] = paths[a].copyWith({.inputBus = chosen});
        return;
    }
    // Another path feeds the bus, so the two exchange. If path 0 feeds bus 1 and chooses bus 2 of
    // path 3, bus 1 goes to path 3 and bus 2 to path 0. Had path 0 fed none, path 3 would lose its
    // bus.
    if (feeder) {
        int c = -1;
        for (int i = 0; i < busses.size(); ++i)
            if (busses[i].pathIndex == a) {
                c = i;
                break;
            }
        if (inRange(paths, *feeder)) {
            if (c < 0) {
                paths[*feeder] = paths[*feeder].copyWith({.bus = Bus::clearing()});
            } else {
                busses[c] = busses[c].copyWith({.pathIndex = *feeder});
                paths[*feeder] = paths[*feeder].copyWith({.bus = busses[c]});
            }
        }
        busses[k] = chosen.copyWith({.pathIndex = a});
        paths[a] = paths[a].copyWith({.bus = chosen});
        return;
    }
    // The bus had no feeder, so nothing is exchanged; the bus path a fed until now is released
    // before the new one is taken.
    for (auto &bus : busses)
        if (bus.pathIndex == a) {
            bus = bus.copyWith({.pathIndex = -1});
            break;
        }
    busses[k] = chosen.copyWith({.pathIndex = a});
    paths[a] = paths[a].copyWith({.bus = chosen.copyWith({.pathIndex = a})});
}

// The leading :: picks the free function. Without it the call would find this member again and
// never end.
void HostCreatorHelper::equalizeModuleRepositoriesLength(QList<Path> &paths)
{
    ::equalizeModuleRepositoriesLength(paths);
}

// Also renumbers every path to its position in the list.
void HostCreatorHelper::addNewEmptySlotsRow(QList<Path> &paths)
{
    for (int i = 0; i < paths.size(); ++i) {
        paths[i].moduleRepositories.append(nullptr);
        paths[i].pathIndex = i;
    }
}

// Works on its own copy of the paths. A refused placement returns that copy unchanged, so callers
// need no separate failure case.
QList<Path> HostCreatorHelper::placeModule(const PlacementRequest &request, QList<Path> paths) const
{
    const CreatorHelper creator;
    const int t = request.pathIndex;
    const int r = request.row;
    const auto &x = request.module;
    if (!x || !inRange(paths, t) || r < 0) {
        Log::w(QStringLiteral("HostCreatorHelper.processModulePlacementChanged: no cell at path %1, row %2").arg(t).arg(r));
        return paths;
    }
    // Dropping a module on its own cell does nothing, except on the right half, where the drop
    // still has to be handled.
    if (r < paths[t].moduleCount() && paths[t].moduleRepositories[r] && paths[t].moduleRepositories[r]->id() == x->id() &&
        !request.isDropOnRightHalf)
        return paths;
    if (t == paths.size() - 1 && ModuleRepositoryExtension::spansTwoColumns(*x))
        return paths;  // a stereo module needs the path to its right
    // The old cell is emptied before the module is put in its new one, and the lengths are evened
    // out after each step so that both work on complete rows.
    creator.updateOriginalSlotToEmpty(request, paths);
    ::equalizeModuleRepositoriesLength(paths);
    creator.handleModuleDrag(request, paths);
    ::equalizeModuleRepositoriesLength(paths);
    // Keeps an empty row below the modules: a drop on row 3 of a path with 4 cells adds a fifth.
    if (paths[t].moduleCount() == r + 1)
        creator.addNewEmptySlotsRow(paths);
    // Marks every module on the grid, not just the placed one, as loaded.
    for (const auto &m : PathListExtension::moduleRepositories(paths)) {
        m->updateStateData(m->stateData().copyWith({.isLoadedInCreator = true}));
    }
    return paths;
}

// Fills a placement request and runs placeModule on a copy of the data's paths. Nothing is
// awaited; the other fields of data pass through.
QCoro::Task<HostCreatorData>
HostCreatorHelper::processModulePlacementChanged(HostCreatorData data, bool, ModuleRepositoryPtr module, int row, int pathPosition,
                                                 std::optional<int> fromModuleRepoIndex, std::optional<int> fromPathIndex,
                                                 bool isTriggeredFromPathUpdate, bool shouldProcessStereoOtherHalf)
{
    PlacementRequest request;
    request.fromModuleRepoIndex = fromModuleRepoIndex;
    request.fromPathIndex = fromPathIndex;
    request.module = std::move(module);
    request.row = row;
    request.pathIndex = pathPosition;
    request.flags.isTriggeredFromPathUpdate = isTriggeredFromPathUpdate;
    request.flags.shouldProcessStereoOtherHalf = shouldProcessStereoOtherHalf;
    co_return data.copyWith({.paths = placeModule(request, data.paths)});
}

// The variant for drags inside the creator: it knows about right-half and placeholder drops and
// sets isFromCreatorModuleMovement, which processModulePlacementChanged leaves alone.
QCoro::Task<QList<Path>> HostCreatorHelper::creatorModulePlacementChanged(bool isDropOnRightHalf, std::optional<int> fromModuleRepoIndex,
                                                                          std::optional<int> fromPathIndex, bool isDraggedFromPlaceHolder,
                                                                          ModuleRepositoryPtr module, QList<Path> paths, int row,
                                                                          int pathPosition)
{
    PlacementRequest request;
    request.isDropOnRightHalf = isDropOnRightHalf;
    request.fromModuleRepoIndex = fromModuleRepoIndex;
    request.fromPathIndex = fromPathIndex;
    request.module = std::move(module);
    request.row = row;
    request.pathIndex = pathPosition;
    request.flags.isDraggedFromPlaceHolder = isDraggedFromPlaceHolder;
    request.flags.isFromCreatorModuleMovement = true;
    co_return placeModule(request, std::move(paths));
}

// Empties the module's cell and, for a stereo module, the cell of its other half in the same row.
// A position outside the grid or an already empty cell is ignored.
QCoro::Task<void> HostCreatorHelper::processModuleRemoval(int row, int p, QList<Path> &paths, bool isGridClearing,
                                                          bool shouldUpdateToUnloadedState)
{
    if (!inRange(paths, p) || row < 0 || row >= paths[p].moduleCount() || !paths[p].moduleRepositories[row])
        co_return;
    const auto x = paths[p].moduleRepositories[row];
    if (x->isStereo()) {
        // Looked up while the cell still holds the module; a negative result means the other half
        // is on no path and only this cell is emptied.
        const int other = PathListExtension::getOtherStereoPartPathIndex(paths, row, p);
        if (other >= 0)
            paths[other].moduleRepositories[row] = nullptr;
    }
    paths[p].moduleRepositories[row] = nullptr;
    auto newState = x->stateData().creatorUnloadedState();
    // Removing one half of a split module leaves the other on the grid, so the module stays loaded
    // with the remaining part. When the whole grid is cleared both halves go, and the plain
    // unloaded state is right.
    if (!isGridClearing) {
        const auto parts = x->stateData().splitParts;
        if (parts.size() == 2) {
            // Split parts are matched by the path's creator index, and by its list position only
            // where that index is -1.
            const int creator = paths[p].creatorPathIndex != -1 ? paths[p].creatorPathIndex : p;
            const int idx = SplitPartListExtension::findSplitPartIndex(parts, creator, row);
            QList<SplitPart> remaining = parts;
            if (idx >= 0) {
                const auto side = parts[idx].moduleSplitPart;
                remaining.erase(
                    std::remove_if(remaining.begin(), remaining.end(), [&](const SplitPart &s) { return s.moduleSplitPart == side; }),
                    remaining.end());
            }
            if (!remaining.isEmpty())
                newState = newState.copyWith({.isLoadedInCreator = true, .splitParts = remaining});
        }
    }
    // When this is off, only the cells change and the module keeps its old state.
    if (shouldUpdateToUnloadedState)
        x->updateStateData(newState);
    co_return;
}
