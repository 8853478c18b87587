#include "feature/host/application/repository/host_repository_common_mixin.h"

#include "core/aes70/custom/aes70_set.h"
#include "core/aes70/helper/oca_error.h"
#include "core/log/log.h"
#include "feature/host/application/helper/host_matrix/get_matrix_from_current_state.h"
#include "feature/host/domain/path_list_extension.h"

#include <QSet>

BoolMatrix HostRepositoryCommonMixin::currentStateHostMatrix() const
{
    return GetMatrixFromCurrentState(m_hostCreatorData, m_matrixMembers, static_cast<int>(m_members.size()), hostUrl()).acquire();
}

void HostRepositoryCommonMixin::setCanPushHostUpdate(bool value)
{
    m_canPushHostUpdate = value;
    m_canPushHostUpdateStream.add(value);
}

void HostRepositoryCommonMixin::setHostUpdateAvailable(bool value)
{
    m_hostUpdateAvailable = value;
    m_hostUpdateAvailableStream.add(value);
}

void HostRepositoryCommonMixin::setCurrentHostMatrix(BoolMatrix matrix)
{
    m_currentHostMatrix = std::make_shared<const BoolMatrix>(std::move(matrix));
}

void HostRepositoryCommonMixin::recomputeCanPushHostUpdate()
{
    setCanPushHostUpdate(!compareMatrix(*m_currentHostMatrix, currentStateHostMatrix()));
}

HostMatrix HostRepositoryCommonMixin::undoMatrix() const
{
    return m_undoMatrix ? m_undoMatrix : m_lastPushedMatrix;
}

std::unique_ptr<GetDataFromCurrentHostMatrix> HostRepositoryCommonMixin::makeTranslation(const BoolMatrix &matrix, bool processState)
{
    HostModulesSource modules = [this] { return modulesNow(); };
    StereoDualMonoSwitch stereoSwitch = [this](ModuleRepositoryPtr module, bool notifyUpdate) {
        return moduleStereoDualMonosSwitch(std::move(module), notifyUpdate);
    };
    return std::make_unique<GetDataFromCurrentHostMatrix>(matrix, m_matrixMembers, modules, stereoSwitch, m_ports, m_restrictedPorts,
                                                          m_access, processState, m_gate);
}

QCoro::Task<void> HostRepositoryCommonMixin::updateCreatorData(HostCreatorData data, HostCreatorDataInvoker invoker, bool shouldTriggerListners,
                                                               bool shouldUpdateCanHostUpdate)
{
    const QList<Path> oldPaths = m_hostCreatorData.paths;
    QList<Path> paths = data.paths;
    QSet<QString> present;
    for (auto &path : paths) {
        for (const auto &module : path.moduleRepositories) {
            if (!module)
                continue;
            module->updateStateData(module->stateData().copyWith({.isLoadedInCreator = true, .pathLabel = path.label}));
            present.insert(module->deviceUrl().url());
        }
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
    m_hostCreatorData = data;
    if (shouldUpdateCanHostUpdate)
        recomputeCanPushHostUpdate();
    if (shouldTriggerListners)
        m_hostCreatorDataStream.add(m_hostCreatorData);
    m_loadingStream.add(false);
    co_return;
}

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

QCoro::Task<void> HostRepositoryCommonMixin::writePortName(const DevicePort &port, QString name)
{
    const AES70Set set(m_send);
    const OcaPortId id(OcaPortMode::fromValue(port.id.mode.mode()), port.id.index);
    co_await set.setPathLabel(name, id);
}

QCoro::Task<void> HostRepositoryCommonMixin::updatePathTitle(QString input, QString label, int position, bool shouldUpdate)
{
    m_loadingStream.add(true);
    try {
        const int portIndex = _inputStringToPathIndex(input);
        const DevicePort *port = nullptr;
        for (const auto &p : m_ports)
            if (p.id.mode.value() == PortMode::input && p.id.index == portIndex)
                port = &p;
        if (!port)
            throw std::runtime_error(QStringLiteral("no input port %1").arg(input).toStdString());
        const DevicePort chosen = *port;
        co_await writePortName(chosen, label);
        HostCreatorData data = m_hostCreatorData;
        if (position < 0 || position >= data.paths.size())
            throw std::runtime_error(QStringLiteral("no path %1").arg(position).toStdString());
        data.paths[position].label = label;
        for (const auto &module : data.paths[position].moduleRepositories)
            if (module)
                module->updateStateData(module->stateData().copyWith({.pathLabel = label}));
        if (shouldUpdate)
            co_await updateCreatorData(data);
        else
            m_hostCreatorData = data;
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("updatePathTitle: ") + exceptionText(e));
    }
    m_loadingStream.add(false);
}

QCoro::Task<void> HostRepositoryCommonMixin::hostUpdatePathLabel()
{
    const QList<DevicePort> ports = m_ports;
    for (const auto &port : ports) {
        if (port.id.mode.value() != PortMode::input)
            continue;
        std::optional<Path> found;
        for (const auto &path : m_hostCreatorData.paths) {
            if (_inputStringToPathIndex(path.input) == port.id.index && path.creatorPathIndex != -1
                && !ModuleRepositoryWithNullListExtension::noNullsToList(path.moduleRepositories).isEmpty()) {
                found = path;
                break;
            }
        }
        if (!found) {
            co_await writePortName(port, QString());
            continue;
        }
        if (found->label != port.name)
            co_await updatePathTitle(found->input, found->label, found->pathIndex, false);
    }
}

QCoro::Task<ModuleRepositoryPtr> HostRepositoryCommonMixin::moduleStereoDualMonosSwitch(ModuleRepositoryPtr module, bool notifyUpdate)
{
    QList<ModuleRepositoryPtr> list = m_moduleRepositories;
    ModuleRepositoryPtr created;
    if (module->isStereo()) {
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (list[i]->id() == module->id() && list[i]->slotNumber() != module->slotNumber()) {
                list.removeAt(i);
                break;
            }
        }
    } else {
        created = co_await m_moduleFactory->createOtherModuleInstance(module);
        // The list may have changed while the instance connected.
        list = m_moduleRepositories;
        const int at = module->slotNumber() < list.size() ? module->slotNumber() : static_cast<int>(list.size());
        list.insert(at, created);
    }
    m_moduleRepositories = list;
    if (notifyUpdate)
        moduleRepositoriesStreamUpdateTriggered();
    co_return created;
}

void HostRepositoryCommonMixin::moduleRepositoriesStreamUpdateTriggered()
{
    m_moduleRepositoriesStream.add(m_moduleRepositories);
}

QCoro::Task<void> HostRepositoryCommonMixin::updateStateWithLastPushedMatrix()
{
    const HostMatrix matrix = undoMatrix();
    for (const auto &module : m_moduleRepositories)
        module->updateStateData(module->stateData().copyWith({.isLoadedInCreator = false}));
    auto translation = makeTranslation(*matrix, true);
    HostCreatorData data = co_await translation->acquire();
    co_await updateCreatorData(data, HostCreatorDataInvoker::others, true, false);
}
