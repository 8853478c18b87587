/*
 * Turns a device routing matrix into editor paths, one path per input row. Rows and columns below
 * m_channels are module channels, two per slot; rows from there on are inputs, columns from there
 * on are outputs. Each input is walked from crosspoint to crosspoint into a list of modules, while
 * the walk records where it met each module and which slots are side-chained. Later passes read
 * those records to assign busses, settle stereo modules and line up rows, so the walks must come
 * first. The records are kept in members and not reset between passes.
 */
#include "feature/host/application/helper/host_creator/get_data_from_current_host_matrix.h"

#include "core/log/log.h"
#include "feature/host/domain/path_list_extension.h"

#include <QSet>

#include <algorithm>

namespace {
// Compares pointers, so a second instance made for the same device counts as a different module.
bool cellsHold(const ModuleCells &cells, const ModuleRepositoryPtr &m)
{
    return cells.contains(m);
}

// What the device routes into a channel the module names unused passes
// through no module: taking the module for it would double it into that path.
bool usesChannel(const ModuleRepository &m, int column)
{
    return !ModuleRepositoryExtension::unusedChannels(m).contains(column);
}
}  // namespace

// The sizes come from matrixMembers but the crosspoints from deviceMatrix, so the two may
// disagree; cell() therefore checks against the crosspoint rows themselves.
GetDataFromCurrentHostMatrix::GetDataFromCurrentHostMatrix(BoolMatrix deviceMatrix, ObjectNumberMatrix matrixMembers,
                                                           HostModulesSource modules, StereoDualMonoSwitch stereoSwitch,
                                                           QList<DevicePort> ports, QList<int> restrictedPorts,
                                                           std::shared_ptr<HostRoutingAccess> access, bool shouldProcessStateData,
                                                           std::shared_ptr<TranslationGate> gate)
    : HostCreatorHelper(std::move(access)), m_matrix(std::move(deviceMatrix)), m_rows(static_cast<int>(matrixMembers.size())),
      m_columns(matrixMembers.empty() ? 0 : static_cast<int>(matrixMembers.front().size())), m_modules(std::move(modules)),
      m_stereoSwitch(std::move(stereoSwitch)), m_ports(std::move(ports)), m_restricted(std::move(restrictedPorts)),
      m_processState(shouldProcessStateData), m_gate(std::move(gate))
{
}

QCoro::Task<HostCreatorData> GetDataFromCurrentHostMatrix::acquire()
{
    // Only translations that change module state need to wait for each other.
    if (m_gate && m_processState) {
        // Stays in scope until translate() has ended, so the gate covers the whole translation and
        // not just its start.
        auto pass = co_await m_gate->enter();
        co_return co_await translate();
    }
    co_return co_await translate();
}

// The row is the source and the column the sink. A position outside the matrix reads as
// unconnected, which lets callers probe neighbours such as g + 1 or h - 2 without checks of their
// own.
bool GetDataFromCurrentHostMatrix::cell(int row, int column) const
{
    if (row < 0 || column < 0 || row >= static_cast<int>(m_matrix.size()) || column >= static_cast<int>(m_matrix[row].size()))
        return false;
    return m_matrix[row][column];
}

ModuleRepositoryPtr GetDataFromCurrentHostMatrix::findModuleAtSink(int column) const
{
    // Two channels make a slot: columns 0 and 1 give slot 1, columns 2 and 3 give slot 2.
    const int slot = (column + 2) / 2;
    const auto modules = m_modules();
    // The module sitting in the slot settles the answer. If it names the channel unused the result
    // is null, and the module one slot lower is not tried.
    for (const auto &m : modules)
        if (m && m->slotNumber() == slot)
            return usesChannel(*m, column) ? m : nullptr;
    // Only a dual-width module owns the next slot: a mono module taking it
    // would be doubled into the path of whatever the device routes there.
    for (const auto &m : modules)
        if (m && m->slotNumber() + 1 == slot && m->isStereo() && !m->isSingleWidthDualChannel())
            return usesChannel(*m, column) ? m : nullptr;
    return nullptr;
}

// The order of the passes matters. Side chains and dual widths need the finished walks, and
// processDualWidths finds modules by the rows the walks recorded, so it runs before
// alignDualChannels shifts rows by inserting empty cells. Equalizing follows the alignment because
// those insertions leave the paths at different lengths.
QCoro::Task<HostCreatorData> GetDataFromCurrentHostMatrix::translate()
{
    auto data = co_await initHostCreatorData(true, m_ports, m_restricted);
    m_paths = data.paths;
    m_outputPorts = data.outputPorts;
    m_busses = data.busses;
    const int inputs = static_cast<int>(data.inputPorts.size());
    // Rows that are not inputs are module channels: 24 rows with 8 inputs leave 16 channels, which
    // are slots 1 to 8.
    m_channels = m_rows - inputs;
    if (m_channels < 0) {
        Log::w(QStringLiteral("GetDataFromCurrentHostMatrix.acquire: %1 matrix rows for %2 inputs").arg(m_rows).arg(inputs));
        m_channels = 0;
    }
    processSignalPaths();
    if (m_processState) {
        processSideChainedModules();
        co_await processDualWidths();
    }
    if (PathListExtension::needToAddEmptyModule(m_paths))
        addNewEmptySlotsRow(m_paths);
    alignDualChannels();
    CreatorHelper().alignStereoModules(m_paths);
    equalizeModuleRepositoriesLength(m_paths);
    co_await update48VPhantomState();
    co_return data.copyWith({.paths = m_paths, .outputPorts = m_outputPorts, .busses = m_busses});
}

void GetDataFromCurrentHostMatrix::processSignalPaths()
{
    // Input rows follow the channel rows, so row m_channels belongs to path 0.
    for (int r = m_channels; r < m_rows; ++r) {
        const int c = r - m_channels;
        if (c >= m_paths.size())
            break;
        ModuleCells working;
        std::optional<int> p;
        for (int d = 0; d < m_channels; ++d) {
            if (!cell(r, d))
                continue;
            const auto x = findModuleAtSink(d);
            if (!x)
                continue;
            processSideChainInclusionCheck(x, d);  // records the pair only
            // Taken before the append, so it is the index the module gets in working and the row
            // stored in its track.
            const int row = static_cast<int>(working.size());
            const int channel = handleSplit(x, d, c, row);
            working << x;
            m_track << TrackDatum{x->deviceUrl(), c, row, channel & ~1};
            // No value means the walk could not take a single step from this module. The list is
            // then emptied and the input's next crosspoint starts afresh.
            p = followSignalPath(channel, c, working);
            if (!p)
                working.clear();
        }
        // The path keeps the single empty cell it was created with.
        if (working.isEmpty())
            continue;
        // A walk that ends inside a module gives a negative position (channel 5 of 16 gives -11),
        // so only a real output passes the test below. A port the path already has is skipped,
        // because choosing it again can mean giving it up in processPort.
        m_paths[c].moduleRepositories = working;
        // The walk's port is the output port at that list position.
        if (p && *p >= 0 && *p < m_outputPorts.size() && m_outputPorts[*p].pathIndex != c)
            processOutputPort(m_outputPorts, c, m_paths, m_outputPorts[*p]);
    }
}

void GetDataFromCurrentHostMatrix::alignDualChannels()
{
    // The editor reads a dual channel module's second channel from the same
    // row of a later path: the upper of its two cells moves down to the other.
    for (int i = 0; i < m_paths.size(); ++i)
        for (int j = 0; j < m_paths[i].moduleCount(); ++j) {
            const auto x = m_paths[i].moduleRepositories[j];
            if (!x || !x->isSingleWidthDualChannel())
                continue;
            for (int k = i + 1; k < m_paths.size(); ++k) {
                auto &other = m_paths[k].moduleRepositories;
                const auto at = static_cast<int>(other.indexOf(x));
                if (at < 0)
                    continue;
                // Here the later path has the upper cell. With at = 1 and j = 3, two empty cells
                // go in at row 1 and the module lands on row 3.
                for (int n = at; n < j; ++n)
                    other.insert(at, nullptr);
                // Here this path has the upper cell and is padded instead. The j loop meets the
                // module again further down, finds both rows equal and inserts nothing more.
                for (int n = j; n < at; ++n)
                    m_paths[i].moduleRepositories.insert(j, nullptr);
                break;
            }
        }
}

// Follows the crosspoints from a source channel, appending modules to working, until an output, a
// dead end or a repeat. Returns the output position when an output is reached, the last channel
// minus m_channels (negative) when the chain ends in a module, and no value when there was no
// first step.
std::optional<int> GetDataFromCurrentHostMatrix::followSignalPath(int fromRow, int c, ModuleCells &working)
{
    std::optional<int> p;
    int d = fromRow;
    QSet<int> visited{d};
    const long long limit = static_cast<long long>(m_rows) * m_columns;
    for (long long step = 0; step < limit; ++step) {
        bool moved = false;
        // Columns are tried in rising order and the first usable one is taken. Module sinks lie
        // below the outputs, so a channel that feeds both continues into the module.
        for (int g = 0; g < m_columns; ++g) {
            if (!cell(d, g))
                continue;
            if (g >= m_channels)
                return g - m_channels;
            const auto x = findModuleAtSink(g);
            if (!x)
                continue;
            // A module that is not included is still walked through: the walk goes on from its
            // channel, but neither working nor m_track gets an entry.
            bool include = processSideChainInclusionCheck(x, g);
            int channel = g;
            if (d % 2 == 1 && g == d)
                include = false;  // the joined crosspoint of an insert module
            else
                channel = handleSplit(x, g, c, static_cast<int>(working.size()));
            if (visited.contains(channel)) {
                // A feedback loop: the chain ends where it would repeat, keeping
                // what it found (a position below the ports: no output from the walk).
                Log::w(QStringLiteral("GetDataFromCurrentHostMatrix._followSignalPath: loop at channel %1 in path %2").arg(channel).arg(c));
                return channel - m_channels;
            }
            visited.insert(channel);
            if (include) {
                m_track << TrackDatum{x->deviceUrl(), c, static_cast<int>(working.size()), channel & ~1};
                working << x;
            }
            d = channel;
            p = channel - m_channels;
            moved = true;
            break;
        }
        if (!moved)
            return p;
    }
    return p;
}

// Returns the channel on which the walk leaves the module. An insert module whose halves are not
// joined is entered on one channel of its pair and left on the other, so channel 4 continues at 5
// and 5 at 4; otherwise the channel is unchanged.
int GetDataFromCurrentHostMatrix::handleSplit(const ModuleRepositoryPtr &x, int d, int c, int row)
{
    // The odd channel of the pair. Its crosspoint with itself joins the two halves: for d = 4 or 5
    // that is cell (5, 5).
    const int o = d % 2 == 1 ? d : d + 1;
    const auto parts = x->stateData().splitParts;
    const bool split = x->portNamesContain(QStringLiteral("insert")) && (!parts.isEmpty() || !cell(o, o));
    if (!split)
        return d;
    // Without state processing the module's split parts are read but not written, and existing
    // parts are enough to cross over. With it, the joining crosspoint alone decides.
    if (!m_processState)
        return d % 2 == 0 ? d + 1 : d - 1;
    if (cell(o, o))
        return d;
    const auto side = d % 2 == 0 ? ModuleSplitPart::left : ModuleSplitPart::right;
    SplitPart part(side, -1, c, row);
    // A part already known for this side is moved to the new path and row, keeping its other
    // values; a new one is added only when the side has none.
    for (const auto &existing : parts)
        if (existing.moduleSplitPart == side) {
            part = existing.copyWith({.pathIndex = c, .moduleRepoIndex = row});
            break;
        }
    x->updateOrAddSplit(part);
    return side == ModuleSplitPart::left ? d + 1 : d - 1;
}

// Decides whether the walk may list the module, and records a side chain on the way. Modules
// without an auxiliary port, or with no module channel feeding the pair, are always listed.
bool GetDataFromCurrentHostMatrix::processSideChainInclusionCheck(const ModuleRepositoryPtr &x, int g)
{
    if (!x->portNamesContain(QStringLiteral("auxiliary")))
        return true;
    int q = -1;
    // The lowest module channel feeding this column wins; the column after it is searched only if
    // this one has no source.
    for (int r = 0; r <= m_channels - 2 && q < 0; ++r)
        if (cell(r, g))
            q = r;
    for (int r = 0; r <= m_channels - 2 && q < 0; ++r)
        if (cell(r, g + 1))
            q = r;
    if (q < 0)
        return true;
    // With g = 4 and q = 1 the receiving slot is 3 and the source slot is 1. A receiving slot is
    // recorded once, so its first source stays.
    const int receiving = (g + 2) / 2;
    const bool known = std::any_of(m_sideChains.begin(), m_sideChains.end(),
                                   [&](const SideChainPair &s) { return s.moduleRepoSlotNumber == receiving; });
    if (!known)
        m_sideChains << SideChainPair{receiving, (q + 2) / 2};
    // m_paths gets a path's modules only after its walk, so this looks at the paths of earlier
    // inputs and not at the walk in progress.
    return std::any_of(m_paths.begin(), m_paths.end(), [&](const Path &p) { return cellsHold(p.moduleRepositories, x); });
}

// Gives each side-chained module the number and colour of the bus its source's path feeds. Pairs
// whose modules are gone, or whose source is on no path, are passed over.
void GetDataFromCurrentHostMatrix::processSideChainedModules()
{
    const auto modules = m_modules();
    auto bySlot = [&](int slot) -> ModuleRepositoryPtr {
        for (const auto &m : modules)
            if (m && m->slotNumber() == slot)
                return m;
        return nullptr;
    };
    for (const auto &pair : m_sideChains) {
        const auto receiving = bySlot(pair.moduleRepoSlotNumber);
        const auto source = bySlot(pair.sideChainSlotNumber);
        if (!receiving || !source)
            continue;
        int sourcePath = -1;
        for (int i = 0; i < m_paths.size(); ++i)
            if (cellsHold(m_paths[i].moduleRepositories, source)) {
                sourcePath = i;
                break;
            }
        if (sourcePath < 0)
            continue;
        Bus bus;
        // A path feeds one bus, so a second receiver of the same source path shares the bus
        // assigned for the first. When no bus is free the receiver's state stays as it was.
        if (!m_paths[sourcePath].bus) {
            int free = -1;
            for (int i = 0; i < m_busses.size(); ++i)
                if (!m_busses[i].pathIndex) {
                    free = i;
                    break;
                }
            if (free < 0)
                continue;
            bus = m_busses[free];
            m_busses[free] = m_busses[free].copyWith({.pathIndex = m_paths[sourcePath].pathIndex});
            m_paths[sourcePath].bus = bus;  // as it was before the replacement
        } else {
            bus = *m_paths[sourcePath].bus;
        }
        receiving->updateStateData(
            receiving->stateData().copyWith({.chainedBusNumber = bus.number, .chainedBusColorValue = bus.colorValue}));
    }
}

// Visits each stereo module once, at the first cell that holds it, although both halves may be on
// paths. Plain indexes and a fresh moduleCount() are used because the call below can insert cells
// while the loops run.
QCoro::Task<void> GetDataFromCurrentHostMatrix::processDualWidths()
{
    QList<DeviceUrl> handled;
    for (int i = 0; i < m_paths.size(); ++i) {
        for (int j = 0; j < m_paths[i].moduleCount(); ++j) {
            const auto x = m_paths[i].moduleRepositories[j];
            if (!x || !x->isStereo() || x->isSingleWidthDualChannel() || handled.contains(x->deviceUrl()))
                continue;
            handled << x->deviceUrl();
            co_await processSingleStereoModule(x, i, j);
        }
    }
}

// Keeps a stereo module whose halves lie side by side in one row, adds a missing first half where
// the routing allows it, and otherwise switches the module to dual mono.
QCoro::Task<void> GetDataFromCurrentHostMatrix::processSingleStereoModule(const ModuleRepositoryPtr &x, int i, int j)
{
    const auto url = x->deviceUrl();
    const TrackDatum *mine = nullptr;
    for (const auto &t : m_track)
        if (t.url == url && t.path == i && t.row == j) {
            mine = &t;
            break;
        }
    if (!mine) {
        Log::w(QStringLiteral("GetDataFromCurrentHostMatrix._processSingleStereoModule: no track of path %1, row %2").arg(i).arg(j));
        co_return;
    }
    const int h = mine->channel;
    // Slot 3 owns channels 4 to 7 when stereo. A track at channel 6 gives (6 + 2) / 2 = 4, above
    // 3, so this cell is the second half and its partner belongs one path to the left.
    const bool second = x->slotNumber() < (h + 2) / 2;
    const int neighbour = second ? i - 1 : i + 1;
    for (const auto &t : m_track)
        if (t.url == url && t.path == neighbour && t.row == j)
            co_return;  // aligned
    const TrackDatum *other = nullptr;
    for (const auto &t : m_track)
        if (t.url == url && !(t.path == i && t.row == j)) {
            other = &t;
            break;
        }
    // Both halves were met, but not next to each other, so they cannot be shown as one stereo
    // module. The new instance goes into whichever cell held the second half; the first half keeps
    // x.
    if (other) {
        const int otherPath = other->path;
        const int otherRow = other->row;
        const auto created = co_await setModuleIsStereoToFalse(x);
        if (second)
            setCell(i, j, created);
        else
            setCell(otherPath, otherRow, created);
        co_return;
    }
    // Only one half is on a path. This is the first channel of the other half's pair, and any
    // crosspoint into or out of it counts as connected.
    const int e = second ? h - 2 : h + 2;
    bool connected = false;
    for (int r = 0; r < m_rows && !connected; ++r)
        connected = cell(r, e);
    for (int g = 0; g < m_columns && !connected; ++g)
        connected = cell(e, g);
    if (second && connected) {
        addFirstSlotOfStereoToPaths(x, i);
    } else if (!second) {
        // The first half already holds the right instance, so the new one has no cell to go to.
        co_await setModuleIsStereoToFalse(x);
    } else {
        const auto created = co_await setModuleIsStereoToFalse(x);
        setCell(i, j, created);
    }
}

// A null module leaves the cell as it was, which covers a stereo switch that returned no instance.
void GetDataFromCurrentHostMatrix::setCell(int i, int j, const ModuleRepositoryPtr &module)
{
    if (!module || i < 0 || i >= m_paths.size() || j < 0 || j >= m_paths[i].moduleCount())
        return;
    m_paths[i].moduleRepositories[j] = module;
}

QCoro::Task<ModuleRepositoryPtr> GetDataFromCurrentHostMatrix::setModuleIsStereoToFalse(const ModuleRepositoryPtr &x)
{
    // A stand-in keeps the shape its module had until the module is back.
    if (!x->isStereo() || !x->isLive())
        co_return ModuleRepositoryPtr{};
    // The module itself is changed first, then the host's switch supplies the instance for the
    // second slot.
    co_await x->setIsStereo(false, false, false);
    if (!m_stereoSwitch)
        co_return ModuleRepositoryPtr{};
    co_return co_await m_stereoSwitch(x, false);
}

void GetDataFromCurrentHostMatrix::addFirstSlotOfStereoToPaths(const ModuleRepositoryPtr &x, int i)
{
    if (i < 1 || i >= m_paths.size()) {
        // No path to the left can take the first half.
        Log::w(QStringLiteral("GetDataFromCurrentHostMatrix._addFirstSlotOfStereoToPaths: second half in path %1 has no path to its left")
                   .arg(i));
        return;
    }
    ModuleCells left = m_paths[i - 1].moduleRepositories;
    const int n = m_paths[i].moduleCount();
    const bool holdsModule = std::any_of(left.begin(), left.end(), [](const ModuleRepositoryPtr &m) { return m != nullptr; });
    // If the left path holds no module, the path numbered after the module's own slot is used:
    // slot 3 gives path 2.
    const int target = holdsModule ? i - 1 : x->slotNumber() - 1;
    if (target < 0 || target >= m_paths.size()) {
        Log::w(QStringLiteral("GetDataFromCurrentHostMatrix._addFirstSlotOfStereoToPaths: no path %1 for slot %2")
                   .arg(target)
                   .arg(x->slotNumber()));
        return;
    }
    // The module goes to row n - 1, the last row of path i. With n = 3, a left path of one cell is
    // padded to two and then extended, while one of four cells has its rows from 2 on pushed down.
    if (left.size() < n - 1) {
        while (left.size() < n - 1)
            left << nullptr;
        left << x;
    } else {
        left.insert(std::clamp<qsizetype>(n - 1, 0, left.size()), x);
    }
    m_paths[target].moduleRepositories = left;
}

QCoro::Task<void> GetDataFromCurrentHostMatrix::update48VPhantomState()
{
    // One read for all switches: a request each made every translation wait
    // eight round trips.
    std::vector<int> objects;
    std::vector<qsizetype> pathOf;
    for (int i = 0; i < m_paths.size(); ++i) {
        const int n = i + 1;
        // Only the first eight inputs have a switch, and restricted ones are left out. pathOf
        // remembers which path each request was for, as the skipped ones make the positions
        // differ.
        if (n > 8 || m_restricted.contains(n))
            continue;
        objects.push_back(30000 + n);
        pathOf.push_back(i);
    }
    if (objects.empty())
        co_return;
    const std::vector<bool> on = co_await m_access->get48vPhantoms(objects);
    for (std::size_t k = 0; k < pathOf.size(); ++k) {
        if (pathOf[k] >= m_paths.size())
            break;
        // An answer shorter than the request reads as off for the paths it does not cover.
        m_paths[pathOf[k]].is48VOn = k < on.size() && on[k];
        m_paths[pathOf[k]].is48VLoading = false;
    }
}
