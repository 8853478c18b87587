#pragma once

#include "async/broadcast.h"
#include "core/helpers/matrix_helper.h"
#include "feature/device/domain/device_port.h"
#include "feature/device/domain/device_url.h"
#include "feature/device/domain/guid.h"
#include "feature/device/domain/model_description.h"
#include "feature/host/domain/host_creator_data.h"
#include "feature/host/domain/host_slot_labels.h"
#include "feature/module/domain/module_repository.h"
#include "feature/snapshot/domain/snapshot_host.h"
#include "libmorvi/infrastructure/websocket/connection_settings.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

class PromptRepository;
class RiveRepository;

class HostRepository;
using HostRepositoryPtr = std::shared_ptr<HostRepository>;
// A routing matrix as stored by a host: every change stores a new instance,
// so "the same matrix" can be told apart from "an equal matrix".
using HostMatrix = std::shared_ptr<const BoolMatrix>;
// An event on updateDashboardStream; it carries nothing.
using DashboardUpdate = std::monostate;

// A second host reports a serial number a connected host already has.
class HostInstanceDuplicatedException : public std::exception {
public:
    HostInstanceDuplicatedException(QString deviceUrl, QString serialNumber);

    QString deviceUrl;
    QString serialNumber;

    QString toString() const { return m_text; }
    const char *what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_text;
    std::string m_utf8;
};

// One connected host: identity, ports, slots and their modules, labels,
// identification and routing.
class HostRepository {
public:
    virtual ~HostRepository() = default;

    // Identity and place.
    virtual QString address() const = 0;  // an IPv6 address arrives in brackets
    virtual int port() const = 0;
    virtual QString deviceUrl() const = 0;  // "ws://" address ":" port "/v0"
    virtual QString serialNumber() const = 0;
    virtual GUID modelGuid() const = 0;
    virtual ModelDescription modelDescription() const = 0;
    virtual QList<DevicePort> ports() const = 0;
    // Place in the device manager's sorted host list; -1 while unset.
    virtual int index() const = 0;
    virtual void setIndex(int index) = 0;

    // Modules, one per occupied slot, ascending slot number.
    virtual QList<ModuleRepositoryPtr> moduleRepositories() const = 0;
    virtual morvi::Broadcast<QList<ModuleRepositoryPtr>> &moduleRepositoriesStream() = 0;

    // Editor data. The setter stores only and emits nothing.
    virtual HostCreatorData hostCreatorData() const = 0;
    virtual void setHostCreatorData(const HostCreatorData &data) = 0;
    virtual morvi::Broadcast<HostCreatorData> &hostCreatorDataStream() = 0;

    // Routing state.
    virtual bool canPushHostUpdate() const = 0;
    virtual morvi::Broadcast<bool> &canPushHostUpdateStream() = 0;
    virtual bool hostUpdateAvailable() const = 0;
    virtual morvi::Broadcast<bool> &hostUpdateAvailableStream() = 0;
    // The device matrix the last push replaced; empty before the first push.
    virtual HostMatrix lastPushedMatrix() const = 0;
    virtual bool isProcessingLastPushedMatrix() const = 0;
    virtual void setIsProcessingLastPushedMatrix(bool value) = 0;
    // The device matrix as the host reports it.
    virtual HostMatrix currentHostMatrix() const = 0;
    // The matrix the editor's paths call for, computed on every read.
    virtual BoolMatrix currentStateHostMatrix() const = 0;
    // The device matrix as editor data, without side-chain state processing;
    // fails when the matrix does not translate.
    virtual QCoro::Task<HostCreatorData> hostCreatorDataFromCurrentHostMatrixWithoutSCProcessing() = 0;

    // Identification (locate).
    virtual bool isIdentifierActive() const = 0;
    virtual void setIsIdentifierActive(bool value) = 0;
    virtual morvi::Broadcast<bool> &isIdentifierActiveStream() = 0;

    // Slot labels.
    virtual HostSlotLabels hostSlotLabels() const = 0;
    virtual morvi::Broadcast<HostSlotLabels> &hostSlotLabelsStream() = 0;
    // Writes the label to the host; the map follows when the slot is next read.
    virtual QCoro::Task<void> setSlotLabel(QString label, int slot) = 0;

    // The device routing changed.
    virtual morvi::Broadcast<DashboardUpdate> &updateDashboardStream() = 0;
    // A host operation is running.
    virtual morvi::Broadcast<bool> &loadingStream() = 0;
    // What the loading stream said last: a view made while an operation runs
    // knows it runs.
    virtual bool isLoading() const { return false; }

    virtual SnapshotHost snapshotHost() const = 0;
    // The model code is non-empty and its last number is 1.
    bool isDigitalHost() const;

    // Life cycle and operations.
    virtual QCoro::Task<void> init() = 0;
    // Whether init got as far as an open connection to the device (a failure
    // after that is the device's, not an address nobody answers on).
    virtual bool reachedDevice() const { return false; }
    virtual QCoro::Task<void> close() = 0;
    // Pushes the editor's matrix, or with the flag the last pushed one (undo).
    virtual QCoro::Task<void> pushCurrentStateIntoHost(bool shouldUseLastPusedMatrix = false) = 0;
    // Takes the device routing into the editor ("Sync Host").
    virtual QCoro::Task<void> setUpdatedStateFromCurrentMatrix() = 0;
    virtual QCoro::Task<void> changeIpAddress(QString ip) = 0;

    // Editor edits of the host's paths, ports, busses, modules and labels.
    // Stores editor data: modules in the paths are marked loaded with their
    // path's label, modules that left every path unloaded.
    virtual QCoro::Task<void> updateCreatorData(HostCreatorData data, HostCreatorDataInvoker invoker = HostCreatorDataInvoker::others,
                                                bool shouldTriggerListners = true, bool shouldUpdateCanHostUpdate = true) = 0;
    // From the path dialog: columnIndex is the editor column, editorPaths the
    // editor's columns, pathIndex the column's host path (-1 for none).
    // Unchosen ports and busses are none, an unchanged label is "".
    virtual QCoro::Task<void> updatePathDetails(int columnIndex, QList<Path> editorPaths, std::optional<Bus> inputBus,
                                                std::optional<Port> inputPort, bool isOutputEmpty, QString label,
                                                std::optional<Bus> outputBus, std::optional<Port> outputPort, int pathIndex) = 0;
    virtual QCoro::Task<void> updateModulePlacement(ModuleRepositoryPtr module, int row, int position,
                                                    std::optional<int> fromModuleRepoIndex = std::nullopt,
                                                    std::optional<int> fromPathIndex = std::nullopt, bool shouldUpdate = true) = 0;
    virtual QCoro::Task<void> removeModule(int row, int position, bool shouldUpdate = true, bool shouldUpdateToUnloadedState = true) = 0;
    // Every module out of the editor, fresh paths; with withLabel the input
    // port names are cleared on the host too.
    virtual QCoro::Task<void> clearGrid(bool withLabel) = 0;
    virtual QCoro::Task<void> clearPath(int position) = 0;
    // Only the first pair or only the second pair is given; choosing the bus
    // the module already has removes it.
    virtual void updateModuleSideChain(std::optional<qint64> colorValue, std::optional<int> busNumber, const DeviceUrl &moduleUrl,
                                       std::optional<qint64> secondColorValue, std::optional<int> secondBusNumber) = 0;
    // After a module's stereo flag changed: drops or creates its second-slot
    // instance. The instance, or none when the module is stereo.
    virtual QCoro::Task<ModuleRepositoryPtr> moduleStereoDualMonosSwitch(ModuleRepositoryPtr module, bool notifyUpdate = false) = 0;
    // Publishes the current module list again.
    virtual void moduleRepositoriesStreamUpdateTriggered() = 0;
    // Every module out of the editor; paths rebuilt with the host's labels.
    virtual QCoro::Task<HostCreatorData> emptyInitialHostCreatorData() = 0;
    // Switches the input's phantom power to the opposite of isOn; a failure
    // is prompted to the user.
    virtual QCoro::Task<void> update48vPhantom(QString input, bool isOn) = 0;
    // Writes the label as the input port's name and into the path.
    virtual QCoro::Task<void> updatePathTitle(QString input, QString label, int position, bool shouldUpdate = true) = 0;
    // The editor rebuilt from the last pushed matrix (the editor side of an undo).
    virtual QCoro::Task<void> updateStateWithLastPushedMatrix() = 0;

    DeviceUrl url() const { return DeviceUrl(address(), port()); }
};

// What the device manager hands a new host repository.
// A module the user unlinked, as its host left: known again by slot, serial,
// model and port names when the host is back. The device holds no link
// state of its own (both halves route alike linked or not).
struct UnlinkedModule {
    int slot = 0;
    QString serialNumber;
    GUID modelGuid;
    QStringList portNames;
    bool matches(const ModuleRepository &m) const
    {
        return m.slotNumber() == slot && m.serialNumber() == serialNumber && m.modelGuid() == modelGuid && m.portNames() == portNames;
    }
};

struct HostRepositoryArgs {
    QString address;
    int port = 0;
    // Whether a connected host already has this serial number.
    std::function<bool(const QString &serialNumber)> isSerialNumberPresentInTheList;
    // Called once when the host closes.
    std::function<void(const QString &deviceAddress, bool forIpChange)> removeHost;
    PromptRepository *promptManager = nullptr;
    RiveRepository *riveManager = nullptr;
    // +1 when a module's initialisation starts, -1 when it ends.
    std::function<void(int)> moduleInitCallback;
    ConnectionSettings connection;  // the device manager's
    // The modules this host ran unlinked when it last left: they start unlinked again.
    QList<UnlinkedModule> unlinkedModules;
};
using HostRepositoryFactory = std::function<HostRepositoryPtr(const HostRepositoryArgs &args)>;

// Operations on a list of hosts.
namespace HostRepositoryExtension {
// In place: by address (IpAddressSortHelper order), ties by ascending port.
void sortHosts(QList<HostRepositoryPtr> &hosts);
QStringList serialNumbers(const QList<HostRepositoryPtr> &hosts);
QStringList deviceUrls(const QList<HostRepositoryPtr> &hosts);
// Every host's editor paths placed in the editor, by creatorPathIndex.
QList<Path> paths(const QList<HostRepositoryPtr> &hosts);
QList<ModuleRepositoryPtr> moduleRepositories(const QList<HostRepositoryPtr> &hosts);
bool anyHostCanPushUpdate(const QList<HostRepositoryPtr> &hosts);
bool anyHostUpdateAvailable(const QList<HostRepositoryPtr> &hosts);
// Some host has a non-empty last pushed matrix that is not its device matrix instance.
bool anyHostHasLastPushedMatrix(const QList<HostRepositoryPtr> &hosts);
QList<SnapshotHost> snapshotHosts(const QList<HostRepositoryPtr> &hosts);
}  // namespace HostRepositoryExtension

namespace HostRepoSingle {
// deviceUrl without "ws://" and "/v0": address ":" port.
QString deviceUrlTrimmed(const HostRepository &host);
}  // namespace HostRepoSingle
