/*
 * Builds a crosspoint matrix, rows as sources and columns as destinations, by walking each path
 * from its input or bus through its modules to its output or bus. The first 2 * slotCount rows and
 * columns belong to module slots, two per slot, and the ports follow in list order. Paths share a
 * Context: one that feeds a bus records its row there, and a later path fed by that bus reads it,
 * so the order of paths matters. Side chains are collected on the way and connected last.
 */
#include "feature/host/application/helper/host_matrix/get_matrix_from_current_state.h"

#include "core/log/log.h"

using namespace ModuleRepositoriesSplitPartExtension;

GetMatrixFromCurrentState::GetMatrixFromCurrentState(HostCreatorData data, const ObjectNumberMatrix &members, int slotCount,
                                                     DeviceUrl hostUrl)
    : m_data(std::move(data)), m_rows(members.size()), m_columns(members.empty() ? 0 : members.front().size()), m_slots(slotCount),
      m_hostUrl(std::move(hostUrl))
{
}

// Indexes may be -1 or beyond the host's size, so such a crosspoint is logged and skipped rather
// than written out of bounds.
void GetMatrixFromCurrentState::set(BoolMatrix &m, int row, int column)
{
    if (row < 0 || column < 0 || row >= static_cast<int>(m.size()) || column >= static_cast<int>(m[row].size())) {
        Log::w(QStringLiteral("GetMatrixFromCurrentState.acquire: crosspoint [%1][%2] outside the matrix").arg(row).arg(column));
        return;
    }
    m[row][column] = true;
}

// Works on a copy and empties the cells of other hosts instead of removing them, so row and path
// indexes still match m_data.
QList<Path> GetMatrixFromCurrentState::filterPathsByHost() const
{
    QList<Path> out = m_data.paths;
    for (auto &p : out)
        for (auto &m : p.moduleRepositories)
            if (m && !(m->hostUrl() == m_hostUrl))
                m = nullptr;
    return out;
}

BoolMatrix GetMatrixFromCurrentState::acquire() const
{
    Context context;
    context.paths = filterPathsByHost();
    context.busSourceRows.assign(m_data.busses.size(), -1);
    context.matrix.assign(m_rows, std::vector<bool>(m_columns, false));
    for (int i = 0; i < context.paths.size(); ++i)
        buildPathConnections(context, i);
    // Side chains wait until here because the path feeding their bus may come after the one
    // holding the module; a bus still at -1 has no source and is skipped.
    for (const auto &s : context.sideChains)
        if (context.busSourceRows[s.busPosition] != -1)
            set(context.matrix, context.busSourceRows[s.busPosition], s.column);
    return context.matrix;
}

void GetMatrixFromCurrentState::buildPathConnections(Context &context, int i) const
{
    const Path &path = context.paths[i];
    const int base = 2 * m_slots;
    int inputRow = -1;
    for (int k = 0; k < m_data.inputPorts.size(); ++k)
        if (m_data.inputPorts[k].number == path.input) {
            // With 10 slots the base is 20, so the third input port gets row 22; output columns
            // are counted the same way.
            inputRow = base + k;
            break;
        }
    int outputColumn = -1;
    for (int k = 0; k < m_data.outputPorts.size(); ++k)
        if (m_data.outputPorts[k].number == path.output) {
            outputColumn = base + k;
            break;
        }
    int outputBus = -1;
    if (path.bus)
        for (int k = 0; k < m_data.busses.size(); ++k)
            if (m_data.busses[k].number == path.bus->number) {
                outputBus = k;
                break;
            }
    int inputBus = -1;
    for (int k = 0; k < m_data.busses.size(); ++k)
        if (m_data.busses[k].inputPathIndexes.contains(i)) {
            inputBus = k;
            break;
        }
    int channel = -1;
    bool any = false;
    for (int j = 0; j < path.moduleCount(); ++j) {
        if (!path.moduleRepositories[j])
            continue;
        channel = processModule(context, i, j, channel, !any, inputRow, inputBus);
        any = true;
    }
    // Without a module on this host there is no channel to connect, so neither the output nor the
    // bus is touched.
    if (!any)
        return;
    if (outputColumn != -1)
        set(context.matrix, channel, outputColumn);
    if (outputBus != -1)
        context.busSourceRows[outputBus] = channel;
}

// Connects one module to whatever precedes it in the path and returns its channel, which the
// caller passes back in as previousChannel for the next module.
int GetMatrixFromCurrentState::processModule(Context &context, int i, int j, int previousChannel, bool first, int inputRow,
                                             int inputBus) const
{
    const ModuleCells &cells = context.paths[i].moduleRepositories;
    const auto &x = cells[j];
    const int base = 2 * x->slotNumber() - 2;
    auto order = [](const Path &p) { return p.creatorPathIndex != -1 ? p.creatorPathIndex : p.pathIndex; };
    // A stereo module sits in two paths at the same row j, and the path with the lower order takes
    // the first half. Slot 3 has base 4, so its second half uses channel 6, or 5 when the module
    // is single width.
    bool secondHalf = false;
    if (i >= 1 && x->isStereo()) {
        const int mine = order(context.paths[i]);
        for (int k = 0; k < context.paths.size() && !secondHalf; ++k) {
            if (k == i || order(context.paths[k]) >= mine || j >= context.paths[k].moduleCount())
                continue;
            const auto &m = context.paths[k].moduleRepositories[j];
            secondHalf = m && m->isStereo() && m->id() == x->id();
        }
    }
    const int channel = secondHalf ? base + (x->isSingleWidthDualChannel() ? 1 : 2) : base;
    const bool insert = x->portNamesContain(QStringLiteral("insert"));
    const bool hasParts = !x->stateData().splitParts.isEmpty();
    if (insert && !hasParts)
        set(context.matrix, channel + 1, channel + 1);
    const auto data = x->stateData();
    if (x->portNamesContain(QStringLiteral("auxiliary")) && (data.chainedBusNumber != 0 || data.secondChainedBusNumber != 0)) {
        const int number = secondHalf ? data.secondChainedBusNumber : data.chainedBusNumber;
        for (int k = 0; k < m_data.busses.size(); ++k)
            if (m_data.busses[k].number == number) {
                context.sideChains.push_back({channel + 1, k});
                break;
            }
    }
    // A right split part is entered one column further on, and below, a left split part directly
    // above is left one row further on.
    const int e = insert && hasParts && isRightSplitPart(cells, j, i) ? 1 : 0;
    if (first) {
        // A bus takes precedence over the path's own input, even while that bus has no source row.
        if (inputBus != -1) {
            if (context.busSourceRows[inputBus] != -1)
                set(context.matrix, context.busSourceRows[inputBus], channel);
        } else if (inputRow != -1) {
            set(context.matrix, inputRow, channel + e);
        }
    } else {
        const auto above = j >= 1 ? cells[j - 1] : nullptr;
        const int f = above && !above->stateData().splitParts.isEmpty() && isLeftSplitPart(cells, j - 1, i) ? 1 : 0;
        set(context.matrix, previousChannel + f, channel + e);
    }
    return channel;
}
