/*
 * Holds the editor's picture of a host's routing (paths, ports, busses, placed modules, labels)
 * and applies edits to it. An edit works on m_hostCreatorData, mostly through m_hostCreatorHelper,
 * and normally ends in updateCreatorData, which updates module states, decides whether a push is
 * on offer and publishes the data. That decision compares the last matrix given to
 * setCurrentHostMatrix with currentStateHostMatrix, so the device matrix must be set before an
 * edit is finished that way. Labels go to the device at once through writePortName, while routing
 * edits stay in the editor until a push. Data is reread after an await, because other work may
 * have changed it meanwhile.
 */
#include "feature/host/application/repository/host_repository_common_mixin.h"

#include "core/aes70/custom/aes70_set.h"
#include "core/aes70/helper/oca_error.h"
#include "core/log/log.h"
#include "feature/host/application/helper/host_matrix/get_matrix_from_current_state.h"
#include "feature/host/application/helper/host_matrix/host_matrix_helper.h"
#include "feature/host/domain/path_list_extension.h"
#include "feature/module/application/module_repository_absent.h"
#include "feature/prompt/prompt_repository.h"

#include <QSet>

#include <algorithm>
#include <stdexcept>

namespace {
// The path at `position` holds the right half of the stereo module in `row`:
// a path of lower order (its column, or its host path while not shown) holds
// the same module in that row, as the routing translation reads it.
bool holdsStereoRightHalf(const QList<Path> &paths, int position, int row)
{
    // `row` is not checked against this path, so the caller must pass a row it has; the other
    // paths are checked below, as their cell counts may differ.
    const ModuleRepositoryPtr &module = paths[position].moduleRepositories[row];
    if (!module || !module->isStereo())
        return false;
    // Example: columns 2 and 3 hold the same stereo module in one row. For column 3 the search
    // meets column 2, which is lower, and answers true; for column 2 it finds nothing lower and
    // answers false, so column 2 is the left half.
    auto order = [](const Path &p) { return p.creatorPathIndex != -1 ? p.creatorPathIndex : p.pathIndex; };
    const int mine = order(paths[position]);
    for (int k = 0; k < paths.size(); ++k) {
        if (k == position || order(paths[k]) >= mine || row >= paths[k].moduleRepositories.size())
            continue;
        // The halves are matched by module id, not by pointer, so two instances of one module
        // count as the same.
        const ModuleRepositoryPtr &other = paths[k].moduleRepositories[row];
        if (other && other->isStereo() && other->id() == module->id())
            return true;
    }
    return false;
}

// The editor takes the device's crosspoints into and out of `channel`.
void takeDeviceChannel(const BoolMatrix &device, BoolMatrix &editor, int channel)
{
    // Must come before the cast below: a negative channel, as slot number 0 would give, would wrap
    // to a huge index.
    if (channel < 0)
        return;
    const auto c = static_cast<std::size_t>(channel);
    // Column `channel` is what feeds the channel and row `channel` is where it leads, so both have
    // to be copied. Both loops stop at the smaller matrix, which lets the two differ in size.
    for (std::size_t k = 0; k < editor.size() && k < device.size(); ++k)
        if (c < std::min(editor[k].size(), device[k].size()))
            editor[k][c] = device[k][c];
    if (c < editor.size() && c < device.size())
        for (std::size_t k = 0; k < editor[c].size() && k < device[c].size(); ++k)
            editor[c][k] = device[c][k];
}
}  // namespace

// Collects the channels that some module reports as unused and none reports as used. A channel
// that no module reports at all is not in the result.
QSet<int> HostRepositoryCommonMixin::channelsOfNoModule() const
{
    QSet<int> unused;
    QSet<int> used;
    for (const auto &m : m_moduleRepositories) {
        for (int c : ModuleRepositoryExtension::unusedChannels(*m))
            unused.insert(c);
        for (int c : ModuleRepositoryExtension::usedChannels(*m))
            used.insert(c);
    }
    // Subtracted after all modules are read, because a channel one module leaves unused may be in
    // use by another; use wins whatever the order of the list.
    unused -= used;
    // Past the slots' channels lie the host's ports.
    const int channels = 2 * static_cast<int>(m_members.size());
    // erase returns the next iterator, so the loop advances by hand only when the entry stays.
    // With 8 members the channels are 0 to 15, and 16 and above are dropped.
    for (auto it = unused.begin(); it != unused.end();)
        it = *it >= channels || *it < 0 ? unused.erase(it) : std::next(it);
    return unused;
}

// Builds the matrix the editor's data stands for, then lays the device's own routing over the
// places the editor cannot speak for. The result is what comparisons should use, since the bare
// editor matrix would show differences nobody made.
BoolMatrix HostRepositoryCommonMixin::currentStateHostMatrix() const
{
    BoolMatrix out = GetMatrixFromCurrentState(m_hostCreatorData, m_matrixMembers, static_cast<int>(m_members.size()), hostUrl()).acquire();
    if (!m_currentHostMatrix)
        return out;
    // Slots count from 1 and own two channels each: slot 3 covers channels 4 and 5.
    const BoolMatrix &device = *m_currentHostMatrix;
    // No push or compare sees a change in an empty slot the editor cannot
    // show: the user could not make it.
    for (int slot : m_unshownSlots)
        for (int channel = 2 * slot - 2; channel <= 2 * slot - 1 && channel < static_cast<int>(out.size()); ++channel)
            takeDeviceChannel(device, out, channel);
    // What the device routes that no path can show counts as held: it is no
    // edit, and a push leaves it as the device has it.
    HostMatrixHelper::keepRoutingNoPathHolds(device, out, 2 * static_cast<int>(m_members.size()));
    // What the device routes through a channel no module has (left from the
    // module the slot had before) stays as it is too.
    if (device.size() != out.size() || out.empty() || device.front().size() != out.front().size())
        return out;
    // Reached only when both matrices have the same number of rows and equally wide first rows, so
    // a mismatch leaves these channels as the editor has them.
    for (int c : channelsOfNoModule())
        takeDeviceChannel(device, out, c);
    return out;
}

// Tells whether the device sends input `input`, counted from 1, into a slot listed in
// m_unshownSlots. Without a device matrix the answer is false.
bool HostRepositoryCommonMixin::routesThroughUnshownSlot(int input) const
{
    if (!m_currentHostMatrix)
        return false;
    const BoolMatrix &device = *m_currentHostMatrix;
    // Input rows follow the module channels: with 8 members, input 1 is row 2 * 8 + 1 - 1 = 16.
    const std::size_t row = 2 * m_members.size() + static_cast<std::size_t>(input) - 1;
    // Input 0 would give row 15 in that example, the row of a module channel, so numbers below 1
    // are refused before the row is used.
    if (input < 1 || row >= device.size())
        return false;
    for (int slot : m_unshownSlots)
        for (std::size_t channel = 2 * slot - 2; channel <= static_cast<std::size_t>(2 * slot - 1); ++channel)
            if (channel < device[row].size() && device[row][channel])
                return true;
    return false;
}

void HostRepositoryCommonMixin::setCanPushHostUpdate(bool value)
{
    // Asking for true has no effect while the routing is not known: false is stored and published
    // instead. The stream gets a value on every call, changed or not.
    m_canPushHostUpdate = value && routingKnown();
    m_canPushHostUpdateStream.add(m_canPushHostUpdate);
}

void HostRepositoryCommonMixin::setHostUpdateAvailable(bool value)
{
    // Held back in the same way, so an update is not announced on the strength of a routing that
    // is not known.
    m_hostUpdateAvailable = value && routingKnown();
    m_hostUpdateAvailableStream.add(m_hostUpdateAvailable);
}

void HostRepositoryCommonMixin::setCurrentHostMatrix(BoolMatrix matrix)
{
    // Makes a new constant matrix instead of changing the old one, so whoever still shares the
    // former pointer keeps seeing the former contents.
    m_currentHostMatrix = std::make_shared<const BoolMatrix>(std::move(matrix));
}

// Needs a device matrix: m_currentHostMatrix is dereferenced without a test. A push is on offer
// when the comparison fails and the routing is known.
void HostRepositoryCommonMixin::recomputeCanPushHostUpdate()
{
    setCanPushHostUpdate(!compareMatrix(*m_currentHostMatrix, currentStateHostMatrix()));
}

// An edit that ends while a push is still counted in m_pushesRunning stays silent, so it does not
// switch the loading state off under that push.
void HostRepositoryCommonMixin::reportLoadingEnded()
{
    if (m_pushesRunning == 0)
        m_loadingStream.add(false);
}

// An explicitly set undo matrix goes before the last pushed one. The result is null when neither
// is set, and updateStateWithLastPushedMatrix dereferences it.
HostMatrix HostRepositoryCommonMixin::undoMatrix() const
{
    return m_undoMatrix ? m_undoMatrix : m_lastPushedMatrix;
}

std::unique_ptr<GetDataFromCurrentHostMatrix> HostRepositoryCommonMixin::makeTranslation(const BoolMatrix &matrix, bool processState)
{
    // Both callbacks capture `this` without owning it, so the translation must not outlive this
    // object; a caller that awaits it has to keep the object alive, as the undo does with
    // keepAlive.
    HostModulesSource modules = [this] { return modulesNow(); };
    StereoDualMonoSwitch stereoSwitch = [this](ModuleRepositoryPtr module, bool notifyUpdate) {
        return moduleStereoDualMonosSwitch(std::move(module), notifyUpdate);
    };
    return std::make_unique<GetDataFromCurrentHostMatrix>(matrix, m_matrixMembers, modules, stereoSwitch, m_ports, m_restrictedPorts,
                                                          m_access, processState, m_gate);
}

// Takes over `data` as the editor's state. There is no co_await in the body, so it runs through
// without other work slipping in between the module updates, the store and the publishing.
QCoro::Task<void> HostRepositoryCommonMixin::updateCreatorData(HostCreatorData data, HostCreatorDataInvoker invoker,
                                                               bool shouldTriggerListners, bool shouldUpdateCanHostUpdate)
{
    // Taken before m_hostCreatorData is replaced, since it is the record of what was placed until
    // now. Modules found here but not in the new paths are marked as unloaded below.
    const QList<Path> oldPaths = m_hostCreatorData.paths;
    QList<Path> paths = data.paths;
    QSet<QString> present;
    for (int i = 0; i < paths.size(); ++i) {
        Path &path = paths[i];
        for (int row = 0; row < path.moduleRepositories.size(); ++row) {
            const ModuleRepositoryPtr module = path.moduleRepositories[row];
            if (!module)
                continue;
            // A stereo module keeps the label of the column of its left half.
            if (holdsStereoRightHalf(paths, i, row))
                module->updateStateData(module->stateData().copyWith({.isLoadedInCreator = true}));
            else
                module->updateStateData(module->stateData().copyWith({.isLoadedInCreator = true, .pathLabel = path.label}));
            // Filled completely before the old paths are walked, so a module that only moved to
            // another path or row is not taken for a removed one.
            present.insert(module->deviceUrl().url());
        }
        // Stamps the path with this host's index, by which updatePathDetails later tells its own
        // columns from those of other hosts.
        path.hostPathIndex = index();
    }
    for (const auto &path : oldPaths) {
        for (const auto &module : path.moduleRepositories) {
            if (!module || !module->stateData().isLoadedInCreator || present.contains(module->deviceUrl().url()))
                continue;
            module->updateStateData(module->stateData().copyWith({.isLoadedInCreator = false}));
        }
    }
    data.paths = paths;
    data.invoker = invoker;
    // Has to be stored before the recompute, because currentStateHostMatrix reads
    // m_hostCreatorData and not the argument.
    m_hostCreatorData = data;
    if (shouldUpdateCanHostUpdate)
        recomputeCanPushHostUpdate();
    if (shouldTriggerListners)
        m_hostCreatorDataStream.add(m_hostCreatorData);
    reportLoadingEnded();
    co_return;
}

// Turns a port's text into its input number: digits stand for themselves and one capital letter is
// shifted by 58, so "12" gives 12, "A" (65) gives 7 and "Z" (90) gives 32. Other text, such as "a"
// or "AB", gives -1.
int HostRepositoryCommonMixin::_inputStringToPathIndex(const QString &input)
{
    bool ok = false;
    const int n = input.toInt(&ok);
    if (ok)
        return n;
    if (input.size() == 1 && input.at(0) >= u'A' && input.at(0) <= u'Z')
        return input.at(0).unicode() - 58;
    return -1;
}

// `port` is read again after the await, and m_ports is changed here. Callers therefore pass a copy
// of their own and not a reference into m_ports.
QCoro::Task<void> HostRepositoryCommonMixin::writePortName(const DevicePort &port, QString name)
{
    const AES70Set set(m_send);
    const OcaPortId id(OcaPortMode::fromValue(port.id.mode.mode()), port.id.index);
    // The device is written first: if this throws, m_ports keeps the old name, and a later label
    // sync still sees the difference.
    co_await set.setPathLabel(name, id);
    // Later label syncs compare with what the device now holds, not with
    // the name read when the host connected.
    for (auto &known : m_ports)
        if (known.id.mode.value() == port.id.mode.value() && known.id.index == port.id.index)
            known.name = name;
}

// Must run before the push's label writes, since writePortName overwrites the names in m_ports.
// The earlier set is dropped, so one push can be undone, not several.
void HostRepositoryCommonMixin::rememberNamesBeforePush()
{
    m_namesBeforeLastPush.clear();
    for (const auto &port : m_ports)
        if (port.id.mode.value() == PortMode::input)
            m_namesBeforeLastPush.insert(port.id.index, port.name);
}

// Names the port on the device first and changes the path and its modules only once that has
// worked. Failures are logged and not passed on, so a caller cannot tell from the return that the
// label was refused.
QCoro::Task<void> HostRepositoryCommonMixin::updatePathTitle(QString input, QString label, int position, bool shouldUpdate)
{
    const auto keep = keepAlive();
    m_loadingStream.add(true);
    try {
        const int portIndex = _inputStringToPathIndex(input);
        const DevicePort *port = nullptr;
        for (const auto &p : m_ports)
            if (p.id.mode.value() == PortMode::input && p.id.index == portIndex)
                port = &p;
        if (!port)
            throw std::runtime_error(QStringLiteral("no input port %1").arg(input).toStdString());
        // Copied because `port` points into m_ports, which may change while the write is awaited
        // and is changed by writePortName itself.
        const DevicePort chosen = *port;
        co_await writePortName(chosen, label);
        // Read after the write, not before, so edits made while it was under way are not
        // overwritten with older data.
        HostCreatorData data = m_hostCreatorData;
        if (position < 0 || position >= data.paths.size())
            throw std::runtime_error(QStringLiteral("no path %1").arg(position).toStdString());
        // Kept before the label is replaced, because the stereo test below needs to know what this
        // column was called until now.
        const QString oldLabel = data.paths[position].label;
        data.paths[position].label = label;
        const ModuleCells cells = data.paths[position].moduleRepositories;
        for (int row = 0; row < cells.size(); ++row) {
            const ModuleRepositoryPtr &module = cells[row];
            if (!module)
                continue;
            // A stereo module carries the label of its left half's column;
            // that column may be a free one this host knows nothing of.
            const QString carried = module->stateData().pathLabel;
            // Example: the column goes from "Vox" to "Lead". A stereo module carrying "Vox" or no
            // label takes "Lead"; one carrying "Drums" belongs to another column's label and is
            // left alone. Mono modules take the new label without this test.
            if (module->isStereo() &&
                (holdsStereoRightHalf(data.paths, position, row) || (!carried.isEmpty() && carried != oldLabel)))
                continue;
            module->updateStateData(module->stateData().copyWith({.pathLabel = label}));
        }
        if (shouldUpdate)
            co_await updateCreatorData(data);
        else
            m_hostCreatorData = data;
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("updatePathTitle: ") + exceptionText(e));
        // The label did not reach the host: worth a line in the user's log.
        Log::w(QStringLiteral("HostRepositoryCommonMixin.updatePathTitle: ") + exceptionText(e));
    }
    reportLoadingEnded();
}

// Needs a device matrix, which is dereferenced without a test. The answer is true as soon as one
// matching port's row leads into such a channel.
bool HostRepositoryCommonMixin::routesIntoChannelOfNoModule(int input) const
{
    const BoolMatrix &device = *m_currentHostMatrix;
    const int base = 2 * static_cast<int>(m_members.size());
    const QSet<int> channels = channelsOfNoModule();
    for (int k = 0; k < m_hostCreatorData.inputPorts.size(); ++k) {
        // The row comes from the port's place in the list, while the port is recognised by its
        // number. With 8 members the third port is row 16 + 2 = 18, whatever its text is.
        const int row = base + k;
        if (_inputStringToPathIndex(m_hostCreatorData.inputPorts[k].number) != input || row >= static_cast<int>(device.size()))
            continue;
        for (int c : channels)
            if (c < static_cast<int>(device[row].size()) && device[row][c])
                return true;
    }
    return false;
}

// Brings the device's input names in line with the editor: an input with a shown, filled path gets
// that path's label, and an input without one is blanked unless the device still routes it
// somewhere the editor cannot show.
QCoro::Task<void> HostRepositoryCommonMixin::hostUpdatePathLabel()
{
    const auto keep = keepAlive();
    // Walks a copy, since the writes below change m_ports during the loop.
    const QList<DevicePort> ports = m_ports;
    for (const auto &port : ports) {
        if (port.id.mode.value() != PortMode::input)
            continue;
        std::optional<Path> found;
        for (const auto &path : m_hostCreatorData.paths) {
            // Being tied to the input is not enough: the path must also be shown in a column and
            // hold at least one module. The first such path decides.
            if (_inputStringToPathIndex(path.input) == port.id.index && path.creatorPathIndex != -1 &&
                !ModuleRepositoryWithNullListExtension::noNullsToList(path.moduleRepositories).isEmpty()) {
                // A copy, because updatePathTitle may replace the paths while this one is still in
                // use.
                found = path;
                break;
            }
        }
        if (!found) {
            // An input the device still routes into a channel no module has,
            // or through a slot the editor cannot show, keeps its name: no
            // path can show that routing.
            if (!routesIntoChannelOfNoModule(port.id.index) && !routesThroughUnshownSlot(port.id.index))
                co_await writePortName(port, QString());
            continue;
        }
        // Equal names are not written again. The pathIndex is passed as a position in the list, so
        // this relies on paths standing at the place their pathIndex names. Nothing is published
        // for the single labels.
        if (found->label != port.name)
            co_await updatePathTitle(found->input, found->label, found->pathIndex, false);
    }
}

// Fits the module list to the module's present mode. A stereo module keeps one entry, and its
// second-slot instance is taken out and closed; a dual mono module needs an instance for the
// second slot, which is found or created. Returns that instance, or null in the stereo case.
QCoro::Task<ModuleRepositoryPtr> HostRepositoryCommonMixin::moduleStereoDualMonosSwitch(ModuleRepositoryPtr module, bool notifyUpdate)
{
    const auto keep = keepAlive();
    // The second-slot instance has the same id but another slot number. The list is a parameter,
    // so the same search can be repeated on a fresh list after an await.
    auto secondSlotIndex = [&](const QList<ModuleRepositoryPtr> &list) -> qsizetype {
        for (qsizetype i = 0; i < list.size(); ++i)
            if (list[i]->id() == module->id() && list[i]->slotNumber() != module->slotNumber())
                return i;
        return -1;
    };
    QList<ModuleRepositoryPtr> list = m_moduleRepositories;
    ModuleRepositoryPtr created;
    ModuleRepositoryPtr dropped;
    if (module->isStereo()) {
        const qsizetype at = secondSlotIndex(list);
        if (at >= 0)
            dropped = list.takeAt(at);
    } else {
        // A module has at most one second-slot instance: the one there is
        // stands for it.
        if (const qsizetype existing = secondSlotIndex(list); existing >= 0) {
            // Nothing changed in the list, so this way out neither stores nor publishes it.
            const ModuleRepositoryPtr present = list[existing];
            co_return present;
        }
        created = co_await m_moduleFactory->createOtherModuleInstance(module);
        // The list may have changed while the instance connected.
        list = m_moduleRepositories;
        // Another call may have added the instance during the await. Inserting ours as well would
        // leave two entries for one slot, so ours is closed and the other one is returned.
        if (const qsizetype existing = secondSlotIndex(list); existing >= 0) {
            const ModuleRepositoryPtr present = list[existing];
            co_await created->close();
            co_return present;
        }
        // In slot order, whatever slots are filled.
        qsizetype at = 0;
        // Example: with slots 1, 2 and 5 filled and a new instance in slot 3, the walk stops at
        // index 2, between 2 and 5.
        while (at < list.size() && list[at]->slotNumber() <= created->slotNumber())
            ++at;
        list.insert(at, created);
    }
    // Stored before the notification and before the dropped instance is closed, so listeners are
    // not handed an instance that is about to lose its connection.
    m_moduleRepositories = list;
    if (notifyUpdate)
        moduleRepositoriesStreamUpdateTriggered();
    // Nothing else holds the dropped instance's connection open.
    if (dropped)
        co_await dropped->close();
    co_return created;
}

void HostRepositoryCommonMixin::moduleRepositoriesStreamUpdateTriggered()
{
    m_moduleRepositoriesStream.add(m_moduleRepositories);
}

// Rebuilds the editor from the matrix to go back to. It changes only the editor; the device
// follows when the undo is pushed.
QCoro::Task<void> HostRepositoryCommonMixin::updateStateWithLastPushedMatrix()
{
    const auto keep = keepAlive();
    // Matrix and names are taken before the first await, so a push finishing while this waits for
    // its turn cannot change what is being undone.
    const HostMatrix matrix = undoMatrix();
    const QMap<int, QString> names = m_undoNames ? *m_undoNames : m_namesBeforeLastPush;
    // Taken before the undo's push asks for its turn: the push's label sync
    // then reads the rebuilt editor, not the one the creator just cleared.
    const auto turn = co_await m_turns.take();
    // Clears the mark on all modules first; updateCreatorData then sets it again for those the
    // rebuilt paths hold.
    for (const auto &module : m_moduleRepositories)
        module->updateStateData(module->stateData().copyWith({.isLoadedInCreator = false}));
    auto translation = makeTranslation(*matrix, true);
    HostCreatorData data = co_await translation->acquire();
    // The labels come back with the routing: the names the last push
    // blanked or overwrote, which the undo's push writes back.
    for (auto &path : data.paths)
        if (const auto it = names.constFind(_inputStringToPathIndex(path.input)); it != names.cend())
            path.label = *it;
    // Publishes the rebuilt data but leaves the push state as it is: the last argument skips the
    // recompute.
    co_await updateCreatorData(data, HostCreatorDataInvoker::others, true, false);
}

// ---- editor edits of paths, ports, busses, modules and labels ----

namespace {
// A creatorPathIndex of -1 means that no column shows the path, so it is free to be taken. The
// result is a position in the list, not a pathIndex, and -1 when none is free.
int firstHidden(const QList<Path> &paths, std::optional<int> notPathIndex = std::nullopt)
{
    for (int i = 0; i < paths.size(); ++i)
        if (paths[i].creatorPathIndex == -1 && (!notPathIndex || paths[i].pathIndex != *notPathIndex))
            return i;
    return -1;
}

// Translates a pathIndex into the position in the list, which is what the helper calls expect.
int byPathIndex(const QList<Path> &paths, int pathIndex)
{
    for (int i = 0; i < paths.size(); ++i)
        if (paths[i].pathIndex == pathIndex)
            return i;
    return -1;
}

// Finds the path shown in a column. Passing -1 would match a hidden path, so callers check for
// that first.
int byCreatorIndex(const QList<Path> &paths, int creatorPathIndex)
{
    for (int i = 0; i < paths.size(); ++i)
        if (paths[i].creatorPathIndex == creatorPathIndex)
            return i;
    return -1;
}

bool hasModule(const Path &path)
{
    return !ModuleRepositoryWithNullListExtension::noNullsToList(path.moduleRepositories).isEmpty();
}
}  // namespace

// Ties an editor column to a host path and applies ports, busses, modules and label to it. Below,
// c is the host path the column has now (-1 for none), d the one it gets, and e the column that
// shows d at present. Names ending in Pos are list positions.
QCoro::Task<void> HostRepositoryCommonMixin::updatePathDetails(int columnIndex, QList<Path> editorPaths, std::optional<Bus> inputBus,
                                                               std::optional<Port> inputPort, bool isOutputEmpty, QString label,
                                                               std::optional<Bus> outputBus, std::optional<Port> outputPort, int pathIndex)
{
    const auto keep = keepAlive();
    const int c = pathIndex;
    // A working copy: it is written back only if step 3 exchanges columns.
    QList<Path> hostPaths = m_hostCreatorData.paths;
    // 1. Nothing to take a free column.
    if (c == -1 && firstHidden(hostPaths) < 0)
        co_return;
    if (columnIndex < 0 || columnIndex >= editorPaths.size())
        throw std::out_of_range(QStringLiteral("updatePathDetails: no editor column %1").arg(columnIndex).toStdString());

    // 2. The host path the column gets.
    QList<Path> columns = editorPaths;
    // The column's own path comes first, then the path already holding the chosen input, then the
    // one holding the chosen output, and with no port given the first hidden path. A port that no
    // path holds ends the edit without a change.
    int dPos = -1;
    if (c != -1) {
        dPos = byPathIndex(hostPaths, c);
    } else if (inputPort) {
        for (int i = 0; i < hostPaths.size() && dPos < 0; ++i)
            if (hostPaths[i].input == inputPort->number)
                dPos = i;
    } else if (outputPort) {
        for (int i = 0; i < hostPaths.size() && dPos < 0; ++i)
            if (hostPaths[i].output == outputPort->number)
                dPos = i;
    } else {
        dPos = firstHidden(hostPaths);
    }
    if (dPos < 0)
        co_return;
    const int d = hostPaths[dPos].pathIndex;

    // 3. The host path shown elsewhere comes to this column; that column
    //    keeps its modules on another host path.
    const int e = hostPaths[dPos].creatorPathIndex;
    if (d != c && e != -1) {
        const int x = byCreatorIndex(hostPaths, e);
        const int h = firstHidden(hostPaths, d);
        // Without a hidden path to take over the other column, no exchange is made and the later
        // steps go on with the path as found.
        if (x >= 0 && h >= 0 && e < columns.size()) {
            int shownAtE = -1;
            // Example: column 3 has no host path and the user picks an input held by path 2, shown
            // in column 1, while path 5 is hidden. Path 5 takes column 1 with column 3's modules,
            // and path 2 becomes hidden until step 6 shows it in column 3. The columns then swap
            // modules: column 1 carries path 5, column 3 path 2.
            if (c == -1) {
                const int previous = hostPaths[h].creatorPathIndex;
                hostPaths[h].creatorPathIndex = e;
                hostPaths[h].moduleRepositories = editorPaths[columnIndex].moduleRepositories;
                hostPaths[x].creatorPathIndex = previous;
                shownAtE = hostPaths[h].pathIndex;
            } else {
                const int cPos = byPathIndex(hostPaths, c);
                if (cPos >= 0) {
                    hostPaths[cPos].creatorPathIndex = e;
                    hostPaths[cPos].moduleRepositories = editorPaths[columnIndex].moduleRepositories;
                    shownAtE = c;
                }
            }
            std::swap(columns[e].moduleRepositories, columns[columnIndex].moduleRepositories);
            // The exchanged cells are re-placed on the host paths that now show them.
            columns[e].pathIndex = shownAtE;
            columns[columnIndex].pathIndex = d;
            // Must be stored before step 4, because the port and bus updates start from
            // m_hostCreatorData and not from this local copy.
            m_hostCreatorData.paths = hostPaths;
        }
    }

    // 4. Ports and busses.
    if (inputPort)
        updateInputPort(*inputPort, isOutputEmpty, dPos);
    if (outputPort)
        updateOutputPort(*outputPort, isOutputEmpty, dPos);
    if (inputBus)
        updateBus(*inputBus, true, dPos);
    if (outputBus)
        updateBus(*outputBus, false, dPos);

    // 5. The modules of this host's columns, placed again.
    const int hostIndex = index();
    for (const auto &column : columns) {
        if (column.hostPathIndex != hostIndex || !hasModule(column))
            continue;
        const int t = column.pathIndex;
        const int emptyAt = t != -1 ? byPathIndex(m_hostCreatorData.paths, t) : firstHidden(m_hostCreatorData.paths);
        // Emptied before the modules are placed, so a cell the column no longer fills does not
        // keep its old module. The number of rows stays the same.
        if (emptyAt >= 0)
            m_hostCreatorData.paths[emptyAt].moduleRepositories = ModuleCells(column.moduleRepositories.size(), nullptr);
        // A column without a host path of its own, or whose path is not found, puts its modules on
        // the path chosen in step 2.
        const int target = t != -1 ? (emptyAt >= 0 ? emptyAt : dPos) : dPos;
        for (int j = 0; j < column.moduleRepositories.size(); ++j) {
            const ModuleRepositoryPtr y = column.moduleRepositories[j];
            if (!y)
                continue;
            // Taken afresh for every module, so each placement builds on the result of the one
            // before.
            const HostCreatorData current = m_hostCreatorData;
            m_hostCreatorData = co_await m_hostCreatorHelper->processModulePlacementChanged(current, false, y, j, target, std::nullopt,
                                                                                            std::nullopt, true, !y->isStereo());
        }
    }

    // 6. The host path is shown in this column.
    if (dPos < m_hostCreatorData.paths.size()) {
        // Done after the placements, since each of them replaces m_hostCreatorData as a whole.
        auto &path = m_hostCreatorData.paths[dPos];
        path.creatorPathIndex = columnIndex;
        path.hostPathIndex = hostIndex;
        path.pathIndex = d;
    }

    // 7. The label.
    const QString columnLabel = editorPaths[columnIndex].label;
    const Path chosen = m_hostCreatorData.paths.value(dPos);
    // A label passed in wins. Otherwise the column's own label is written if it is not empty and
    // differs from the path's. The false holds back publishing, which step 8 does once for the
    // whole edit.
    if (!label.isEmpty() || (!columnLabel.isEmpty() && columnLabel != chosen.label))
        co_await updatePathTitle(chosen.input, label.isEmpty() ? columnLabel : label, dPos, false);

    // 8.
    const HostCreatorData data = m_hostCreatorData;
    co_await updateCreatorData(data);
}

// Hands copies to the helper and stores ports and paths together, so the two lists stay in
// agreement. `position` is a place in the path list. Nothing is published; the caller finishes
// with updateCreatorData.
void HostRepositoryCommonMixin::updateInputPort(const Port &port, bool isFromEmptyState, int position)
{
    QList<Port> ports = m_hostCreatorData.inputPorts;
    QList<Path> paths = m_hostCreatorData.paths;
    m_hostCreatorHelper->processInputPort(ports, isFromEmptyState, position, paths, port);
    m_hostCreatorData.inputPorts = ports;
    m_hostCreatorData.paths = paths;
}

// Works like updateInputPort on the output list and leaves publishing to the caller as well.
void HostRepositoryCommonMixin::updateOutputPort(const Port &port, bool isFromEmptyState, int position)
{
    QList<Port> ports = m_hostCreatorData.outputPorts;
    QList<Path> paths = m_hostCreatorData.paths;
    m_hostCreatorHelper->processOutputPort(ports, position, paths, port, isFromEmptyState);
    m_hostCreatorData.outputPorts = ports;
    m_hostCreatorData.paths = paths;
}

// After the bus change, modules chained to a bus that no path feeds any longer lose that chain. As
// with the ports, the caller has to publish the result.
void HostRepositoryCommonMixin::updateBus(const Bus &bus, bool isInputBus, int position)
{
    QList<Bus> busses = m_hostCreatorData.busses;
    QList<Path> paths = m_hostCreatorData.paths;
    m_hostCreatorHelper->processBus(bus, busses, isInputBus, position, paths);
    for (const auto &module : m_moduleRepositories) {
        const auto state = module->stateData();
        // Number 0 stands for no chain, so there is nothing to undo.
        if (state.chainedBusNumber == 0)
            continue;
        // Stays false for a bus missing from the list too. Example: a module chained to bus 3 is
        // reset to number 0 and colour 0 when bus 3 has no pathIndex or is gone.
        bool fed = false;
        for (const auto &b : busses)
            if (b.number == state.chainedBusNumber)
                fed = b.pathIndex.has_value();
        if (!fed)
            module->updateStateData(state.copyWith({.chainedBusNumber = 0, .chainedBusColorValue = 0}));
    }
    m_hostCreatorData.paths = paths;
    m_hostCreatorData.busses = busses;
}

// Blanks the device's name for the input at `position`, counted from 0, so position 0 is input 1.
// The path's label in the editor is not touched. Throws when there is no such input, which
// clearGrid catches for each path.
QCoro::Task<void> HostRepositoryCommonMixin::clearPathLabel(int position)
{
    const auto keep = keepAlive();
    for (const auto &port : m_ports) {
        if (port.id.mode.value() == PortMode::input && port.id.index == position + 1) {
            const DevicePort chosen = port;
            co_await writePortName(chosen, QString());
            // Leaves the loop straight after the write, because writePortName has just changed the
            // list being walked.
            co_return;
        }
    }
    throw std::runtime_error(QStringLiteral("clearPathLabel: no input port %1").arg(position + 1).toStdString());
}

QCoro::Task<void> HostRepositoryCommonMixin::updateModulePlacement(ModuleRepositoryPtr module, int row, int position,
                                                                   std::optional<int> fromModuleRepoIndex, std::optional<int> fromPathIndex,
                                                                   bool shouldUpdate)
{
    const auto keep = keepAlive();
    // Tested before loading is announced, so this way out has no loading to end.
    if (ModuleRepositoryAbsent::standsForEmptySlot(*module)) {
        Log::w(QStringLiteral("HostRepositoryCommonMixin.updateModulePlacement: slot %1 of %2 is empty, nothing placed")
                   .arg(module->slotNumber())
                   .arg(deviceUrlText()));
        co_return;
    }
    m_loadingStream.add(true);
    const HostCreatorData current = m_hostCreatorData;
    const HostCreatorData data = co_await m_hostCreatorHelper->processModulePlacementChanged(current, false, module, row, position,
                                                                                             fromModuleRepoIndex, fromPathIndex);
    // With shouldUpdate false the result is only stored: no module states, push state or stream
    // are updated until a later updateCreatorData.
    if (shouldUpdate)
        co_await updateCreatorData(data);
    else
        m_hostCreatorData = data;
    reportLoadingEnded();
}

QCoro::Task<void> HostRepositoryCommonMixin::removeModule(int row, int position, bool shouldUpdate, bool shouldUpdateToUnloadedState)
{
    const auto keep = keepAlive();
    m_loadingStream.add(true);
    QList<Path> paths = m_hostCreatorData.paths;
    co_await m_hostCreatorHelper->processModuleRemoval(row, position, paths, false, shouldUpdateToUnloadedState);
    // Read again after the await and changed only in its paths, so changes to ports or busses made
    // meanwhile survive.
    HostCreatorData data = m_hostCreatorData;
    data.paths = paths;
    if (shouldUpdate)
        co_await updateCreatorData(data);
    else
        m_hostCreatorData = data;
    reportLoadingEnded();
}

// Takes the modules out of one path and hides it. A position outside the list changes nothing but
// still starts and ends the loading.
QCoro::Task<void> HostRepositoryCommonMixin::clearPath(int position)
{
    const auto keep = keepAlive();
    m_loadingStream.add(true);
    std::exception_ptr failure;
    try {
        if (position >= 0 && position < m_hostCreatorData.paths.size()) {
            // Copied, because every removeModule call replaces m_hostCreatorData and with it the
            // list being walked.
            const ModuleCells cells = m_hostCreatorData.paths[position].moduleRepositories;
            for (int row = 0; row < cells.size(); ++row)
                if (cells[row])
                    co_await removeModule(row, position, false);
            HostCreatorData data = m_hostCreatorData;
            // Frees the path, so firstHidden can give it to another column. This follows the
            // removals, which are stored without publishing, and the update below announces them
            // all at once.
            data.paths[position].creatorPathIndex = -1;
            co_await updateCreatorData(data);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The loading ends however the clear ended.
    reportLoadingEnded();
    if (failure)
        std::rethrow_exception(failure);
}

// Removes the modules from all paths and starts the editor's data afresh; with withLabel the names
// on the device are blanked as well.
QCoro::Task<void> HostRepositoryCommonMixin::clearGrid(bool withLabel)
{
    const auto keep = keepAlive();
    Log::d(QStringLiteral("clearGrid called with withLabel: ") + (withLabel ? QStringLiteral("true") : QStringLiteral("false")));
    m_loadingStream.add(true);
    // The undo rebuild takes its turn from the same m_turns, so the two do not work on the paths
    // at the same time.
    const auto turn = co_await m_turns.take();
    // A failed label write or read does not stop the clear: the modules still
    // go, the data published is what the host holds, the loading ends, and
    // the first failure reaches the caller afterwards.
    std::exception_ptr failure;
    // To be called only from inside a catch block, since there is no current exception elsewhere.
    // Later failures do not replace the first.
    const auto keepFirst = [&failure] {
        if (!failure)
            failure = std::current_exception();
    };
    // This copy also keeps the labels from before the clear, which are needed again further down.
    QList<Path> paths = m_hostCreatorData.paths;
    QList<int> labelsKept;
    for (int i = 0; i < paths.size(); ++i) {
        if (withLabel) {
            try {
                co_await clearPathLabel(i);
            } catch (...) {
                keepFirst();
                labelsKept << i;
            }
        }
        for (int row = 0; row < paths[i].moduleRepositories.size(); ++row)
            if (paths[i].moduleRepositories[row])
                co_await m_hostCreatorHelper->processModuleRemoval(row, i, paths, true);
    }
    m_hostCreatorData.paths = paths;
    const QList<DevicePort> ports = m_ports;
    const QList<int> restricted = m_restrictedPorts;
    std::optional<HostCreatorData> fresh;
    try {
        fresh = co_await m_hostCreatorHelper->initHostCreatorData(true, ports, restricted, withLabel);
    } catch (...) {
        keepFirst();
    }
    if (!fresh) {
        // The names could not be read: the paths keep the labels they had.
        fresh = co_await m_hostCreatorHelper->initHostCreatorData(false, ports, restricted, withLabel);
        // May list a path a second time; the label is then set twice to the same value.
        for (int i = 0; i < fresh->paths.size() && i < paths.size(); ++i)
            labelsKept << i;
    }
    // Example: if blanking input 3 failed, index 2 is in the list and gets its old label back,
    // because the device still has that name.
    for (int i : labelsKept)
        if (i < fresh->paths.size() && i < paths.size())
            fresh->paths[i].label = paths[i].label;
    try {
        m_hostCreatorData = *fresh;
        co_await updateCreatorData(*fresh);
        recomputeCanPushHostUpdate();
    } catch (...) {
        keepFirst();
    }
    reportLoadingEnded();
    if (failure)
        std::rethrow_exception(failure);
}

// Switches phantom power on the device for the input whose number matches the text. A failure is
// logged and shown to the user, not thrown to the caller.
QCoro::Task<void> HostRepositoryCommonMixin::update48vPhantom(QString input, bool isOn)
{
    const auto keep = keepAlive();
    try {
        std::optional<Port> port;
        for (const auto &p : m_hostCreatorData.inputPorts)
            if (p.number == input && !port)
                port = p;
        if (!port)
            throw std::runtime_error("Port not found");
        m_loadingStream.add(true);
        const AES70Set set(m_send);
        // The device is addressed by the port's targetNo, not by the number the user sees.
        co_await set.set48vPhantom(isOn, static_cast<quint32>(port->targetNo));
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("update48vPhantom: ") + exceptionText(e));
        // Without a prompt manager the log line is the only trace of the failure.
        if (m_promptManager)
            m_promptManager->addPrompt(Prompt{QStringLiteral("Unable to turn 48V Phantom - ") +
                                                  (isOn ? QStringLiteral("OFF") : QStringLiteral("ON")) + QStringLiteral("."),
                                              PromptType::error});
    }
    reportLoadingEnded();
}

// Marks all modules as not loaded and returns fresh data without storing or publishing it; that is
// left to the caller.
QCoro::Task<HostCreatorData> HostRepositoryCommonMixin::emptyInitialHostCreatorData()
{
    const auto keep = keepAlive();
    for (const auto &module : m_moduleRepositories)
        module->updateStateData(module->stateData().copyWith({.isLoadedInCreator = false}));
    const QList<DevicePort> ports = m_ports;
    const QList<int> restricted = m_restrictedPorts;
    const HostCreatorData data = co_await m_hostCreatorHelper->initHostCreatorData(true, ports, restricted);
    co_return data;
}

// Sets or clears one side chain of a module. Choosing the bus and colour that are already set
// switches the chain off.
void HostRepositoryCommonMixin::updateModuleSideChain(std::optional<qint64> colorValue, std::optional<int> busNumber,
                                                      const DeviceUrl &moduleUrl, std::optional<qint64> secondColorValue,
                                                      std::optional<int> secondBusNumber)
{
    for (const auto &module : m_moduleRepositories) {
        if (module->deviceUrl() != moduleUrl)
            continue;
        auto state = module->stateData();
        if (busNumber && colorValue) {
            // Example: a module on bus 3 goes to 0 when bus 3 comes with the same colour. Bus 3
            // with another colour, or bus 4, is set as the new choice.
            const bool same = state.chainedBusNumber == *busNumber && state.chainedBusColorValue == *colorValue;
            state.chainedBusNumber = same ? 0 : *busNumber;
            state.chainedBusColorValue = same ? 0 : *colorValue;
        } else {
            // This branch also runs when only one of busNumber and colorValue is given. Missing
            // second values count as 0, so a call without them clears the second chain.
            const int number = secondBusNumber.value_or(0);
            const qint64 color = secondColorValue.value_or(0);
            const bool same = state.secondChainedBusNumber == number && state.secondChainedBusColorValue == color;
            state.secondChainedBusNumber = same ? 0 : number;
            state.secondChainedBusColorValue = same ? 0 : color;
        }
        module->updateStateData(state);
        // Only the first module with this address is changed.
        break;
    }
    // Runs even when no module matched, and needs the device matrix to be set.
    recomputeCanPushHostUpdate();
}
